/*
 * Checks where absolutely and relatively positioned boxes put their child, using a fake child that
 * records its box as one rectangle. The absolute box resolves its insets against the pushed canvas
 * region, or the page without one, and falls back to the position passed to draw on an axis whose
 * insets are both auto. The relative box is measured like its child and shifts only the drawing.
 * Expected rectangles follow from that arithmetic, with y growing downwards.
 */
#include "layout/positioned.h"

#include <gtest/gtest.h>

#include "fake_flowables.h"

namespace qv::layout {
namespace {

using canvas::Canvas;
using style::Length;
using testing::pt;
namespace cmd = canvas::cmd;

// Content of a given height that wraps to its preferred width (or to the
// offered width without one, or to `content_width` when set), and draws
// the box it is given as a rectangle.
class Content final : public Flowable {
 public:
  Content(std::optional<double> preferred, double height, std::optional<double> content_width = std::nullopt)
      : preferred_(preferred ? std::optional<Pt>(pt(*preferred)) : std::nullopt),
        height_(pt(height)),
        content_width_(content_width ? std::optional<Pt>(pt(*content_width)) : std::nullopt) {}
  FlowablePtr clone_box() const override { return std::make_unique<Content>(*this); }
  // The offered width is an upper limit and the offered height is ignored, so the content can come
  // out taller than its room. The width is noted in a mutable member because wrap is const.
  Size wrap(const LayoutContext&, Pt w, Pt) const override {
    wrapped_at = w;
    const Pt natural = content_width_ ? *content_width_ : (preferred_ ? *preferred_ : w);
    return Size{std::min(natural, w), height_};
  }
  void draw(const LayoutContext&, Canvas& c, Pt x, Pt y, Pt w, Pt h) const override { c.append(cmd::DrawRect{x, y, w, h}); }
  std::optional<Pt> preferred_width() const override { return preferred_; }
  std::int32_t z_index() const override { return 3; }
  BreakProps pagination() const override { return {}; }
  std::string_view type_name() const override { return "quirevane::flowable::Content"; }
  mutable Pt wrapped_at;

