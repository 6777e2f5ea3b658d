/*
 * Checks what a container paints by drawing it at an explicit position and size, then comparing
 * the recorded canvas commands by kind, order and geometry. The helpers here filter that command
 * list by type, so a test can look at fills, clips or strings alone. Expected rectangles follow
 * from margin, border and padding, counted in from the draw position. The tests on regions and
 * offered heights instead read back what a child saw while it was being drawn. Rectangles use y
 * measured down from the page top, while transform commands use an upward y axis.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

#include "container_support.h"

namespace qv::layout::testing {
namespace {

using canvas::Color;
using Strings = std::vector<std::string>;

// Four distinct colours, so that a colour in the command list tells which shadow or border side it
// came from.
const Color kRed{1, 0, 0};
const Color kGreen{0, 1, 0};
const Color kBlue{0, 0, 1};
const Color kGrey{0.5f, 0.5f, 0.5f};

// Keeps command order and repeats, so the result shows paint order. A fill in the colour the
// canvas already has may leave no command: a fresh canvas starts with black, and black borders
// then add nothing here.
std::vector<Color> fill_colors(const std::vector<Command>& commands) {
  std::vector<Color> out;
  for (const auto& c : commands)
    if (const auto* f = c.get_if<cmd::SetFillColor>()) out.push_back(f->color);
  return out;
}

// Copies the matches, so the result may outlive the command list. Callers pass temporaries, as in
// all_of<cmd::ClipRect>(draw_commands(...)).
template <class T>
std::vector<T> all_of(const std::vector<Command>& commands) {
  std::vector<T> out;
  for (const auto& c : commands)
    if (const auto* v = c.get_if<T>()) out.push_back(*v);
  return out;
}

template <class T>
std::size_t count_of(const std::vector<Command>& commands) {
  return all_of<T>(commands).size();
}

// A child that remembers the canvas regions it was drawn inside.
class RegionProbe final : public Flowable {
 public:
  // The record is shared, so a clone writes to the same vector the test holds.
  explicit RegionProbe(std::shared_ptr<std::vector<canvas::Region>> seen) : seen_(std::move(seen)) {}
  FlowablePtr clone_box() const override { return std::make_unique<RegionProbe>(seen_); }
  // Takes the offered width and a fixed height of 10, which gives the 94 x 10 padding box expected
  // in the overflow test.
  Size wrap(const LayoutContext&, Pt w, Pt) const override { return Size{w, pt(10)}; }
  // Overwrites the record instead of appending, so it holds the region stack of the latest draw,
  // with the innermost region at the back.
  void draw(const LayoutContext&, Canvas& c, Pt, Pt, Pt, Pt) const override { *seen_ = c.regions(); }
  BreakProps pagination() const override { return {}; }
  std::string_view type_name() const override { return "quirevane::flowable::Spacer"; }

 private:
  std::shared_ptr<std::vector<canvas::Region>> seen_;
};

TEST(ContainerDraw, AnEmptyPlainContainerDrawsNothing) {
  EXPECT_TRUE(draw_commands(container(), 10, 10, 300, 300).empty());
  // Invisible: the box is not painted, the children are.
  std::vector<FlowablePtr> kids;
  kids.push_back(probe_box(10, "child"));
  ContainerFlowable c = container(std::move(kids));
  c.visible = false;
  // Background, border, outline and shadow are all set up to paint, so their absence from the
  // result is due to the visible flag and not to a missing width or colour.
  c.edit_box().background = kRed;
  c.edit_box().border_width = {len(2), len(2), len(2), len(2)};
  c.edit_box().outline_visible = true;
  c.edit_box().outline_width = len(2);
  BoxShadow s;
  s.offset_x = len(3);
  c = std::move(c).with_box_shadows({s});
  EXPECT_EQ(kind_names(draw_commands(c, 0, 0, 300, 300)), Strings{"DrawString"});
}

// The box's own painting (shadow, background, border, outline) is its
// decoration, bracketed by one pair of marks; its children are not, and a
// box that paints nothing has no marks.
TEST(ContainerDraw, OwnPaintingIsMarkedAsDecoration) {
  // Reduces a command list to a short string: '[' and ']' for the decoration marks, 'p' for a
  // painting command and 't' for text. Other commands, such as colour changes or path segments,
  // leave no letter, so the string shows nesting without depending on how a shape is built.
  const auto marks = [](const std::vector<Command>& commands) {
    std::string out;
    for (const Command& c : commands) {
      const auto* m = c.get_if<cmd::Meta>();
      if (m != nullptr && m->key == canvas::kDecorationKey) {
        out += m->value == canvas::kDecorationBegin ? "[" : "]";
      } else if (c.is<cmd::DrawString>()) {
        out += "t";
      } else if (c.is<cmd::DrawRect>() || c.is<cmd::Fill>() || c.is<cmd::Stroke>()) {
        out += "p";
      }
    }
    return out;
  };
  const auto make = [] {
    std::vector<FlowablePtr> kids;
    kids.push_back(probe_box(10, "child"));
    return container(std::move(kids));
  };
  EXPECT_EQ(marks(draw_commands_with_marks(make(), 0, 0, 300, 300)), "t");
  ContainerFlowable c = make();
  c.edit_box().background = kRed;
  c.edit_box().border_width = {len(2), len(2), len(2), len(2)};
  c.edit_box().border_color = {kRed, kRed, kRed, kRed};
  c.edit_box().outline_visible = true;
  c.edit_box().outline_width = len(2);
  BoxShadow s;
  s.offset_x = len(3);
  c = std::move(c).with_box_shadows({s});
  const std::string drawn = marks(draw_commands_with_marks(c, 0, 0, 300, 300));
  // Together these three checks demand the form "[p...p]t". For "[ppp]t" the size is 6 and the
  // first letter after index 0 that is not 'p' stands at 4, which is 6 - 2. A second pair of
  // marks, or text inside the pair, would stop the search earlier.
  EXPECT_EQ(drawn.front(), '[') << drawn;
  EXPECT_EQ(drawn.substr(drawn.size() - 2), "]t") << drawn;
  EXPECT_EQ(drawn.find_first_not_of('p', 1), drawn.size() - 2) << drawn;
}

TEST(ContainerDraw, RoleOpensAGroupOnlyTag) {
  std::vector<FlowablePtr> kids;
  kids.push_back(probe_box(10, "child"));
  const ContainerFlowable c = container(std::move(kids)).with_tag_role("Div");
  const auto commands = draw_commands(c, 0, 0, 300, 300);
  // A fatal check, because the lines below index the list and dereference the tag without testing
  // it.
  ASSERT_EQ(kind_names(commands), (Strings{"BeginTag", "DrawString", "EndTag"}));
  const auto& tag = *commands[0].get_if<cmd::BeginTag>();
  EXPECT_EQ(tag.role, "Div");
  // The tag groups its children in the structure and carries no marked-content id of its own.
  EXPECT_TRUE(tag.group_only);
  EXPECT_FALSE(tag.mcid);
}

TEST(ContainerDraw, TransformTurnsAboutTheOriginInTheFlippedSpace) {
  // Border box (20, 30) 100 x 50 on an 800 pt page; origin at its centre.
  ContainerFlowable c = container();
  c.edit_box().height = len(50);
  c.edit_box().background = kRed;
  // Each of the five transforms becomes one command, in list order, between a move to the origin
  // and the move back. Skew has no command of its own and is written as a matrix.
  c.edit_box().transforms = {style::Transform{style::Transform::Rotate{0.5f}},
                             style::Transform{style::Transform::Translate{Length::percent(0.1f), len(4)}},
                             style::Transform{style::Transform::Scale{2, 3}},
                             style::Transform{style::Transform::Matrix{1, 0.25f, 0.5f, 1, pt(6), pt(7)}},
                             style::Transform{style::Transform::Skew{0.0f, 0.3f}}};
  const auto commands = draw_commands(c, 20, 30, 100, 300);
  ASSERT_EQ(kind_names(commands), (Strings{"SaveState", "Translate", "Rotate", "Translate", "Scale", "ConcatMatrix",
                                           "ConcatMatrix", "Translate", "SetFillColor", "DrawRect", "RestoreState"}));
  // Centre of the border box: x = 20 + 100 / 2 = 70, y = 30 + 50 / 2 = 55 from the top, hence 800
  // - 55 = 745 from the bottom.
  EXPECT_EQ(*commands[1].get_if<cmd::Translate>(), (cmd::Translate{pt(70), pt(800 - 55)}));
  // Mirroring the y axis reverses the sense of rotation, so the angle changes sign.
  EXPECT_EQ(commands[2].get_if<cmd::Rotate>()->angle, -0.5f);
  // The percentage resolves against the border box width, 0.1 * 100 = 10. The downward 4 becomes
  // -4.
  EXPECT_EQ(*commands[3].get_if<cmd::Translate>(), (cmd::Translate{pt(10), pt(-4)}));
  // Under the y flip the two off-diagonal terms and the vertical offset change sign, while the
  // diagonal and the horizontal offset stay.
  EXPECT_EQ(*commands[5].get_if<cmd::ConcatMatrix>(), (cmd::ConcatMatrix{1, -0.25f, -0.5f, 1, pt(6), pt(-7)}));
  EXPECT_EQ(*commands[6].get_if<cmd::ConcatMatrix>(), (cmd::ConcatMatrix{1, -std::tan(0.3f), 0, 1, Pt(), Pt()}));
  // Undoes the first move, so the box can be painted below at its ordinary page position.
  EXPECT_EQ(*commands[7].get_if<cmd::Translate>(), (cmd::Translate{pt(-70), pt(-745)}));
  EXPECT_EQ(*commands[9].get_if<cmd::DrawRect>(), (cmd::DrawRect{pt(20), pt(30), pt(100), pt(50)}));

  // A non-finite skew or matrix pushes nothing of its own.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The two moves about the origin remain, since they do not depend on the transform values. A NaN
  // must not reach the command list.
  ContainerFlowable d = container();
  d.edit_box().transforms = {style::Transform{style::Transform::Skew{nan, 0.0f}},
                             style::Transform{style::Transform::Matrix{nan, 0, 0, 1, Pt(), Pt()}}};
  EXPECT_EQ(kind_names(draw_commands(d, 0, 0, 100, 100)),
            (Strings{"SaveState", "Translate", "Translate", "RestoreState"}));
}

TEST(ContainerDraw, ClipPathByShape) {
  using Shape = style::ClipPathShape;
  // Four edges and four corner curves. The circle is expected in this form too, as a rounded
  // rectangle, whereas the ellipse has four curves and no edges.
  const Strings rounded_path{"MoveTo", "LineTo", "CurveTo", "LineTo", "CurveTo",  "LineTo",
                             "CurveTo", "LineTo", "CurveTo", "ClosePath", "ClipPath"};
  const Strings ellipse{"MoveTo", "CurveTo", "CurveTo", "CurveTo", "CurveTo", "ClosePath", "ClipPath"};
  struct Case {
    const char* what;
    Shape shape;
    Strings inner;  // between SaveState and the child's DrawString
  };
  Shape::Inset inset;
  // The last member is the optional corner rounding. Without it, inset, xywh and rect come out as
  // a plain ClipRect instead of a path.
  inset.rect = {len(10), len(10), len(10), len(10), std::nullopt};
  Shape::Circle circle;
  circle.center_x = circle.center_y = Length::percent(0.5f);
  circle.radius = style::ShapeRadius::of_length(len(20));
  Shape::Ellipse oval;
  oval.center_x = oval.center_y = Length::percent(0.5f);
  oval.radius_x = style::ShapeRadius::of_length(len(20));
  oval.radius_y = style::ShapeRadius::of_length(len(10));
  Shape::Xywh xywh{len(0), len(0), len(50), len(50), std::nullopt};
  Shape::Rect rect{len(0), len(50), len(50), len(0), std::nullopt};
  Shape::Polygon triangle;
  triangle.points = {{len(0), len(0)}, {len(50), len(0)}, {len(0), len(50)}};
  triangle.evenodd = true;
  Shape::Path path;
  path.segments = {{style::ClipPathSegment::Kind::MoveTo, {}},
                   {style::ClipPathSegment::Kind::LineTo, {pt(50), pt(0)}},
                   {style::ClipPathSegment::Kind::ClosePath, {}}};
  Shape::Shape shape;
  shape.start_x = shape.start_y = len(0);
  shape.commands = {style::ShapeCommand{style::ShapeCommand::Line{len(50), len(50)}},
                    style::ShapeCommand{style::ShapeCommand::Close{}}};
  // Expected clip commands per shape. A polygon without points adds no clip at all, so the child
  // is drawn unclipped inside the saved state.
  const Case cases[] = {
      {"inset", Shape{inset}, {"ClipRect"}},
      {"circle", Shape{circle}, rounded_path},
      {"ellipse", Shape{oval}, ellipse},
      {"xywh", Shape{xywh}, {"ClipRect"}},
      {"rect", Shape{rect}, {"ClipRect"}},
      {"polygon", Shape{triangle}, {"MoveTo", "LineTo", "LineTo", "ClosePath", "ClipPath"}},
      {"polygon without points", Shape{Shape::Polygon{}}, {}},
      {"path", Shape{path}, {"MoveTo", "LineTo", "ClosePath", "ClipPath"}},
      {"shape", Shape{shape}, {"MoveTo", "LineTo", "ClosePath", "ClipPath"}},
      {"reference box", Shape{Shape::BoxOnly{}}, {"ClipRect"}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    std::vector<FlowablePtr> kids;
    kids.push_back(probe_box(100, "child"));
    // Rooted already, so the painting itself is under test.
    ContainerFlowable c = container(std::move(kids)).with_clip_path(t.shape);
    // Without this flag the clipped painting would be wrapped in a clip-root form, and the names
    // compared below would be those of the form commands.
    c.clip_root_applied = true;
    Strings expected{"SaveState"};
    expected.insert(expected.end(), t.inner.begin(), t.inner.end());
    expected.push_back("DrawString");
    expected.push_back("RestoreState");
    const auto commands = draw_commands(c, 0, 0, 100, 300);
    const Strings names = kind_names(commands);
    // The polygon's own fill rule reaches the clip.
    if (std::string(t.what) == "polygon") {
      EXPECT_TRUE(all_of<cmd::ClipPath>(commands).at(0).evenodd);
    }
    EXPECT_EQ(names, expected);
  }

  // The inset rectangle lies inside the reference box.
  ContainerFlowable c = container().with_clip_path(Shape{inset});
  c.clip_root_applied = true;
  // Left margin 5 moves the border box from x = 10 to 15 and narrows it from 105 to 100. With
  // height 60, an inset of 10 per side gives x = 25, y = 20 + 10 = 30, width 80 and height 40.
  c.edit_box().margin[3] = len(5);
  c.edit_box().height = len(60);
  const auto clips = all_of<cmd::ClipRect>(draw_commands(c, 10, 20, 105, 300));
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0], (cmd::ClipRect{pt(25), pt(30), pt(80), pt(40)}));
}

TEST(ContainerDraw, ShadowsPaintLastToFirst) {
  // The offset of 4 on both axes makes a shadow visible without blur or spread being set.
  const auto shadow = [](Color color, bool inset) {
    BoxShadow s;
    s.offset_x = s.offset_y = len(4);
    s.color = color;
    s.inset = inset;
    return s;
  };
  ContainerFlowable c = container().with_box_shadows(
      {shadow(kRed, false), shadow(kGreen, true), shadow(kBlue, false), shadow(kGrey, true)});
  c.edit_box().height = len(50);
  const auto colors = fill_colors(draw_commands(c, 0, 0, 100, 300));
  // Outer shadows first (blue, then red), then the inset ones (grey, then green).
  std::vector<Color> firsts;
  // One shadow may set its colour more than once, so the comparison uses the first appearance of
  // each colour and does not fix the number of fills per shadow.
  for (const Color& col : colors)
    if (std::find(firsts.begin(), firsts.end(), col) == firsts.end()) firsts.push_back(col);
  EXPECT_EQ(firsts, (std::vector<Color>{kBlue, kRed, kGrey, kGreen}));

  // An inset shadow with no alpha, or on an empty box, paints nothing.
  BoxShadow clear = shadow(kRed, true);
  clear.alpha = 0;
  ContainerFlowable d = container().with_box_shadows({clear});
  d.edit_box().height = len(50);
  EXPECT_TRUE(draw_commands(d, 0, 0, 100, 300).empty());
  // No height and no children leave a box of zero height, which has no inside for the shadow to
  // fall on.
  ContainerFlowable e = container().with_box_shadows({shadow(kRed, true)});
  EXPECT_TRUE(draw_commands(e, 0, 0, 100, 300).empty());
}

TEST(ContainerDraw, BackgroundColourFollowsItsClipBox) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> clips;
    double radius;
    Strings expected;
    // Empty for the rounded case, where the fill is a path and there is no rectangle to compare.
    std::optional<cmd::DrawRect> rect;
  };
  // Border box (0, 0) 100 x 60: border 5, padding 10.
  const Case cases[] = {
      {"border box", {}, 0, {"SetFillColor", "DrawRect"}, cmd::DrawRect{pt(0), pt(0), pt(100), pt(60)}},
      {"padding box", {1}, 0, {"SetFillColor", "DrawRect"}, cmd::DrawRect{pt(5), pt(5), pt(90), pt(50)}},
      {"content box", {2}, 8, {"SetFillColor", "DrawRect"}, cmd::DrawRect{pt(15), pt(15), pt(70), pt(30)}},
      {"rounded border box",
       {0},
       8,
       {"SetFillColor", "MoveTo", "LineTo", "CurveTo", "LineTo", "CurveTo", "LineTo", "CurveTo", "LineTo", "CurveTo",
        "ClosePath", "Fill"},
       std::nullopt},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    ContainerFlowable c = container();
    // Width and height are those of the content box: 70 + 2 * 10 + 2 * 5 = 100 and 30 + 2 * 10 + 2
    // * 5 = 60. The padding box starts 5 in and the content box 5 + 10 = 15 in.
    c.edit_box().width = len(70);
    c.edit_box().height = len(30);
    c.edit_box().border_width = {len(5), len(5), len(5), len(5)};
    c.edit_box().border_color = {kRed, kRed, kRed, kRed};
    c.edit_box().padding = {len(10), len(10), len(10), len(10)};
    c.edit_box().background = kGrey;
    c.edit_box().background_clips = t.clips;
    // With radius 8 the border box is filled as a path. The content box lies 15 in, further than
    // the radius reaches, so its corners are square and a plain rectangle is expected.
    for (auto& r : c.edit_box().border_radius) r = len(t.radius);
    auto commands = draw_commands(c, 0, 0, 300, 300);
    // The background comes first and the borders follow it. Cutting the list to the expected
    // length leaves the border commands out of the comparison.
    commands.resize(t.expected.size());
    EXPECT_EQ(kind_names(commands), t.expected);
    if (t.rect) {
      EXPECT_EQ(*commands[1].get_if<cmd::DrawRect>(), *t.rect);
    }
  }
}

TEST(ContainerDraw, BordersRoundedWhenUniformSquareOtherwise) {
  // The array holds the side colours in the order top, right, bottom, left, which differs from the
  // order in which the sides are painted.
  const auto make = [](std::array<Color, 4> colors, double radius) {
    ContainerFlowable c = container();
    c.edit_box().height = len(50);
    c.edit_box().border_width = {len(2), len(2), len(2), len(2)};
    c.edit_box().border_color = colors;
    for (auto& r : c.edit_box().border_radius) r = len(radius);
    return draw_commands(c, 0, 0, 100, 300);
  };
  // Uniform with radii: one stroked outline.
  const auto uniform = make({kRed, kRed, kRed, kRed}, 6);
  EXPECT_EQ(count_of<cmd::Stroke>(uniform), 1u);
  EXPECT_EQ(count_of<cmd::DrawRect>(uniform), 0u);
  // Uniform without radii, or mixed colours with radii: four square sides,
  // top, bottom, left, right.
  for (const auto& commands : {make({kRed, kRed, kRed, kRed}, 0), make({kRed, kGreen, kBlue, kGrey}, 6)}) {
    EXPECT_EQ(count_of<cmd::Stroke>(commands), 0u);
    EXPECT_EQ(count_of<cmd::DrawRect>(commands), 4u);
  }
  // Colours 0 to 3 belong to top, right, bottom and left. Painted as top, bottom, left, right they
  // give red, blue, grey, green.
  EXPECT_EQ(fill_colors(make({kRed, kGreen, kBlue, kGrey}, 6)), (std::vector<Color>{kRed, kBlue, kGrey, kGreen}));
  // A zero-width side paints nothing, whatever its style.
  ContainerFlowable c = container();
  c.edit_box().height = len(50);
  // Just the top side gets a width. The right side is dashed but stays at width zero, so a single
  // rectangle is expected.
  c.edit_box().border_width[0] = len(2);
  c.edit_box().border_style[1] = style::LineStyle::Dashed;
  EXPECT_EQ(count_of<cmd::DrawRect>(draw_commands(c, 0, 0, 100, 300)), 1u);
}

TEST(ContainerDraw, OutlineOnlyWithAWidth) {
  ContainerFlowable c = container();
  c.edit_box().height = len(50);
  c.edit_box().outline_visible = true;
  c.edit_box().outline_color = kBlue;
  // The visible flag and a colour are set, but the width is still zero, so nothing is painted.
  EXPECT_TRUE(draw_commands(c, 0, 0, 100, 300).empty());
  c.edit_box().outline_width = len(2);
  c.edit_box().outline_offset = len(3);
  const auto commands = draw_commands(c, 0, 0, 100, 300);
  EXPECT_FALSE(commands.empty());
  // Counts fill and stroke colours together, so the outline may be filled or stroked as long as it
  // sets its colour once.
  EXPECT_EQ(fill_colors(commands).size() + all_of<cmd::SetStrokeColor>(commands).size(), 1u);
}

TEST(ContainerDraw, OverflowClipAndRegionBracketTheChildren) {
  auto seen = std::make_shared<std::vector<canvas::Region>>();
  std::vector<FlowablePtr> kids;
  kids.push_back(std::make_unique<RegionProbe>(seen));
  ContainerFlowable c = container(std::move(kids));
  c.edit_box().margin = {len(1), len(1), len(1), len(1)};
  c.edit_box().border_width = {len(2), len(2), len(2), len(2)};
  c.edit_box().overflow = style::Overflow::Hidden;
  // Makes the container push its padding box as a region while its children are drawn.
  c.containing_block = true;
  Canvas canvas(pt(600), pt(800));
  // Stands for the page's own region, so the child should see two and the canvas should be back at
  // one afterwards. The container draws straight onto this canvas, as the test needs to read its
  // region stack.
  canvas.push_region(pt(0), pt(0), pt(600), pt(800));
  c.draw(LayoutContext{}, canvas, pt(10), pt(20), pt(100), pt(300));
  // Four black border sides (black is the canvas's fill already) as
  // decoration, then the clip.
  EXPECT_EQ(kind_names(canvas.commands()), (Strings{"Meta", "DrawRect", "DrawRect", "DrawRect", "DrawRect", "Meta",
                                                    "SaveState", "ClipRect", "RestoreState"}));
  // Margin 1 and border 2 put the padding box 3 in from (10, 20), at (13, 23). Its width is 100 -
  // 2 * 3 = 94 and its height is the child's 10.
  EXPECT_EQ(*canvas.commands()[7].get_if<cmd::ClipRect>(), (cmd::ClipRect{pt(13), pt(23), pt(94), pt(10)}));
  ASSERT_EQ(seen->size(), 2u);
  EXPECT_EQ(seen->back(), (canvas::Region{pt(13), pt(23), pt(94), pt(10)}));
  EXPECT_EQ(canvas.regions().size(), 1u);  // popped again

  // Rounded corners clip the padding box with the outer radius.
  for (auto& r : c.edit_box().border_radius) r = len(4);
  // The clip changes from a rectangle to a path once the corners are round.
  const auto rounded = draw_commands(c, 10, 20, 100, 300);
  EXPECT_EQ(count_of<cmd::ClipPath>(rounded), 1u);
}

TEST(ContainerDraw, ChildrenByLayer) {
  // The label identifies a child in the drawn output, and the height of 10 is what a child in the
  // flow adds to the position of those after it.
  const auto child = [](std::string label, bool absolute, std::int32_t z) {
    ProbeSpec s;
    s.label = std::move(label);
    s.absolute = absolute;
    s.z = z;
    s.height = 10;
    return probe(s);
  };
  std::vector<FlowablePtr> kids;
  kids.push_back(child("abs0-first", true, 0));
  kids.push_back(child("a", false, 0));
  kids.push_back(child("pos2", true, 2));
  kids.push_back(child("neg", true, -1));
  kids.push_back(child("pos1", true, 1));
  kids.push_back(child("abs0-second", true, 0));
  kids.push_back(child("b", false, 0));
  kids.push_back(child("pos1-later", true, 1));
  ContainerFlowable c = container(std::move(kids));
  c.edit_box().padding = {len(5), len(5), len(5), len(5)};
  const auto commands = draw_commands(c, 0, 0, 100, 300);
  // Negative z comes first, then the flow, then absolute children at z 0, then positive z in
  // rising order. Equal z keeps source order, so "pos1" precedes "pos1-later" although "pos2"
  // stands before both in the list.
  EXPECT_EQ(labels(commands),
            (Strings{"neg", "a", "b", "abs0-first", "abs0-second", "pos1", "pos1-later", "pos2"}));
  // Absolute children stand where the flow had reached.
  std::vector<Pt> ys;
  for (const auto& s : all_of<cmd::DrawString>(commands)) ys.push_back(s.y);
  // In paint order. Padding puts the flow's start at 5, "a" moves it to 15 and "b" to 25. So
  // "abs0-first", listed before "a", stands at 5, the four absolute children between "a" and "b"
  // stand at 15, and "pos1-later" after "b" at 25.
  EXPECT_EQ(ys, (std::vector<Pt>{pt(15), pt(5), pt(15), pt(5), pt(15), pt(15), pt(25), pt(15)}));
}

TEST(ContainerDraw, RelativeChildrenAreOfferedABoundedContentHeight) {
  const auto offered_height = [](std::optional<double> container_height) {
    ProbeSpec s;
    s.relative = true;
    s.height = 10;
    auto kid = std::make_unique<ProbeBox>(s, std::make_shared<std::atomic<int>>(0));
    // A plain pointer to the probe, which passes to the container. It is read while the container
    // is still alive, before the lambda returns.
    const ProbeBox* seen = kid.get();
    std::vector<FlowablePtr> kids;
    kids.push_back(std::move(kid));
    ContainerFlowable c = container(std::move(kids));
    if (container_height) c.edit_box().height = len(*container_height);
    draw_commands(c, 0, 0, 100, 300);
    return seen->last_offer.height;
  };
  // The 300 given to draw is not passed on as a content height. Without a height of its own the
  // container offers the child the 10 it measured, and a set height of 80 is offered as it is.
  EXPECT_EQ(offered_height(std::nullopt), pt(10));  // unbounded: its own height
  EXPECT_EQ(offered_height(80), pt(80));
}

}  // namespace
}  // namespace qv::layout::testing
