/*
 * Checks that command trees with nested forms are copied, compared, printed, dropped and capped
 * correctly, even at a million levels. The helpers build a chain of forms iteratively and measure
 * or reach into it with loops, so the tests themselves add no deep recursion. The tests then run
 * the tree operations on such chains, compare small hand-built forms for equality, and apply the
 * nesting limit both directly to a command list and through a Canvas.
 */
#include "canvas/command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "canvas/canvas.h"
#include "canvas/debug_text.h"

namespace qv::canvas {
namespace {

Pt milli(std::int64_t m) { return Pt::from_milli(m); }

// A chain of `depth` nested DefineForms (the outermost at level 1), the
// innermost holding one Fill. Built bottom-up by moves, never by recursion.
Command form_chain(std::size_t depth, std::string id = "") {
  // The innermost form exists before the loop starts at 1, so a depth of 0 and a depth of 1 both
  // give a single form.
  Command chain = cmd::DefineForm{id, Pt(), Pt(), {cmd::Fill{}}};
  for (std::size_t i = 1; i < depth; ++i) {
    cmd::DefineForm outer{id, Pt(), Pt(), {}};
    // Moving keeps the work per level constant. A copy here would duplicate everything built so
    // far at every level.
    outer.commands.push_back(std::move(chain));
    chain = std::move(outer);
  }
  return chain;
}

// Levels of forms in the chain: 1 for a form that holds no form.
std::size_t chain_depth(const Command& c) {
  std::size_t depth = 0;
  for (const Command* at = &c; at != nullptr;) {
    const auto* form = at->get_if<cmd::DefineForm>();
    const auto* isolated = at->get_if<cmd::DefineIsolatedForm>();
    if (form == nullptr && isolated == nullptr) break;
    ++depth;
    const std::vector<Command>& inner = form ? form->commands : isolated->commands;
    at = nullptr;
    for (const Command& k : inner) {
      // The last form in a list is the one followed. If there is none, `at` stays null and the
      // walk ends.
      if (k.is<cmd::DefineForm>() || k.is<cmd::DefineIsolatedForm>()) at = &k;
    }
  }
  return depth;
}

Command& innermost(Command& c) {
  Command* at = &c;
  // Descends only through the first command of each form, which is where form_chain puts the
  // nested one.
  while (auto* form = at->get_if<cmd::DefineForm>()) {
    if (form->commands.empty() || !form->commands.front().is<cmd::DefineForm>()) break;
    at = &form->commands.front();
  }
  return *at;
}

TEST(CommandTree, MillionLevelsAreCopiedComparedPrintedAndDropped) {
  constexpr std::size_t kDepth = 1'000'000;
  {
    Command deep = form_chain(kDepth);
    Command copy = deep;
    EXPECT_EQ(chain_depth(copy), kDepth);
    // Both trees are equal in full, so this comparison has to reach the bottom level before it can
    // answer.
    EXPECT_TRUE(copy == deep);

    // A difference at the very bottom is found.
    innermost(copy).get_if<cmd::DefineForm>()->commands.front() = cmd::Stroke{};
    EXPECT_FALSE(copy == deep);

    Command assigned;
    assigned = deep;
    EXPECT_TRUE(assigned == deep);

    const std::string open = "DefineForm { resource_id: \"\", width: Pt(0.0), height: Pt(0.0), commands: [";
    const std::string text = debug_text(deep);
    // Each level adds its opening text plus the three characters "] }", and the innermost form
    // adds the four of "Fill".
    ASSERT_EQ(text.size(), kDepth * (open.size() + 3) + 4);
    EXPECT_EQ(text.compare(0, open.size() * 2, open + open), 0);
    EXPECT_EQ(text.substr(text.size() - 9), "] }] }] }");
    // The last opening starts after kDepth - 1 others. The ten characters after it are "Fill" and
    // two closings of three.
    EXPECT_EQ(text.substr((kDepth - 1) * open.size(), open.size() + 10), open + "Fill] }] }");

    // Pages and documents drop and print their commands the same way.
    Document doc{Size{}, {Page{}}};
    doc.pages[0].commands.push_back(std::move(deep));
    const Document doc_copy = doc;
    EXPECT_TRUE(doc_copy == doc);
  }  // every tree above is dropped here
}

TEST(CommandTree, EqualityOfFormsAsBefore) {
  const auto form = [](std::string id, std::vector<Command> inner) {
    return Command(cmd::DefineForm{std::move(id), milli(1000), milli(2000), std::move(inner)});
  };
  const Command base = form("f", {cmd::Fill{}, form("g", {cmd::Stroke{}})});
  struct Case {
    const char* name;
    Command other;
    bool equal;
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {"same", form("f", {cmd::Fill{}, form("g", {cmd::Stroke{}})}), true},
      {"inner command differs", form("f", {cmd::Fill{}, form("g", {cmd::Fill{}})}), false},
      {"inner id differs", form("f", {cmd::Fill{}, form("h", {cmd::Stroke{}})}), false},
      {"one command fewer", form("f", {cmd::Fill{}}), false},
      {"one command more", form("f", {cmd::Fill{}, form("g", {cmd::Stroke{}}), cmd::Fill{}}), false},
      {"isolated instead", cmd::DefineIsolatedForm{"f", milli(1000), milli(2000),
                                                    {cmd::Fill{}, form("g", {cmd::Stroke{}})}},
       false},
      {"other size", cmd::DefineForm{"f", milli(1000), milli(2001), {cmd::Fill{}, form("g", {cmd::Stroke{}})}},
       false},
      {"not a form", cmd::Fill{}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both operand orders are checked, so equality has to be symmetric.
    EXPECT_EQ(base == c.other, c.equal);
    EXPECT_EQ(c.other == base, c.equal);
  }
  // A NaN deep inside never compares equal, not even to itself.
  const Command with_nan = form("f", {form("g", {cmd::Scale{nan, 1.0f}})});
  // Both sides are the same object, so a shortcut that compares addresses first would wrongly
  // return true.
  EXPECT_FALSE(with_nan == with_nan);
}

TEST(CommandTree, CapDropsDefinitionsBelowTheLimit) {
  struct Case {
    std::size_t depth;
    std::size_t max_levels;
    std::size_t kept;
    std::size_t removed;
  };
  // With a limit of 0 the outermost form itself goes. The chain of 100 still counts as one
  // removal.
  const Case cases[] = {
      {1, 0, 0, 1}, {3, 3, 3, 0}, {4, 3, 3, 1}, {100, kMaxFormNesting, kMaxFormNesting, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    std::vector<Command> list{cmd::Fill{}, form_chain(c.depth)};
    EXPECT_EQ(cap_form_nesting(list, c.max_levels), c.removed);
    // When the form was removed, the list holds only the Fill and list[1] would be out of range.
    const std::size_t kept = list.size() == 2 ? chain_depth(list[1]) : 0;
    EXPECT_EQ(kept, c.kept);
    EXPECT_TRUE(list.front().is<cmd::Fill>());
  }
}

TEST(CommandTree, CanvasCapsFormsItIsGiven) {
  Canvas canvas(milli(100000), milli(100000));
  canvas.append(form_chain(1'000'000, "f"));
  std::vector<Command> inner;
  inner.push_back(form_chain(200));
  // The isolated form takes up one level itself, so fewer levels of the chain inside it remain
  // than for a chain appended directly.
  canvas.define_isolated_form("g", milli(1000), milli(1000), std::move(inner));
  canvas.append(form_chain(kMaxFormNesting));
  ASSERT_EQ(canvas.commands().size(), 3u);
  EXPECT_EQ(chain_depth(canvas.commands()[0]), kMaxFormNesting);
  EXPECT_EQ(chain_depth(canvas.commands()[1]), kMaxFormNesting);
  EXPECT_EQ(chain_depth(canvas.commands()[2]), kMaxFormNesting);
  // What the deepest kept form drew besides its dropped child stays.
  Document doc = std::move(canvas).finish();
  const Command* at = &doc.pages[0].commands[2];
  // kMaxFormNesting - 1 steps lead from the outermost form, level 1, to the deepest one.
  for (std::size_t i = 1; i < kMaxFormNesting; ++i) at = &at->get_if<cmd::DefineForm>()->commands.front();
  EXPECT_EQ(debug_text(*at), R"(DefineForm { resource_id: "", width: Pt(0.0), height: Pt(0.0), commands: [Fill] })");
}

}  // namespace
}  // namespace qv::canvas