 private:
  std::optional<Pt> preferred_;
  Pt height_;
  std::optional<Pt> content_width_;
};

Length P(double v) { return Length::points(pt(v)); }

struct Insets {
  Length left = Length::auto_(), top = Length::auto_(), right = Length::auto_(), bottom = Length::auto_();
  Length width = Length::auto_(), height = Length::auto_();
};

// The flow position (5, 7) and the size 100 × 100 differ from the region's, so a result shows
// which of them was used. EXPECT is needed because ASSERT works only in functions returning void;
// if nothing was drawn, the empty rectangle makes the caller's comparison fail too.
cmd::DrawRect drawn_box(const AbsolutePositionedFlowable& box, bool region) {
  Canvas canvas(pt(595.28), pt(841.89));
  if (region) canvas.push_region(pt(50), pt(60), pt(400), pt(300));
  box.draw(LayoutContext{}, canvas, pt(5), pt(7), pt(100), pt(100));
  EXPECT_EQ(canvas.commands().size(), 1u);
  const auto* r = canvas.commands().empty() ? nullptr : canvas.commands()[0].get_if<cmd::DrawRect>();
  return r != nullptr ? *r : cmd::DrawRect{};
}

TEST(AbsolutePositioned, PlacementAgainstTheContainingBox) {
  struct Case {
    const char* name;
    Insets insets;
    std::optional<double> preferred;
    std::optional<double> content_width;
    bool region;  // (50, 60, 400 × 300), else the page
    double x, y, w, h;
  };
  // In the region, right 10 gives x = 50 + 400 - 10 - 100 = 340; top 10 with bottom 20 gives y =
  // 70 and height 300 - 10 - 20 = 270; bottom 20 alone gives y = 60 + 300 - 20 - 50 = 290. On the
  // page, x is 595.28 - 10 - 100 = 485.28. A preferred width of 900 is cut to the region's 400,
  // without taking off the static x of 5.
  const std::vector<Case> cases = {
      {"right on the page", {.right = P(10)}, 100, {}, false, 485.28, 7, 100, 50},
      {"left and a percentage width", {.left = P(10), .width = Length::percent(0.5f)}, 100, {}, true, 60, 7, 200,
       50},
      {"left and right stretch", {.left = P(0), .right = P(0)}, 100, {}, true, 50, 7, 400, 50},
      {"right shrinks to the preferred width", {.right = P(10)}, 100, {}, true, 340, 7, 100, 50},
      {"no preferred width: narrowed to the wrap", {.left = P(0)}, {}, 150, true, 50, 7, 150, 50},
      {"all auto: static position, shrink to fit", {}, 120, {}, true, 5, 7, 120, 50},
      {"preferred wider than the box", {}, 900, {}, true, 5, 7, 400, 50},
      {"top and bottom fix the height", {.top = P(10), .bottom = P(20)}, 100, {}, true, 5, 70, 100, 270},
      {"bottom only", {.bottom = P(20)}, 100, {}, true, 5, 290, 100, 50},
      {"a fixed height", {.top = Length::percent(0.1f), .height = P(25)}, 100, {}, true, 5, 90, 100, 25},
      {"em insets", {.left = Length::em(1.0f)}, 100, {}, true, 60, 7, 100, 50},
  };
  for (const Case& c : cases) {
    AbsolutePositionedFlowable box(std::make_unique<Content>(c.preferred, 50, c.content_width));
    box.left = c.insets.left;
    box.top = c.insets.top;
    box.right = c.insets.right;
    box.bottom = c.insets.bottom;
    box.width = c.insets.width;
    box.height = c.insets.height;
    box.font_size = pt(10);
    EXPECT_EQ(drawn_box(box, c.region), (cmd::DrawRect{pt(c.x), pt(c.y), pt(c.w), pt(c.h)})) << c.name;
  }
}

TEST(AbsolutePositioned, TakesNoRoomInTheFlow) {
  AbsolutePositionedFlowable box(std::make_unique<Content>(100, 50));
  box.z = -2;
  box.fixed = true;
  // The child would take 100 × 50, yet the box reports no size, no preferred width and no split,
  // so the flow reserves nothing for it. Its z is its own -2, not the child's 3.
  EXPECT_EQ(box.wrap(LayoutContext{}, pt(300), pt(300)), Size{});
  EXPECT_TRUE(box.is_absolute());
  EXPECT_FALSE(box.is_relative());
  EXPECT_TRUE(box.is_fixed());
  EXPECT_EQ(box.z_index(), -2);
  EXPECT_FALSE(box.preferred_width().has_value());
  EXPECT_FALSE(box.split(LayoutContext{}, pt(300), pt(1)).has_value());
  const FlowablePtr copy = box.clone_box();
  EXPECT_EQ(copy->z_index(), -2);
  EXPECT_TRUE(copy->is_fixed());
}

TEST(AbsolutePositioned, LeftAndRightWrapTheChildAtTheStretchedWidth) {
  auto child = std::make_unique<Content>(100, 50);
  // The pointer stays valid after the move, since only ownership passes to the box. It reveals the
  // width given to wrap, which the drawn rectangle alone would not prove.
  const Content* probe = child.get();
  AbsolutePositionedFlowable box(std::move(child));
  box.left = P(0);
  box.right = P(0);
  Canvas canvas(pt(595.28), pt(841.89));
  canvas.push_region(pt(50), pt(60), pt(400), pt(300));
  // All four draw arguments are zero, so the 400 can only come from the region.
  box.draw(LayoutContext{}, canvas, Pt(), Pt(), Pt(), Pt());
  EXPECT_EQ(probe->wrapped_at, pt(400));
}

TEST(RelativePositioned, ShiftsTheDrawing) {
  struct Case {
    const char* name;
    Insets insets;
    double dx, dy;
  };
  // A right or bottom inset shifts the opposite way: 20 becomes -20 and 5 becomes -5. The top
  // percentage is taken of the box height, 0.25 × 40 = 10. Width and height stay as passed.
  const std::vector<Case> cases = {
      {"left wins over right", {.left = P(10), .right = P(20)}, 10, 0},
      {"right alone shifts left", {.right = P(20)}, -20, 0},
      {"top as a percentage of the box", {.top = Length::percent(0.25f)}, 0, 10},
      {"bottom alone shifts up", {.bottom = P(5)}, 0, -5},
      {"nothing given", {}, 0, 0},
  };
  for (const Case& c : cases) {
    RelativePositionedFlowable box(std::make_unique<Content>(100, 40));
    box.left = c.insets.left;
    box.top = c.insets.top;
    box.right = c.insets.right;
    box.bottom = c.insets.bottom;
    Canvas canvas(pt(595.28), pt(841.89));
    box.draw(LayoutContext{}, canvas, pt(100), pt(200), pt(300), pt(40));
    EXPECT_EQ(canvas.commands(),
              (std::vector<canvas::Command>{cmd::DrawRect{pt(100 + c.dx), pt(200 + c.dy), pt(300), pt(40)}}))
        << c.name;
  }
}

TEST(RelativePositioned, ForwardsToTheChildButKeepsItsBreakProps) {
  RelativePositionedFlowable box(std::make_unique<Content>(100, 40));
  box.break_props.break_before = style::BreakValue::Page;
  EXPECT_EQ(box.wrap(LayoutContext{}, pt(300), pt(10)), (Size{pt(100), pt(40)}));
  EXPECT_EQ(box.preferred_width(), std::optional<Pt>(pt(100)));
  EXPECT_EQ(box.z_index(), 3);
  EXPECT_FALSE(box.is_absolute());
  EXPECT_TRUE(box.is_relative());
  // The child returns default break settings, so Page must come from the wrapper's own field.
  EXPECT_EQ(box.pagination().break_before, style::BreakValue::Page);
  EXPECT_EQ(box.type_name(), "quirevane::flowable::RelativePositionedFlowable");
}

TEST(RelativePositioned, BothPiecesOfASplitAreShifted) {
  RelativePositionedFlowable box(std::make_unique<testing::LinesBox>("l", 0, 4, pt(10)));
  box.left = P(7);
  box.top = P(3);
  std::optional<SplitParts> parts = box.split(LayoutContext{}, pt(300), pt(25));
  ASSERT_TRUE(parts.has_value());
  Canvas canvas(pt(595.28), pt(841.89));
  parts->first->draw(LayoutContext{}, canvas, pt(100), pt(0), pt(300), pt(25));
  parts->rest->draw(LayoutContext{}, canvas, pt(100), pt(500), pt(300), pt(25));
  std::vector<std::string> placed;
  for (const auto& c : canvas.commands()) {
    const auto* s = c.get_if<cmd::DrawString>();
    placed.push_back(std::string(s->text) + "@" + std::to_string(s->x.to_milli()) + "," + std::to_string(s->y.to_milli()));
  }
  // Of four 10 pt lines, two fit into 25 pt. Each piece is shifted by (7, 3) from where it is
  // drawn, so the rest lands at 500 + 3. The fake writes the lines of a piece at one y.
  EXPECT_EQ(placed, (std::vector<std::string>{"l:0@107000,3000", "l:1@107000,3000", "l:2@107000,503000",
                                              "l:3@107000,503000"}));
  EXPECT_TRUE(parts->first->is_relative());
  // A child that cannot be split leaves the wrapper without parts too, even with 1 pt of room for
  // 40.
  EXPECT_FALSE(RelativePositionedFlowable(std::make_unique<Content>(100, 40)).split(LayoutContext{}, pt(300), pt(1)).has_value());
}

}  // namespace
}  // namespace qv::layout
