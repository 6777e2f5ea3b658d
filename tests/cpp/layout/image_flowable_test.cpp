/*
 * Checks the commands that an image box and a background-paint box put on a canvas, and the sizes,
 * tags and text they report. The helpers fix the geometry: image() builds a 200 pt square box by
 * default, drawn() paints a flowable at (10, 20) on a new canvas, and draw_image() and clipped()
 * spell out the commands expected there. The origin, the default box size and the image source are
 * repeated across these helpers, so they have to change together.
 */
#include "layout/image_flowable.h"

#include <gtest/gtest.h>

#include "fake_flowables.h"
#include "layout/background_paint.h"

namespace qv::layout {
namespace {

using canvas::Canvas;
using canvas::Command;
using style::Length;
using testing::pt;
using Anchor = style::PositionComponent::Anchor;
using Fit = style::ObjectFit;
namespace cmd = canvas::cmd;

// A percentage offset is taken of the room left over: 100% of 200 - 100 = 100 pt puts a 100 pt
// wide picture against the end edge.
ObjectPositionAxis start(Length l) { return {Anchor::Start, l}; }
ObjectPositionAxis end(Length l) { return {Anchor::End, l}; }
const ObjectPositionAxis kCenter = ObjectPositionAxis::center();

// Both trailing lengths are 12 pt, so an offset of 1em comes to 12 pt whichever of them it is read
// from.
ImageFlowable image(std::optional<Size> intrinsic, Fit fit, double w = 200, double h = 200,
                    ObjectPositionAxis px = kCenter, ObjectPositionAxis py = kCenter) {
  return ImageFlowable("data:image/png;base64,AAAA", intrinsic, px, py, fit, pt(w), pt(h), pt(12), pt(12));
}

std::vector<Command> drawn(const Flowable& f) {
  // The 500 by 500 pt offered is more than the boxes need, so the expected rectangles show that a
  // box paints at its own size.
  Canvas canvas(pt(595.28), pt(841.89));
  f.draw(LayoutContext{}, canvas, pt(10), pt(20), pt(500), pt(500));
  return canvas.commands();
}

Command draw_image(double x, double y, double w, double h) {
  return cmd::DrawImage{pt(x), pt(y), pt(w), pt(h), "data:image/png;base64,AAAA"};
}

// The clip is the box, not the picture, and w and h have to match those given to image(). Saving
// and restoring the state keeps the clip from reaching later commands.
std::vector<Command> clipped(Command image_command, double w = 200, double h = 200) {
  return {cmd::SaveState{}, cmd::ClipRect{pt(10), pt(20), pt(w), pt(h)}, std::move(image_command),
          cmd::RestoreState{}};
}

TEST(ImageFlowable, ObjectFit) {
  const Size small{pt(100), pt(50)};
  const Size large{pt(400), pt(300)};
  struct Case {
    const char* name;
    ImageFlowable image;
    std::vector<Command> expected;
  };
  // Contain scales the small picture by min(200/100, 200/50) = 2 to 200 x 100 and centres it at y
  // = 20 + (200 - 100)/2 = 70. Cover takes the larger factor, 4, so x = 10 + (200 - 400)/2 = -90.
  // ScaleDown leaves the small picture alone but halves the large one to 200 x 150. An unscaled
  // picture is clipped even where it fits the box; a contained or stretched one is not.
  const std::vector<Case> cases = {
      {"contain, centred", image(small, Fit::Contain), {draw_image(10, 70, 200, 100)}},
      {"cover", image(small, Fit::Cover), clipped(draw_image(-90, 20, 400, 200))},
      {"none", image(small, Fit::None), clipped(draw_image(60, 95, 100, 50))},
      {"scale-down of a smaller image", image(small, Fit::ScaleDown), clipped(draw_image(60, 95, 100, 50))},
      {"scale-down of a larger image", image(large, Fit::ScaleDown), {draw_image(10, 45, 200, 150)}},
      {"fill ignores the position",
       image(small, Fit::Fill, 200, 200, start(Length::points(pt(30))), end(Length::points(pt(5)))),
       {draw_image(10, 20, 200, 200)}},
      {"no intrinsic size stretches", image(std::nullopt, Fit::Cover), {draw_image(10, 20, 200, 200)}},
      {"zero intrinsic side stretches", image(Size{Pt(), pt(50)}, Fit::None), {draw_image(10, 20, 200, 200)}},
      {"zero-width box stretches to zero width", image(small, Fit::Contain, 0, 200), {draw_image(10, 20, 0, 200)}},
      {"end 0 against the end edges",
       image(small, Fit::None, 200, 200, end(Length::zero()), end(Length::zero())),
       clipped(draw_image(110, 170, 100, 50))},
      {"start 100% against the end edges",
       image(small, Fit::None, 200, 200, start(Length::percent(1.0f)), start(Length::percent(1.0f))),
       clipped(draw_image(110, 170, 100, 50))},
      {"start in em, end in points",
       image(small, Fit::None, 200, 200, start(Length::em(1.0f)), end(Length::points(pt(10)))),
       clipped(draw_image(22, 160, 100, 50))},
  };
  for (const Case& c : cases) EXPECT_EQ(drawn(c.image), c.expected) << c.name;
}

TEST(ImageFlowable, TagsAltAndVisibility) {
  ImageFlowable tagged = image(Size{pt(100), pt(50)}, Fit::Contain).with_tag("Figure").with_alt("  a cat ");
  const std::vector<Command> commands = drawn(tagged);
  // The tag pair around one draw command: a contained picture brings no clip.
  ASSERT_EQ(commands.size(), 3u);
  const auto* begin = commands.front().get_if<cmd::BeginTag>();
  ASSERT_NE(begin, nullptr);
  EXPECT_EQ(begin->role, "Figure");
  EXPECT_EQ(begin->alt, std::optional<std::string>("  a cat "));
  EXPECT_TRUE(commands.back().is<cmd::EndTag>());

  // Missing text and text of nothing but white space, the no-break space included, both leave the
  // image without an alternative text.
  for (std::optional<std::string_view> blank : {std::optional<std::string_view>{}, std::optional<std::string_view>{""},
                                                std::optional<std::string_view>{" \t\xC2\xA0"}}) {
    EXPECT_FALSE(std::move(tagged).with_alt(blank).alt().has_value());
    // The image was moved from above, so it is built again, with a text set for the next turn to
    // clear.
    tagged = image(Size{pt(100), pt(50)}, Fit::Contain).with_tag("Figure").with_alt("x");
  }

  ImageFlowable hidden = image(Size{pt(100), pt(50)}, Fit::Cover).with_tag("Figure");
  // Hiding drops the tags along with the picture but keeps the room: the box still measures 200 x
  // 200 when offered 1 x 1, and it does not split.
  hidden.visible = false;
  EXPECT_TRUE(drawn(hidden).empty());
  EXPECT_EQ(hidden.wrap(LayoutContext{}, pt(1), pt(1)), (Size{pt(200), pt(200)}));
  EXPECT_EQ(hidden.preferred_width(), std::optional<Pt>(pt(200)));
  EXPECT_FALSE(hidden.split(LayoutContext{}, pt(1), pt(1)).has_value());
  EXPECT_EQ(hidden.type_name(), "quirevane::flowable::ImageFlowable");
}

// What most pictures leave unset (the alternative text, the language, the
// break rules, an object-fit's natural size and position) is kept apart:
// a copy keeps all of it, and clearing the text keeps the rest.
TEST(ImageFlowable, RarePartsSurviveCopies) {
  BreakProps breaks;
  breaks.orphans = 3;
  breaks.break_before = style::BreakValue::Page;
  ImageFlowable original =
      ImageFlowable("data:image/png;base64,AAAA", Size{pt(100), pt(50)}, start(Length::em(1.0f)),
                    end(Length::points(pt(10))), Fit::None, pt(200), pt(200), pt(12), pt(12), breaks)
          .with_tag("Figure")
          .with_alt("a cat")
          .with_lang(std::make_shared<const std::string>("de"));
  // Copied through the base class, as a caller holding just a Flowable would do it.
  const FlowablePtr copy = original.clone_box();
  const std::vector<Command> commands = drawn(*copy);
  EXPECT_EQ(commands, drawn(original));
  // BeginTag, SaveState, ClipRect, DrawImage, RestoreState, EndTag; the index 3 used below relies
  // on this order.
  ASSERT_EQ(commands.size(), 6u);
  const auto* begin = commands.front().get_if<cmd::BeginTag>();
  ASSERT_NE(begin, nullptr);
  EXPECT_EQ(begin->alt, std::optional<std::string>("a cat"));
  EXPECT_EQ(begin->lang, std::optional<std::string>("de"));
  EXPECT_EQ(commands[3], draw_image(22, 160, 100, 50));
  EXPECT_EQ(copy->pagination(), breaks);

  // The original is given up here, so whatever needs it has to come before this line.
  ImageFlowable cleared = std::move(original).with_alt(std::nullopt);
  EXPECT_FALSE(cleared.alt().has_value());
  ASSERT_NE(cleared.tag_lang(), nullptr);
  EXPECT_EQ(*cleared.tag_lang(), "de");
  EXPECT_EQ(cleared.pagination(), breaks);
  EXPECT_EQ(cleared.intrinsic_size(), std::optional<Size>(Size{pt(100), pt(50)}));

  const ImageFlowable plain = image(Size{pt(100), pt(50)}, Fit::Fill);
  EXPECT_EQ(plain.pagination(), BreakProps{});
  EXPECT_EQ(plain.tag_lang(), nullptr);
}

TEST(BackgroundPaintFlowable, PaintsItsStoredSize) {
  // The stored 80 x 40 holds both when measured with 5 pt of height on offer and when drawn into
  // 500 x 500.
  BackgroundPaintFlowable flowable(canvas::BackgroundPaint{canvas::background::Image{"bg.png"}}, pt(80), pt(40));
  EXPECT_EQ(flowable.wrap(LayoutContext{}, pt(500), pt(5)), (Size{pt(80), pt(40)}));
  EXPECT_EQ(flowable.preferred_width(), std::optional<Pt>(pt(80)));
  EXPECT_EQ(flowable.type_name(), "quirevane::flowable::BackgroundPaintFlowable");
  const std::vector<Command> plain = drawn(flowable);
  const auto images = std::vector<Command>(plain);
  std::vector<cmd::DrawImage> drawn_images;
  for (const Command& c : plain) {
    if (const auto* d = c.get_if<cmd::DrawImage>()) drawn_images.push_back(*d);
  }
  ASSERT_EQ(drawn_images.size(), 1u);
  EXPECT_EQ(drawn_images[0], (cmd::DrawImage{pt(10), pt(20), pt(80), pt(40), "bg.png"}));

  // Tagging a copy leaves flowable untagged, so the two command lists differ by just the opening
  // and closing tag.
  const std::vector<Command> tagged = drawn(BackgroundPaintFlowable(flowable).with_tag("Figure"));
  ASSERT_EQ(tagged.size(), plain.size() + 2);
  EXPECT_TRUE(tagged.front().is<cmd::BeginTag>());
  EXPECT_TRUE(tagged.back().is<cmd::EndTag>());

  BackgroundPaintFlowable hidden = BackgroundPaintFlowable(flowable).with_tag("Figure");
  hidden.visible = false;
  EXPECT_TRUE(drawn(hidden).empty());
}

}  // namespace
}  // namespace qv::layout
