/*
 * Checks the box that holds an SVG drawing: the commands it records, the key of its form, and how
 * it shares its text and parsed document. Drawn inline, the picture is recorded under a clip at
 * its place on the canvas; in form mode it goes into a form that a second command places. The text
 * and size decide the form key while the document decides what is drawn, so tests pass text and
 * document both together and apart.
 */
#include "layout/svg_flowable.h"

#include <gtest/gtest.h>

#include "fake_flowables.h"

namespace qv::layout {
namespace {

using canvas::Canvas;
using canvas::Command;
using testing::pt;
namespace cmd = canvas::cmd;

constexpr std::string_view kSquare =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10" fill="red"/></svg>)";

std::vector<Command> drawn(const Flowable& f) {
  Canvas canvas(pt(595.28), pt(841.89));
  f.draw(LayoutContext{}, canvas, pt(10), pt(20), pt(500), pt(500));
  return canvas.commands();
}

TEST(SvgFlowable, InlineDrawingUnderAClip) {
  const SvgFlowable svg = SvgFlowable(pt(40), pt(30), std::string(kSquare)).with_tag("Figure").with_alt("red");
  const std::vector<Command> commands = drawn(svg);
  // The size is asserted first because the checks below index into the list. Tag, save and clip
  // open the drawing, restore and end tag close it, so the tag encloses the saved graphics state.
  ASSERT_GE(commands.size(), 5u);
  const auto* begin = commands[0].get_if<cmd::BeginTag>();
  ASSERT_NE(begin, nullptr);
  EXPECT_EQ(begin->alt, std::optional<std::string>("red"));
  EXPECT_TRUE(commands[1].is<cmd::SaveState>());
  EXPECT_EQ(commands[2], Command(cmd::ClipRect{pt(10), pt(20), pt(40), pt(30)}));
  EXPECT_TRUE(commands[commands.size() - 2].is<cmd::RestoreState>());
  EXPECT_TRUE(commands.back().is<cmd::EndTag>());
  EXPECT_GT(commands.size(), 5u);  // the drawing itself
  EXPECT_EQ(svg.wrap(LayoutContext{}, pt(1), pt(1)), (Size{pt(40), pt(30)}));
  EXPECT_EQ(svg.preferred_width(), std::optional<Pt>(pt(40)));
  EXPECT_FALSE(svg.split(LayoutContext{}, pt(500), pt(1)).has_value());
  EXPECT_EQ(svg.type_name(), "quirevane::flowable::SvgFlowable");
}

TEST(SvgFlowable, FormMode) {
  SvgFlowable svg(pt(40), pt(30), std::string(kSquare));
  svg.as_form = true;
  const std::vector<Command> commands = drawn(svg);
  ASSERT_EQ(commands.size(), 2u);
  const auto* form = commands[0].get_if<cmd::DefineForm>();
  const auto* place = commands[1].get_if<cmd::DrawForm>();
  ASSERT_NE(form, nullptr);
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(form->resource_id, svg.form_key());
  EXPECT_EQ(*place, (cmd::DrawForm{pt(10), pt(20), pt(40), pt(30), svg.form_key()}));
  EXPECT_EQ(form->width, pt(40));
  ASSERT_GE(form->commands.size(), 3u);
  EXPECT_TRUE(form->commands.front().is<cmd::SaveState>());
  // The clip starts at the form's own origin, not at (10, 20). The position is kept in DrawForm,
  // so the definition does not depend on where the form is placed.
  EXPECT_EQ(form->commands[1], Command(cmd::ClipRect{Pt(), Pt(), pt(40), pt(30)}));
  EXPECT_TRUE(form->commands.back().is<cmd::RestoreState>());
}

TEST(SvgFlowable, FormKeys) {
  const std::string key = SvgFlowable(pt(40), pt(30), std::string(kSquare)).form_key();
  ASSERT_GT(key.size(), 4u);
  EXPECT_EQ(key.substr(0, 4), "svg:");
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef", 4), std::string::npos) << key;
  // No leading zero unless the digit stands alone. With the four-character prefix, the limit of 20
  // leaves at most 16 hex digits, as many as 64 bits need.
  EXPECT_TRUE(key.size() == 5 || key[4] != '0') << key;
  EXPECT_LE(key.size(), 20u);
  EXPECT_EQ(SvgFlowable(pt(40), pt(30), std::string(kSquare)).form_key(), key);
  // A thousandth of a point on either side, or one trailing space, yields another key: it follows
  // the exact size and text, not the look of the result.
  EXPECT_NE(SvgFlowable(pt(40.001), pt(30), std::string(kSquare)).form_key(), key);
  EXPECT_NE(SvgFlowable(pt(40), pt(30.001), std::string(kSquare)).form_key(), key);
  EXPECT_NE(SvgFlowable(pt(40), pt(30), std::string(kSquare) + " ").form_key(), key);
  // The size does not run into the text: moving bytes between them changes the key.
  EXPECT_NE(SvgFlowable(pt(30), pt(40), std::string(kSquare)).form_key(), key);
}

TEST(SvgFlowable, UnparsableTextKeepsTheBox) {
  SvgFlowable broken(pt(40), pt(30), "<svg");
  EXPECT_EQ(broken.wrap(LayoutContext{}, pt(1), pt(1)), (Size{pt(40), pt(30)}));
  // Save, clip and restore are still recorded, around nothing. Broken text thus keeps its place in
  // the layout, and form mode below still has a form to define and place.
  EXPECT_EQ(drawn(broken), (std::vector<Command>{cmd::SaveState{}, cmd::ClipRect{pt(10), pt(20), pt(40), pt(30)},
                                                 cmd::RestoreState{}}));
  broken.as_form = true;
  const std::vector<Command> commands = drawn(broken);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].get_if<cmd::DefineForm>()->commands,
            (std::vector<Command>{cmd::SaveState{}, cmd::ClipRect{Pt(), Pt(), pt(40), pt(30)}, cmd::RestoreState{}}));
}

