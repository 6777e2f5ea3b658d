// cascade_from limited to the steps a record needs must give exactly what
// the full application gives. Every property of the table and of the
// by-name readers is declared in each of its generic forms (inherit,
// initial, a var() text, revert-layer) and with real values, and each
// compiled record is laid over styles that differ from their parents in
// nearly every field, so that a step skipped wrongly shows as a difference.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "css/values/property.h"
#include "style/cascade/element_cascade.h"
#include "style/cascade/stylesheet.h"
#include "style/resolve/record_apply.h"

namespace qv::style {
namespace {

Pt milli(std::int64_t m) { return Pt::from_milli(m); }

// The names the declaration readers take beside the typed table.
constexpr std::string_view kByNameProperties[] = {
    "backdrop-filter", "background-blend-mode", "background-clip", "background-image", "background-origin",
    "background-position", "background-repeat", "background-size", "border", "border-block-end",
    "border-block-end-color", "border-block-end-style", "border-block-end-width", "border-block-start",
    "border-block-start-color", "border-block-start-style", "border-block-start-width", "border-bottom",
    "border-bottom-color", "border-bottom-style", "border-bottom-width", "border-collapse", "border-color",
    "border-inline-end", "border-inline-end-color", "border-inline-end-style", "border-inline-end-width",
    "border-inline-start", "border-inline-start-color", "border-inline-start-style",
    "border-inline-start-width", "border-left", "border-left-color", "border-left-style", "border-left-width",
    "border-radius", "border-right", "border-right-color", "border-right-style", "border-right-width",
    "border-spacing", "border-style", "border-top", "border-top-color", "border-top-style", "border-top-width",
    "border-width", "box-shadow", "break-after", "break-before", "break-inside", "caption-side", "clip-path",
    "column-gap", "content", "counter-increment", "counter-reset", "counter-set", "empty-cells", "filter", "font",
    "font-family", "font-size", "font-style", "font-weight", "gap", "hyphenate-character", "isolation",
    "line-break", "line-height", "list-style-image", "list-style-position", "list-style-type", "mask",
    "mix-blend-mode", "object-fit", "object-position", "opacity", "orphans", "outline", "outline-color",
    "outline-offset", "outline-style", "outline-width", "overflow", "overflow-block", "overflow-inline",
    "overflow-x", "overflow-y", "page-break-after", "page-break-before", "page-break-inside", "quotes", "rotate",
    "row-gap", "scale", "table-layout", "text-shadow", "text-underline-offset", "text-underline-position",
    "text-wrap", "text-wrap-mode", "text-wrap-style", "transform", "transform-origin", "translate",
    "vertical-align", "visibility", "white-space", "white-space-collapse", "widows", "will-change",
    "writing-mode", "inset", "top", "right", "bottom", "left", "inset-inline-start", "inset-block-end",
};

// Real values over the groups of fields (also what the rich styles use).
constexpr std::string_view kValueDeclarations[] = {
    "font-size: 17pt",
    "font-size: 2em",
    "line-height: 1.7",
    "line-height: 150%",
    "color: #123456",
    "background-color: #abcdef",
    "background: linear-gradient(red, blue)",
    "background-image: url(a.png), none",
    "background-size: 10px 20px",
    "background-position: 10% 20%",
    "background-repeat: no-repeat",
    "background-clip: content-box",
    "background-origin: padding-box",
    "background-blend-mode: multiply",
    "font-family: Georgia, serif",
    "font-weight: bold",
    "font-weight: bolder",
    "font-style: italic",
    "text-transform: uppercase",
    "transform: rotate(10deg) translate(3px, 4px)",
    "translate: 5px 6px",
    "rotate: 30deg",
    "scale: 2",
    "transform-origin: left top",
    "text-decoration: underline dotted red",
    "text-decoration-color: blue",
    "text-decoration-thickness: 3px",
    "text-underline-offset: 2px",
    "text-underline-position: under",
    "text-shadow: 1px 1px 2px red",
    "text-overflow: ellipsis",
    "text-indent: 2em hanging each-line",
    "quotes: \"<\" \">\"",
    "content: \"x\" attr(title) open-quote counter(c)",
    "counter-reset: c 2",
    "counter-increment: c",
    "counter-set: c 5",
    "word-break: break-all",
    "line-break: strict",
    "list-style: square inside url(m.png)",
    "list-style-type: \"-\"",
    "letter-spacing: 2px",
    "word-spacing: 0.5em",
    "tab-size: 4",
    "break-before: page",
    "break-after: avoid",
    "break-inside: avoid",
    "orphans: 3",
    "widows: 4",
    "direction: rtl",
    "writing-mode: vertical-rl",
    "margin: 1px 2px 3px 4px",
    "margin-inline-start: 7px",
    "padding: 5px 6px",
    "padding-block-end: 9px",
    "width: 50%",
    "min-width: 10px",
    "max-height: 30px",
    "inline-size: 40px",
    "max-block-size: 70px",
    "text-align: center",
    "text-align-last: justify",
    "text-justify: inter-word",
    "hyphens: auto",
    "hyphenate-character: \"=\"",
    "text-wrap: nowrap",
    "white-space: pre-wrap",
    "vertical-align: super",
    "border: 2px solid green",
    "border-inline-start: 3px dashed blue",
    "border-block-end-color: red",
    "border-radius: 4px",
    "border-collapse: collapse",
    "border-spacing: 2px 3px",
    "caption-side: bottom",
    "table-layout: fixed",
    "empty-cells: hide",
    "outline: 1px solid red",
    "outline-offset: 2px",
    "box-shadow: 1px 2px 3px red, 4px 5px blue",
    "filter: blur(2px)",
    "backdrop-filter: brightness(0.5)",
    "opacity: 0.5",
    "mix-blend-mode: screen",
    "isolation: isolate",
    "will-change: backdrop-filter",
    "clip-path: inset(1px 2px)",
    "container-type: inline-size",
    "container-name: side main",
    "display: flex",
    "visibility: hidden",
    "position: absolute",
    "z-index: 3",
    "box-sizing: border-box",
    "top: 1px",
    "inset-inline-end: 2px",
    "flex-direction: column",
    "flex-wrap: wrap",
    "flex: 2 3 10px",
    "order: 2",
    "justify-content: space-between",
    "align-items: center",
    "align-self: flex-end",
    "align-content: center",
    "gap: 4px",
    "grid-template-columns: 1fr 1fr",
    "overflow: hidden",
    "overflow-inline: hidden",
    "object-fit: cover",
    "object-position: 10% 20%",
    "--v: 3pt",
    "--c: red",
    "margin: var(--v) 1px",
    "padding-inline-start: var(--v)",
    "border-width: var(--v)",
    "border-block-start-width: var(--v)",
    "width: var(--v)",
    "color: var(--c)",
};

// One rule per declaration, its selector ".d<n>" naming the n-th text.
struct DeclarationSheet {
  // A text's index here is the number in its selector, so ".d7" stands for declarations[7].
  // Entries may be appended, but reordering them after the css is built would make failure
  // messages name the wrong declaration.
  std::vector<std::string> declarations;
  std::string css;
};

// Builds the texts first and the stylesheet second. The names from the typed table come first,
// then the by-name list, each crossed with the generic values, and the real values last. A name
// found in both sources is declared twice under different numbers, which costs time but does no
// harm, since rules are tested one by one.
DeclarationSheet every_declaration_sheet() {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < css::values::kPropertyCount; ++i) {
    names.emplace_back(css::values::property_name(css::values::property_at(i)));
  }
  names.insert(names.end(), std::begin(kByNameProperties), std::end(kByNameProperties));
  DeclarationSheet sheet;
  for (const std::string& name : names) {
    // Every name takes ten consecutive entries, five values each in a normal and an important
    // form. Index 13 is therefore the second name with offset 3, which is "initial !important".
    for (const char* value : {"inherit", "initial", "var(--v)", "revert-layer", "unset"}) {
      sheet.declarations.push_back(name + ":" + value);
      // The important twin is what fills important_rules, so both rule lists of the compiled sheet
      // are covered. The real values further down are added in the normal form only.
      sheet.declarations.push_back(name + ":" + value + " !important");
    }
  }
  // These texts are whole declarations already, so they go in without a name or a suffix.
  for (const std::string_view d : kValueDeclarations) sheet.declarations.emplace_back(d);
  // Each declaration gets a rule of its own. A combined rule would need the union of the steps,
  // and a step missing for one declaration could be hidden by another that asks for it.
  for (std::size_t i = 0; i < sheet.declarations.size(); ++i) {
    sheet.css += ".d" + std::to_string(i) + "{" + sheet.declarations[i] + "}\n";
  }
  return sheet;
}

// Turns a selector back into its declaration for failure messages. A selector that does not start
// with ".d", or has nothing after it, comes back unchanged. The length check also keeps std::stoul
// from being given an empty string, on which it throws.
std::string declaration_of(const DeclarationSheet& sheet, std::string_view selector) {
  if (selector.size() < 3 || selector.substr(0, 2) != ".d") return std::string(selector);
  // For ".d13" the text after the two leading characters is "13", giving index 13. std::stoul
  // throws if that text does not begin with a number, which the selectors built above always do.
  const std::size_t i = std::stoul(std::string(selector.substr(2)));
  return i < sheet.declarations.size() ? sheet.declarations[i] : std::string(selector);
}

// A record declaring all the real values at once.
DeclaredStyle rich_record() {
  // All real values go into one rule for the type selector "r". Where two of them set the same
  // property, such as the two font sizes, the later one wins, so the order of kValueDeclarations
  // decides what the rich style finally holds.
  std::string css = "r{";
  for (const std::string_view d : kValueDeclarations) css += std::string(d) + ";";
  css += "}";
  const CompiledStylesheet sheet = build_stylesheet(css);
  for (const CompiledRule& rule : sheet.normal_rules) {
    if (rule.selector_text == "r") return rule.record();
  }
  // ADD_FAILURE marks the test as failed but lets it run on. The fatal ASSERT macros cannot be
  // used here because they return without a value, so an empty record is returned after the
  // failure is noted.
  ADD_FAILURE() << "no rule r";
  return DeclaredStyle::empty();
}

// Lays a record over target in place, limited to the given steps. Everything else is the same for
// a given parent: font size, line height and root font size are read from it, the element and the
// registrations are default-made, and the last two lengths are always 600 and 800 points. Two
// calls on equal targets can thus differ only through steps.
void apply(ComputedStyle& target, const DeclaredStyle& d, const ComputedStyle& parent, RecordSteps steps) {
  const MatchElement element;
  const PropertyRegistrations registered;
  cascade_from(target, d, registered, parent, parent.font_size, parent.line_height, parent.root_font_size, element,
               milli(600000), milli(800000), steps);
}

TEST(RecordSteps, EmptyRecordNeedsNoStepAndEveryStepIsReachable) {
  // The lower bound of the mask: a record that declares nothing must set no bit at all.
  EXPECT_EQ(record_steps(DeclaredStyle::empty()), 0u);
  // The rich record is compared with the complete mask, so a step bit that no real value sets
  // fails here. A newly added step therefore needs a declaration in kValueDeclarations that asks
  // for it.
  const DeclaredStyle rich = rich_record();
  // Thirty-two steps and parts of steps, each declared by the rich record.
  EXPECT_EQ(record_steps(rich), kEveryRecordStep);
}

TEST(RecordSteps, LimitedApplicationEqualsTheFullOne) {
  const ComputedStyle root = ComputedStyle::root(milli(12000));
  ComputedStyle rich = root.clone();
  // The starting styles are made with every step on, so they do not depend on the limited
  // application that is under test.
  apply(rich, rich_record(), root, kEveryRecordStep);
  ComputedStyle rich_child = ComputedStyle::child_of(rich);

  // (start style, parent): a child of a rich parent (inherit and initial
  // both change it), a rich style under a plain parent, and a plain child.
  struct Probe {
    const char* what;
    // Both pointers refer to styles that are locals of this test and outlive the probes. They are
    // const because the same starting styles serve every rule.
    const ComputedStyle* start;
    const ComputedStyle* parent;
  };
  const ComputedStyle plain_child = ComputedStyle::child_of(root);
  const Probe probes[] = {
      {"child of rich", &rich_child, &rich},
      {"rich under plain", &rich, &root},
      {"plain child", &plain_child, &root},
  };

  const DeclarationSheet declarations = every_declaration_sheet();
  const CompiledStylesheet sheet = build_stylesheet(declarations.css);
  // The counts guard the loops below: if the sheet lost most of its rules while being compiled,
  // the comparisons would pass with little to compare. ASSERT ends the test at once in that case.
  ASSERT_GT(sheet.normal_rules.size(), 1000u);
  ASSERT_GT(sheet.important_rules.size(), 1000u);
  // Counts the rules whose mask leaves out at least one step, for the check after the loops.
  std::size_t skipping = 0;
  for (const std::vector<CompiledRule>* list : {&sheet.normal_rules, &sheet.important_rules}) {
    for (const CompiledRule& rule : *list) {
      const std::string what = declaration_of(declarations, rule.selector_text);
      // The mask stored in the rule at compile time must match the one computed from its record
      // now. The comparison below uses the stored mask, so a stale one is reported here first,
      // with the declaration's text.
      ASSERT_EQ(rule.apply_steps, record_steps(rule.record())) << what;
      if (rule.apply_steps != kEveryRecordStep) ++skipping;
      for (const Probe& p : probes) {
        // Each application changes its target, so both sides start from new clones. Working on the
        // probe's own style would carry one rule's effect over into the next.
        ComputedStyle full = p.start->clone();
        ComputedStyle limited = p.start->clone();
        apply(full, rule.record(), *p.parent, kEveryRecordStep);
        apply(limited, rule.record(), *p.parent, rule.apply_steps);
        // The comparison covers the whole style, so a field that a skipped step should have
        // written shows up whichever property it belongs to. The first difference ends the test,
        // since each message prints two complete dumps.
        ASSERT_EQ(limited, full) << p.what << ", " << what << ": " << limited.dump_json() << "\nvs\n"
                                 << full.dump_json();
      }
    }
  }
  // If every mask held all steps, the two applications would be the same call and the test would
  // prove nothing. This demands that more than a thousand rules really skip something.
  EXPECT_GT(skipping, 1000u);
}

// The cascade notes a record's spacings only when its steps hold the
// spacing step: every record without it must leave the noted spacings as
// they were.
TEST(RecordSteps, RecordsWithoutTheSpacingStepLeaveTheNotedSpacings) {
  const DeclarationSheet declarations = every_declaration_sheet();
  const CompiledStylesheet sheet = build_stylesheet(declarations.css);
  // The two spacings differ from each other, 3em and 50%, so overwriting either of them or
  // swapping them is noticed.
  const FontSpacings before{Length::em(3), Length::percent(0.5f)};
  std::size_t with_step = 0;
  for (const std::vector<CompiledRule>* list : {&sheet.normal_rules, &sheet.important_rules}) {
    for (const CompiledRule& rule : *list) {
      const std::string what = declaration_of(declarations, rule.selector_text);
      // Rules that hold the spacing step are free to change the spacings, so they are only
      // counted. All the others go on to the check.
      if ((rule.apply_steps & kSpacingRecordStep) != 0) {
        ++with_step;
        continue;
      }
      // Starts again from the same values for each rule, so one offending record cannot make the
      // later ones fail too.
      FontSpacings noted = before;
      note_font_spacings(noted, rule.record());
      // EXPECT keeps the loop going, so one run lists all the declarations that break the rule.
      EXPECT_EQ(noted.letter, before.letter) << what;
      EXPECT_EQ(noted.word, before.word) << what;
    }
  }
  // At least one rule must carry the step. Otherwise a bit that is never set would go unnoticed
  // here, though the loop would then at least have checked every rule.
  EXPECT_GT(with_step, 0u);
}

}  // namespace
}  // namespace qv::style
