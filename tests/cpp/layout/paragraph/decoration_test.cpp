/*
 * Checks the canvas commands appended by text decoration drawing, by whole command lists where the
 * output is short and by bounds or single values elsewhere. The first tests call
 * draw_text_decoration_line with explicit geometry; the later ones call draw_text_decorations,
 * which takes position and thickness from a text style and, when given, a font registry. The
 * canvas tracks its current stroke state and appends nothing when a line width is set to the value
 * it already has. Expected lists therefore depend on what was drawn before, and each table case
 * starts on a fresh canvas.
 */
#include "layout/paragraph/decoration.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draw_support.h"

namespace qv::layout {
namespace {

using canvas::Canvas;
using canvas::Color;
using canvas::Command;
using canvas::Pt;
using test::pt;
namespace cmd = canvas::cmd;
namespace tds = style::text_decoration_style;

// The page size matters beyond setup: wavy lines are cut to the page's width, so the curve bounds
// below use the same 595.28.
Canvas a4() { return Canvas(pt(595.28), pt(841.89)); }

// An empty pattern means an unbroken line, which is how expected lists show both the start of a
// solid stroke and the reset after a dotted or dashed one.
Command dash(std::vector<double> pattern = {}) {
  std::vector<Pt> p;
  for (double v : pattern) p.push_back(pt(v));
  return cmd::SetDash{p, Pt()};
}
Command move(double x, double y) { return cmd::MoveTo{pt(x), pt(y)}; }
Command line(double x, double y) { return cmd::LineTo{pt(x), pt(y)}; }
Command curve(double x1, double y1, double x2, double y2, double x, double y) {
  return cmd::CurveTo{pt(x1), pt(y1), pt(x2), pt(y2), pt(x), pt(y)};
}
Command width(double w) { return cmd::SetLineWidth{pt(w)}; }
// 0 is the butt cap a canvas starts with, 1 the round cap used for dots.
Command cap(std::uint8_t c) { return cmd::SetLineCap{c}; }
const Command kStroke = cmd::Stroke{};

// A double line is two strokes around y: at thickness 1 they lie 2 pt to either side (18 and 22),
// while at 0.25 twice the thickness would be only 0.5, so the distance is held at 1 pt (19 and
// 21).
TEST(DecorationLine, EachStyleAppendsItsCommands) {
  struct Case {
    const char* name;
    std::uint8_t style;
    // Passed as it stands, without the 0.5 pt minimum that draw_text_decorations applies to its
    // default, so 0.25 and 0.4 reach the canvas and -1 becomes 0.
    double thickness;
    // For a wavy line this need not be a multiple of the 3 pt half-wave. With 10 pt from x 10,
    // three half-waves reach 19 and the last is cut at 20, its control points held between 19 and
    // 20 so that the curve does not overshoot the end.
    double w;
    // Dots come from dashes of 0.01 pt with round caps, spaced at twice the thickness. Dash and
    // cap are put back after the stroke, so they do not leak into what is drawn next.
    std::vector<Command> expected;
  };
  // Lines from x 10 at y 20; the canvas starts at line width 1, butt cap.
  const std::vector<Case> cases = {
      {"solid at the current width", tds::kSolid, 1, 30, {dash(), move(10, 20), line(40, 20), kStroke}},
      {"solid sets a new width", tds::kSolid, 2, 30, {dash(), width(2), move(10, 20), line(40, 20), kStroke}},
      {"negative thickness strokes at 0", tds::kSolid, -1, 30,
       {dash(), width(0), move(10, 20), line(40, 20), kStroke}},
      {"double keeps a 1 pt gap minimum", tds::kDouble, 0.25, 30,
       {dash(), width(0.25), move(10, 19), line(40, 19), kStroke, dash(), move(10, 21), line(40, 21), kStroke}},
      {"double gap of 2 t", tds::kDouble, 1, 30,
       {dash(), move(10, 18), line(40, 18), kStroke, dash(), move(10, 22), line(40, 22), kStroke}},
      {"dotted", tds::kDotted, 1, 30,
       {cap(1), dash({0.01, 2}), move(10, 20), line(40, 20), kStroke, dash(), cap(0)}},
      {"thin dotted", tds::kDotted, 0.5, 30,
       {cap(1), dash({0.01, 1}), width(0.5), move(10, 20), line(40, 20), kStroke, dash(), cap(0)}},
      {"dashed", tds::kDashed, 1, 30, {dash({3, 2}), move(10, 20), line(40, 20), kStroke, dash()}},
      {"wavy: three half-waves and a cut one", tds::kWavy, 1, 10,
       {dash(), move(10, 20), curve(11.5, 18.75, 11.5, 18.75, 13, 20), curve(14.5, 21.25, 14.5, 21.25, 16, 20),
        curve(17.5, 18.75, 17.5, 18.75, 19, 20), curve(20, 21.25, 19, 21.25, 20, 20), kStroke}},
      {"wavy minimum amplitude and wavelength", tds::kWavy, 0.4, 4,
       {dash(), width(0.4), move(10, 20), curve(11.5, 19, 11.5, 19, 13, 20), curve(14, 21, 13, 21, 14, 20),
        kStroke}},
      {"wavy of width 0 draws nothing", tds::kWavy, 1, 0, {}},
  };
  // Commands are compared in order, so a redundant width or a missing reset fails as much as wrong
  // geometry does.
  for (const Case& c : cases) {
    Canvas canvas = a4();
    draw_text_decoration_line(canvas, c.style, pt(10), pt(20), pt(c.w), pt(c.thickness));
    EXPECT_EQ(canvas.commands(), c.expected) << c.name;
  }
}

TEST(DecorationLine, RoundCapOnlyWhileDotting) {
  Canvas canvas = a4();
  draw_text_decoration_line(canvas, tds::kDotted, pt(0), pt(10), pt(50), pt(1));
  draw_text_decoration_line(canvas, tds::kDotted, pt(0), pt(20), pt(50), pt(1));
  // The second line must set the round cap again because the first one put the butt cap back,
  // which gives the sequence 1, 0, 1, 0.
  const auto caps = test::only<cmd::SetLineCap>(canvas.commands());
  ASSERT_EQ(caps.size(), 4u);
  EXPECT_EQ(caps[0].cap, 1);
  EXPECT_EQ(caps[1].cap, 0);
  EXPECT_EQ(caps[2].cap, 1);
  EXPECT_EQ(caps[3].cap, 0);
  EXPECT_EQ(canvas.state().line_cap, 0);
}

// A no-wrap line at a large size with a thin decoration would otherwise
// produce one curve per half-wave along its whole width.
TEST(DecorationLine, WavyLineStaysBoundedByThePage) {
  Canvas wide = a4();
  draw_text_decoration_line(wide, tds::kWavy, pt(0), pt(50), pt(1'000'000), pt(0.1));
  // Without a bound, 1,000,000 pt at 3 pt per half-wave would need about 333,334 curves. The limit
  // allows the page and 6 pt on either side, 607.28 / 3 = 202.4, plus two for the ends, so at most
  // 204.
  const std::size_t curves = test::count_of<cmd::CurveTo>(wide.commands());
  EXPECT_LE(curves, (595.28 + 2 * 6) / 3 + 2);

  // What shows on the page is unchanged: the same commands as a line that
  // ends just past the page.
  Canvas page = a4();
  draw_text_decoration_line(page, tds::kWavy, pt(0), pt(50), pt(600), pt(0.1));
  const auto& a = wide.commands();
  const auto& b = page.commands();
  ASSERT_GE(a.size(), b.size() - 2);
  // The last two commands of the shorter line, its final curve and the stroke, are left out
  // because the two lines end at different places.
  for (std::size_t i = 0; i + 2 < b.size(); ++i) EXPECT_EQ(a[i], b[i]) << i;

  // A line starting far left of the page skips whole waves: the first wave
  // drawn starts near the page, in phase with the line's start, bulging up.
  Canvas left = a4();
  draw_text_decoration_line(left, tds::kWavy, pt(-100'000), pt(50), pt(100'600), pt(0.1));
  const auto moves = test::only<cmd::MoveTo>(left.commands());
  const auto lcurves = test::only<cmd::CurveTo>(left.commands());
  ASSERT_EQ(moves.size(), 1u);
  ASSERT_FALSE(lcurves.empty());
  EXPECT_LE(lcurves.size(), (595.28 + 4 * 6) / 3 + 2);
  // The start may lie one to three waves of 6 pt left of the page edge, so the cut never shows.
  EXPECT_GE(moves[0].x, pt(-18));
  EXPECT_LE(moves[0].x, pt(-6));
  // In thousandths of a point: the distance skipped must be whole 6 pt waves. A start at -16, for
  // example, is 99,984 pt from the line's start, or 16,664 waves.
  EXPECT_EQ((moves[0].x.to_milli() + 100'000'000) % 6000, 0);
  // y grows downwards, so 49 bulges up from 50. Skipping an odd number of half-waves would give 51
  // here.
  EXPECT_EQ(lcurves[0].y1, pt(49));
  EXPECT_EQ(lcurves.back().x, pt(600));  // the line's own end, inside the margin
}

style::TextStyle decorated(double font_size, bool under, bool over = false, bool through = false) {
  style::TextStyle s;
  s.font_size = pt(font_size);
  s.text_decoration = style::TextDecorationLine::lines(under, over, through);
  return s;
}

// The y of each line's MoveTo and the widths set, in drawing order.
std::vector<Pt> line_ys(const Canvas& canvas) {
  // A solid line has one MoveTo, so this yields one y per decoration; a double line would add two.
  std::vector<Pt> out;
  for (const auto& m : test::only<cmd::MoveTo>(canvas.commands())) out.push_back(m.y);
  return out;
}

TEST(TextDecorations, NothingWithoutWidthOrLines) {
  // With no width to cover, not even the save and restore pair may be appended.
  for (double w : {0.0, -5.0}) {
    Canvas canvas = a4();
    draw_text_decorations(canvas, decorated(12, true, true, true), nullptr, pt(0), pt(0), pt(w));
    EXPECT_TRUE(canvas.commands().empty()) << w;
  }
  Canvas canvas = a4();
  draw_text_decorations(canvas, decorated(12, false), nullptr, pt(0), pt(0), pt(100));
  EXPECT_TRUE(canvas.commands().empty());
}

TEST(TextDecorations, UnderlineWithoutRegistry) {
  style::TextStyle s = decorated(12, true);
  s.text_decoration_color = Color{1, 0, 0};
  Canvas canvas = a4();
  draw_text_decorations(canvas, s, nullptr, pt(5), pt(100), pt(50));
  // At 12 pt the default thickness is 5% of the size, 0.6, and the underline lies 1.1 sizes below
  // the line top: 100 + 13.2 = 113.2.
  const std::vector<Command> expected = {cmd::SaveState{}, cmd::SetStrokeColor{Color{1, 0, 0}},
                                         dash(),           width(0.6),
                                         move(5, 113.2),   line(55, 113.2),
                                         kStroke,          cmd::RestoreState{}};
  EXPECT_EQ(canvas.commands(), expected);
}

// Without font metrics the lines sit at 0.1, 0.7 and 1.1 font sizes below the line top, in that
// drawing order.
TEST(TextDecorations, DefaultGeometry) {
  struct Case {
    double font_size;
    bool under, over, through;
    std::vector<double> ys;  // from the line top
    double thickness;
  };
  const std::vector<Case> cases = {
      {8, true, false, false, {8.8}, 0.5},            // 0.4 pt raised to the minimum
      {10, true, true, true, {1, 7, 11}, 0.5},        // overline, line-through, underline
      {20, false, true, false, {2}, 1},
  };
  for (const Case& c : cases) {
    Canvas canvas = a4();
    draw_text_decorations(canvas, decorated(c.font_size, c.under, c.over, c.through), nullptr, pt(0), pt(40),
                          pt(30));
    std::vector<Pt> expected;
    for (double y : c.ys) expected.push_back(pt(40 + y));
    EXPECT_EQ(line_ys(canvas), expected) << c.font_size;
    // The canvas starts at 1 pt: only another width is set.
    std::vector<Pt> widths;
    for (const auto& w : test::only<cmd::SetLineWidth>(canvas.commands())) widths.push_back(w.width);
    // All lines of a case share one thickness, so at most one width command appears however many
    // lines are drawn.
    EXPECT_EQ(widths, c.thickness == 1 ? std::vector<Pt>{} : std::vector<Pt>{pt(c.thickness)}) << c.font_size;
  }
}

// Font values are thousandths of the font size: at 20 pt, underline position -100 gives 2 pt below
// the baseline and cap height 700 puts the overline 14 pt above it. Each line can have its own
// thickness, so a width command appears at every change: 1.25, 1, 1.25 at 25 pt.
TEST(TextDecorations, FontMetricsPlaceTheLines) {
  ASSERT_TRUE(test::DecoFonts::get().ok()) << "fixture fonts could not be generated";
  const auto registry = test::DecoFonts::get().registry();
  struct Case {
    const char* font;
    double font_size;
    std::uint8_t placement;
    std::vector<double> ys;  // overline, line-through, underline from the baseline
    std::vector<double> widths;
  };
  using Pos = style::TextUnderlinePosition;
  const std::vector<Case> cases = {
      // Underline −100/50, strikeout 300/40, cap height 700.
      {"Qv Deco", 20, Pos::kAuto, {-14, -6, 2}, {0.8, 1}},  // the overline keeps the width of 1 pt
      // Thicknesses of 0 keep the default; cap height 0 falls back to the ascender.
      {"Qv Deco Flat", 10, Pos::kAuto, {-8, -3, 1}, {0.5}},
      // Under ignores the font's underline position.
      {"Qv Deco", 25, Pos::kUnder, {-17.5, -7.5, 7}, {1.25, 1, 1.25}},
      // A font the registry lacks keeps the defaults.
      {"Missing Face", 10, Pos::kAuto, {-9, -3, 1}, {0.5}},
  };
  for (const Case& c : cases) {
    style::TextStyle s = decorated(c.font_size, true, true, true);
    s.font_name = style::make_shared_string(c.font);
    s.text_underline_position.placement = c.placement;
    Canvas canvas = a4();
    draw_text_decorations(canvas, s, registry.get(), pt(0), pt(100), pt(30));
    std::vector<Pt> expected;
    // The baseline is one font size below the line top: at 20 pt an overline at -14 lands on 100 +
    // 20 - 14 = 106.
    for (double y : c.ys) expected.push_back(pt(100 + c.font_size + y));
    EXPECT_EQ(line_ys(canvas), expected) << c.font << " " << c.font_size;
    std::vector<Pt> widths;
    for (const auto& w : test::only<cmd::SetLineWidth>(canvas.commands())) widths.push_back(w.width);
    std::vector<Pt> expected_widths;
    for (double w : c.widths) expected_widths.push_back(pt(w));
    EXPECT_EQ(widths, expected_widths) << c.font << " " << c.font_size;
  }
}

// Percentages and em refer to the 12 pt font size. 2% gives 0.24, raised to 0.5, whereas a
// negative length ends at 0 and not at that minimum; the calc case gives 1 + 0.05 × 12 = 1.6.
// Offsets add to the default 13.2, so 0.5em moves the underline to 19.2.
TEST(TextDecorations, ThicknessAndOffsetLengths) {
  using style::Length;
  struct Case {
    const char* name;
    style::DecorationThickness thickness;
    style::UnderlineOffset offset;
    double expected_thickness;
    double underline_y;  // from the line top at 12 pt
  };
  const auto th = [](Length l) { return style::DecorationThickness::of_length(l); };
  const auto off = [](Length l) { return style::UnderlineOffset::of_length(l); };
  const auto autoth = style::DecorationThickness::of(style::DecorationThickness::kAuto);
  const auto autooff = style::UnderlineOffset::of(style::UnderlineOffset::kAuto);
  const std::vector<Case> cases = {
      {"default", autoth, autooff, 0.6, 13.2},
      {"from-font keeps the default", style::DecorationThickness::of(style::DecorationThickness::kFromFont),
       autooff, 0.6, 13.2},
      {"2% raised to 0.5", th(Length::percent(0.02f)), autooff, 0.5, 13.2},
      {"10%", th(Length::percent(0.1f)), autooff, 1.2, 13.2},
      {"negative length", th(Length::points(pt(-1))), autooff, 0, 13.2},
      {"0.1em", th(Length::em(0.1f)), autooff, 1.2, 13.2},
      {"0.25rem of 8 pt", th(Length::rem(0.25f)), autooff, 2, 13.2},
      {"calc 1pt + 0.05em", th(Length::calc({pt(1), 0, 0.05f, 0})), autooff, 1.6, 13.2},
      {"offset -2pt", autoth, off(Length::points(pt(-2))), 0.6, 11.2},
      {"offset 0.5em", autoth, off(Length::em(0.5f)), 0.6, 19.2},
      {"offset 10%", autoth, off(Length::percent(0.1f)), 0.6, 14.4},
  };
  for (const Case& c : cases) {
    style::TextStyle s = decorated(12, true, true, true);
    // Differs from the font size so that rem and em cannot be confused: 0.25rem is 2 pt here,
    // 0.25em would be 3.
    s.root_font_size = pt(8);
    s.text_decoration_thickness = c.thickness;
    s.text_underline_offset = c.offset;
    Canvas canvas = a4();
    draw_text_decorations(canvas, s, nullptr, pt(0), pt(0), pt(30));
    const std::vector<Pt> ys = line_ys(canvas);
    ASSERT_EQ(ys.size(), 3u) << c.name;
    EXPECT_EQ(ys[0], pt(1.2)) << c.name;  // the overline never moves
    EXPECT_EQ(ys[1], pt(8.4)) << c.name;  // nor the line-through
    EXPECT_EQ(ys[2], pt(c.underline_y)) << c.name;
    const auto widths = test::only<cmd::SetLineWidth>(canvas.commands());
    const Pt expected = pt(c.expected_thickness);
    if (expected == pt(1)) {
      EXPECT_TRUE(widths.empty()) << c.name;
    } else {
      // The thickness applies to all three lines, so it is set once and then kept.
      ASSERT_EQ(widths.size(), 1u) << c.name;
      EXPECT_EQ(widths[0].width, expected) << c.name;
    }
  }
}

TEST(TextDecorations, StrokeStateIsRestored) {
  style::TextStyle s = decorated(12, true);
  s.text_decoration_color = Color{1, 0, 0};
  s.text_decoration_style = tds::kDotted;
  Canvas canvas = a4();
  canvas.set_stroke_color(Color{0, 0, 1});
  canvas.set_line_width(pt(3));
  const std::size_t before = canvas.commands().size();
  draw_text_decorations(canvas, s, nullptr, pt(0), pt(0), pt(30));
  EXPECT_EQ(canvas.commands().back(), Command(cmd::RestoreState{}));
  EXPECT_EQ(canvas.state().stroke_color, (Color{0, 0, 1}));
  EXPECT_EQ(canvas.state().line_width, pt(3));
  const std::size_t after = canvas.commands().size();
  // Setting the same values again must append nothing. If the restore had left the canvas tracking
  // the decoration's red or its thinner width, these calls would add commands.
  canvas.set_stroke_color(Color{0, 0, 1});
  canvas.set_line_width(pt(3));
  EXPECT_EQ(canvas.commands().size(), after);
  // Guards against passing merely because nothing was drawn.
  EXPECT_GT(after, before);
}

}  // namespace
}  // namespace qv::layout