TEST(SvgFlowable, EdgeCases) {
  const SvgFlowable negative(pt(-5), pt(-1), std::string(kSquare));
  EXPECT_EQ(negative.wrap(LayoutContext{}, pt(100), pt(100)), (Size{}));

  SvgFlowable hidden = SvgFlowable(pt(40), pt(30), std::string(kSquare)).with_tag("Figure");
  hidden.visible = false;
  // A hidden box leaves no tag either, though one is set, and in form mode it defines no form.
  EXPECT_TRUE(drawn(hidden).empty());
  hidden.as_form = true;
  EXPECT_TRUE(drawn(hidden).empty());

  // Blank alt text counts as none, and a later nullopt removes a text given earlier.
  EXPECT_FALSE(SvgFlowable(pt(1), pt(1), "").with_alt(" \n").alt().has_value());
  EXPECT_FALSE(SvgFlowable(pt(1), pt(1), "").with_alt("x").with_alt(std::nullopt).alt().has_value());

  const SvgFlowable original(pt(40), pt(30), std::string(kSquare));
  const FlowablePtr copy = original.clone_box();
  EXPECT_EQ(dynamic_cast<const SvgFlowable&>(*copy).document(), original.document());  // parsed once, shared
}

TEST(SvgFlowable, SharedTextAndDocument) {
  const SvgFlowable first(pt(40), pt(30), std::string(kSquare));
  ASSERT_TRUE(first.shared_svg());
  EXPECT_EQ(first.svg(), kSquare);

  // The pair of an earlier drawing is held as it is.
  const SvgFlowable again(pt(40), pt(30), first.shared_svg(), first.document());
  EXPECT_EQ(again.document(), first.document());
  EXPECT_EQ(again.shared_svg(), first.shared_svg());
  EXPECT_EQ(again.form_key(), first.form_key());
  EXPECT_EQ(drawn(again), drawn(first));

  // A document with another text keeps that text and the same items.
  const auto other = std::make_shared<const std::string>("<svg/>");
  const SvgFlowable mixed(pt(40), pt(30), other, first.document());
  EXPECT_EQ(mixed.shared_svg(), other);
  EXPECT_EQ(mixed.document()->shared_items(), first.document()->shared_items());
  EXPECT_EQ(first.svg(), kSquare);
  // The drawing comes from the document handed in, so this box still draws the red square although
  // its own text holds no rectangle.
  EXPECT_EQ(drawn(mixed), drawn(first));

  // A text alone is parsed for the box; nothing at all is an empty drawing.
  const auto text = std::make_shared<const std::string>(kSquare);
  const SvgFlowable parsed(pt(40), pt(30), text, nullptr);
  EXPECT_EQ(parsed.shared_svg(), text);
  EXPECT_EQ(drawn(parsed), drawn(first));
  const SvgFlowable none(pt(40), pt(30), nullptr, nullptr);
  EXPECT_EQ(none.svg(), "");
  // With both arguments null, document() must still return an object, since it is dereferenced
  // here.
  EXPECT_TRUE(none.document()->empty());
  const SvgFlowable text_less(pt(40), pt(30), nullptr, first.document());
  EXPECT_EQ(text_less.svg(), "");
  // The document passed in has no part in the key, which matches that of a box built from the same
  // size and text.
  EXPECT_EQ(text_less.form_key(), SvgFlowable(pt(40), pt(30), "").form_key());
}

}  // namespace
}  // namespace qv::layout
