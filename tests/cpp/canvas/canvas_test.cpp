/*
 * Drives a Canvas through its public calls and compares the recorded command list with debug text
 * written out in full. The tests rest on a few shared rules: a setter appends a command just when
 * it changes the tracked state, a page change resets that state, and scoped guards bracket what is
 * painted inside them. A document comes from consuming the canvas with finish or into_document,
 * which treat work after the last shown page differently. Many expectations are whole strings, so
 * a change in the debug format breaks them as surely as a change in the commands.
 */
#include "canvas/canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "canvas/debug_text.h"
#include "canvas/decoration.h"

namespace qv::canvas {
namespace {

// Takes thousandths of a Pt: milli(12001) reads as Pt(12.001) in the debug text.
Pt milli(std::int64_t m) { return Pt::from_milli(m); }

Canvas a4() {
  const Size s = Size::from_mm(210.0f, 297.0f);
  return Canvas(s.width, s.height);
}

// Joins the debug text of the commands with a comma and a space. One string then pins the kind,
// the order and the number of commands, and an empty list gives an empty string.
std::string texts(const std::vector<Command>& commands) {
  std::string out;
  for (const Command& c : commands) {
    if (!out.empty()) out += ", ";
    append_debug_text(out, c);
  }
  return out;
}

const Color kRed{1.0f, 0.0f, 0.0f};

// Each value passed here equals the one a new canvas starts with, so nothing is recorded. If an
// initial value changes, this test and the expectations that build on it change too.
TEST(CanvasState, InitialValuesAppendNothing) {
  Canvas c = a4();
  c.set_font_name("Helvetica");
  c.set_font_size(milli(12000));
  c.set_line_width(milli(1000));
  c.set_fill_color(Color{0.0f, 0.0f, 0.0f});
  // Negative zero equals zero as a float although its bits differ, so the colours must be compared
  // as numbers, not as bytes.
  c.set_stroke_color(Color{-0.0f, 0.0f, 0.0f});
  c.set_blend_mode(BlendMode::Normal);
  c.set_line_cap(0);
  c.set_line_join(0);
  EXPECT_TRUE(c.commands().empty());
}

// Each case has a setter call that leaves the initial value and one that returns to it. Each is
// made twice: the first appends a command and the repeat must not, which gives one command after
// the first pair and two after the second.
TEST(CanvasState, EachSetterAppendsOnlyOnChange) {
  struct Case {
    const char* name;
    std::function<void(Canvas&)> set_a;
    std::function<void(Canvas&)> set_b;
    const char* text_a;
  };
  const Case cases[] = {
      {"fill", [](Canvas& c) { c.set_fill_color(kRed); },
       [](Canvas& c) { c.set_fill_color(Color{}); },
       "SetFillColor(Color { r: 1.0, g: 0.0, b: 0.0 })"},
      {"stroke", [](Canvas& c) { c.set_stroke_color(kRed); },
       [](Canvas& c) { c.set_stroke_color(Color{}); },
       "SetStrokeColor(Color { r: 1.0, g: 0.0, b: 0.0 })"},
      // Compared by bytes: a different case is a different name.
      {"font name", [](Canvas& c) { c.set_font_name("helvetica"); },
       [](Canvas& c) { c.set_font_name("Helvetica"); }, R"(SetFontName("helvetica"))"},
      {"font size", [](Canvas& c) { c.set_font_size(milli(12001)); },
       [](Canvas& c) { c.set_font_size(milli(12000)); }, "SetFontSize(Pt(12.001))"},
      {"line width", [](Canvas& c) { c.set_line_width(milli(500)); },
       [](Canvas& c) { c.set_line_width(milli(1000)); }, "SetLineWidth(Pt(0.5))"},
      {"blend", [](Canvas& c) { c.set_blend_mode(BlendMode::Multiply); },
       [](Canvas& c) { c.set_blend_mode(BlendMode::Normal); }, "SetBlendMode { mode: Multiply }"},
      {"cap", [](Canvas& c) { c.set_line_cap(1); }, [](Canvas& c) { c.set_line_cap(0); },
       "SetLineCap(1)"},
      {"join", [](Canvas& c) { c.set_line_join(2); }, [](Canvas& c) { c.set_line_join(0); },
       "SetLineJoin(2)"},
  };
  for (const Case& k : cases) {
    Canvas c = a4();
    k.set_a(c);
    k.set_a(c);
    ASSERT_EQ(c.commands().size(), 1u) << k.name;
    EXPECT_EQ(debug_text(c.commands()[0]), k.text_a) << k.name;
    // Back to the initial value is a change too.
    k.set_b(c);
    k.set_b(c);
    EXPECT_EQ(c.commands().size(), 2u) << k.name;
  }
}

TEST(CanvasState, NanColourAlwaysAppends) {
  Canvas c = a4();
  // NaN is unequal to itself, so the tracked colour never matches the new one and all four calls
  // append. The repeat is harmless, while skipping it would need a special comparison.
  const Color nan{std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f};
  c.set_fill_color(nan);
  c.set_fill_color(nan);
  c.set_stroke_color(nan);
  c.set_stroke_color(nan);
  EXPECT_EQ(c.commands().size(), 4u);
}

TEST(CanvasState, RestoreBringsBackTheSavedState) {
  Canvas c = a4();
  c.save_state();
  c.set_fill_color(kRed);
  c.set_font_name("DejaVu Sans");
  c.restore_state();
  // The restore brought back black and Helvetica: red is a change again.
  c.set_fill_color(kRed);
  // Appends nothing, since the restore already brought Helvetica back. The expected text therefore
  // ends with the second red and has no second font command.
  c.set_font_name("Helvetica");
  EXPECT_EQ(texts(c.commands()),
            "SaveState, SetFillColor(Color { r: 1.0, g: 0.0, b: 0.0 }), "
            "SetFontName(\"DejaVu Sans\"), RestoreState, "
            "SetFillColor(Color { r: 1.0, g: 0.0, b: 0.0 })");
}

TEST(CanvasState, NestedSavesRestoreInOrder) {
  Canvas c = a4();
  c.set_line_width(milli(2000));
  c.save_state();
  c.set_line_width(milli(3000));
  c.save_state();
  c.set_line_width(milli(4000));
  c.restore_state();
  // Each restore goes back to the value at its own save: 3 pt for the inner one, then 2 pt for the
  // outer one.
  EXPECT_EQ(c.state().line_width, milli(3000));
  c.restore_state();
  EXPECT_EQ(c.state().line_width, milli(2000));
}

TEST(CanvasState, RestoreOnEmptyStackDoesNothing) {
  Canvas c = a4();
  c.set_fill_color(kRed);
  // No save is open, so no RestoreState may be recorded: the state stays red and the list keeps
  // its single command.
  c.restore_state();
  EXPECT_EQ(c.commands().size(), 1u);
  EXPECT_EQ(c.state().fill_color, kRed);
  // A later pair still works normally.
  c.save_state();
  c.set_fill_color(Color{});
  c.restore_state();
  EXPECT_EQ(c.state().fill_color, kRed);
  EXPECT_EQ(texts(c.commands()),
            "SetFillColor(Color { r: 1.0, g: 0.0, b: 0.0 }), SaveState, "
            "SetFillColor(Color { r: 0.0, g: 0.0, b: 0.0 }), RestoreState");
}

TEST(CanvasState, ScopedSaveRestoresAtScopeEnd) {
  Canvas c = a4();
  {
    ScopedSave guard(c);
    c.set_font_size(milli(20000));
  }
  // The guard has left its scope, so both the tracked state and the command list must show the
  // restore.
  EXPECT_EQ(c.state().font_size, milli(12000));
  EXPECT_EQ(texts(c.commands()), "SaveState, SetFontSize(Pt(20.0)), RestoreState");
}

TEST(CanvasPages, ShowPageResetsStateAndDropsOpenSaves) {
  Canvas c = a4();
  c.save_state();
  c.set_fill_color(kRed);
  c.save_state();
  c.set_font_size(milli(9000));
  c.show_page();
  EXPECT_TRUE(c.commands().empty());
  EXPECT_EQ(c.page_count(), 1u);
  // Initial state, empty save stack.
  c.restore_state();
  // 12 pt is the initial size again, so this records nothing. The restore before it found no open
  // save although two were open when the page was shown.
  c.set_font_size(milli(12000));
  EXPECT_TRUE(c.commands().empty());
  c.set_fill_color(kRed);
  c.set_font_size(milli(9000));
  // The commands since the last show_page become the second page. finish needs an rvalue, hence
  // the move, and the canvas is not used afterwards.
  const Document d = std::move(c).finish();
  ASSERT_EQ(d.pages.size(), 2u);
  // No RestoreState was added for the saves left open.
  EXPECT_EQ(texts(d.pages[0].commands),
            "SaveState, SetFillColor(Color { r: 1.0, g: 0.0, b: 0.0 }), SaveState, "
            "SetFontSize(Pt(9.0))");
  EXPECT_EQ(texts(d.pages[1].commands),
            "SetFillColor(Color { r: 1.0, g: 0.0, b: 0.0 }), SetFontSize(Pt(9.0))");
}

// Pages of many commands (kept untrimmed, the next one sized from them)
// and of few: each page holds exactly what was drawn on it, in order.
TEST(CanvasPages, LargeAndSmallPagesKeepExactlyTheirCommands) {
  // The counts put long pages next to short and empty ones, since the size of one page's list
  // influences the next: 9000 commands are followed by 3, and an empty page by 5000.
  const std::vector<std::size_t> counts = {6000, 9000, 3, 0, 5000, 1};
  Canvas c = a4();
  for (std::size_t page = 0; page < counts.size(); ++page) {
    for (std::size_t i = 0; i < counts[page]; ++i) {
      // The page index goes into x and the command index into y, so a command that is lost,
      // doubled or moved to another page shows up in the comparison below.
      c.draw_rect(milli(static_cast<std::int64_t>(page)), milli(static_cast<std::int64_t>(i)), milli(1), milli(1));
    }
    c.show_page();
  }
  const Document d = std::move(c).finish();
  ASSERT_EQ(d.pages.size(), counts.size());
  // The capacity may reach twice the count, or 4096 if that is more: the page of 6000 commands may
  // hold room for 12000, the page of 3 for 4096.
  for (std::size_t page = 0; page < counts.size(); ++page) {
    ASSERT_EQ(d.pages[page].commands.size(), counts[page]) << page;
    // A short page after a long one keeps no room reserved for the long one.
    EXPECT_LE(d.pages[page].commands.capacity(), std::max<std::size_t>(2 * counts[page], 4096)) << page;
    for (std::size_t i = 0; i < counts[page]; ++i) {
      const auto* r = d.pages[page].commands[i].get_if<cmd::DrawRect>();
      ASSERT_NE(r, nullptr);
      ASSERT_EQ(r->x, milli(static_cast<std::int64_t>(page)));
      ASSERT_EQ(r->y, milli(static_cast<std::int64_t>(i)));
    }
  }
}

// Three cases mark out when finish adds a page: an untouched canvas still yields one empty page, a
// canvas whose last page was shown gets no extra one, and commands after the last show_page form a
// page of their own.
TEST(CanvasPages, FinishClosesPendingWorkAndNeverAddsAStrayPage) {
  {
    Canvas c = a4();
    const Document d = std::move(c).finish();
    EXPECT_EQ(debug_text(d),
              "Document { page_size: Size { width: Pt(595.276), height: Pt(841.89) }, pages: "
              "[Page { commands: [] }] }");
  }
  {
    Canvas c = a4();
    c.draw_rect(milli(0), milli(0), milli(1000), milli(1000));
    c.show_page();
    EXPECT_EQ(std::move(c).finish().pages.size(), 1u);
  }
  {
    Canvas c = a4();
    c.show_page();
    c.show_page();
    // A single command is enough to make a third page, even an end tag without a begin. The empty
    // page before it is kept, because show_page was called for it.
    c.end_tag();
    const Document d = std::move(c).finish();
    ASSERT_EQ(d.pages.size(), 3u);
    EXPECT_TRUE(d.pages[1].commands.empty());
    EXPECT_EQ(texts(d.pages[2].commands), "EndTag");
  }
}

TEST(CanvasPages, IntoDocumentKeepsOnlyShownPages) {
  {
    Canvas c = a4();
    c.draw_rect(milli(0), milli(0), milli(1000), milli(1000));
    // Unlike finish, into_document drops the pending rectangle and adds no empty page in its
    // place, so the document has a page size but no pages.
    const Document d = std::move(c).into_document();
    EXPECT_TRUE(d.pages.empty());
    EXPECT_EQ(d.page_size, Size::from_mm(210.0f, 297.0f));
  }
  {
    Canvas c = a4();
    c.translate(milli(1000), milli(2000));
    c.show_page();
    c.draw_rect(milli(0), milli(0), milli(1000), milli(1000));
    const Document d = std::move(c).into_document();
    ASSERT_EQ(d.pages.size(), 1u);
    EXPECT_EQ(texts(d.pages[0].commands), "Translate(Pt(1.0), Pt(2.0))");
  }
}

// Marked-content ids count up from 0 on each page. On the first page P gets 0, the Table is a
// group and gets none, TH gets 1 and the second P gets 2. The H1 on the next page starts at 0
// again.
TEST(CanvasTags, McidsCountPerPageAndSkipGroups) {
  Canvas c = a4();
  c.begin_tag("P");
  c.end_tag();
  // The last argument marks the tag as a group. It then carries no id and uses up no number, so
  // the TH inside it follows directly on the first P.
  c.begin_tag("Table", std::nullopt, std::nullopt, 4u, std::nullopt, true);
  c.begin_tag("TH", "Name", "Column", 4u, std::uint16_t{1});
  c.end_tag();
  c.end_tag();
  c.begin_tag("P");
  c.show_page();
  c.begin_tag("H1");
  const Document d = std::move(c).finish();
  ASSERT_EQ(d.pages.size(), 2u);
  std::vector<std::optional<std::uint32_t>> mcids;
  for (const Page& p : d.pages) {
    for (const Command& command : p.commands) {
      if (const auto* tag = command.get_if<cmd::BeginTag>()) mcids.push_back(tag->mcid);
    }
  }
  const std::vector<std::optional<std::uint32_t>> expected = {0u, std::nullopt, 1u, 2u, 0u};
  EXPECT_EQ(mcids, expected);
  // Commands 2 and 3 are the Table and the TH, since the first P and its end tag take 0 and 1. The
  // text shows that absent options are recorded as None and not as empty strings.
  EXPECT_EQ(debug_text(d.pages[0].commands[2]),
            "BeginTag { role: \"Table\", mcid: None, alt: None, scope: None, table_id: Some(4), "
            "col_index: None, group_only: true }");
  EXPECT_EQ(debug_text(d.pages[0].commands[3]),
            "BeginTag { role: \"TH\", mcid: Some(1), alt: Some(\"Name\"), scope: "
            "Some(\"Column\"), table_id: Some(4), col_index: Some(1), group_only: false }");
}

// Decoration marks bracket what was painted; a pair around nothing leaves
// nothing, nested pairs included.
TEST(CanvasMeta, DecorationMarksBracketOnlyWhatIsPainted) {
  Canvas c = a4();
  { const ScopedDecoration empty(c); }
  {
    const ScopedDecoration outer(c);
    c.draw_rect(milli(0), milli(0), milli(1000), milli(1000));
    {
      const ScopedDecoration inner(c);
      // Destroyed before the inner guard, so its pair is gone by the time the inner one ends. The
      // inner guard then also surrounds nothing and must vanish as well.
      const ScopedDecoration nothing(c);
    }
  }
  c.meta_str(kDecorationKey, kDecorationEnd);  // unpaired: kept for the writer to ignore
  const std::string rect = "DrawRect { x: Pt(0.0), y: Pt(0.0), width: Pt(1.0), height: Pt(1.0) }";
  const std::string begin = R"(Meta { key: "__qv_decoration", value: "begin" })";
  const std::string end = R"(Meta { key: "__qv_decoration", value: "end" })";
  // Of the two end marks, the first closes the outer guard and the second is the unpaired one. The
  // first guard of the test leaves no trace.
  EXPECT_EQ(texts(c.commands()), begin + ", " + rect + ", " + end + ", " + end);
}

TEST(CanvasMeta, MarkersAndBoundingBoxes) {
  Canvas c = a4();
  c.meta("__qv_pagination_event", "{\"kind\":\"split\"}");
  c.meta_str("__qv_diag_scope_begin", "p#intro");
  c.meta_bbox(milli(72000), milli(700500), milli(451276), milli(14000));
  // The bounding box is written in whole thousandths: 0.0004 pt is 0.4 of a thousandth and rounds
  // to 0, while negative values keep their sign.
  c.meta_bbox(milli(0), milli(-12500), Pt::from_f32(0.0004f), milli(-1));
  EXPECT_EQ(texts(c.commands()),
            R"(Meta { key: "__qv_pagination_event", value: "{\"kind\":\"split\"}" }, )"
            R"(Meta { key: "__qv_diag_scope_begin", value: "p#intro" }, )"
            R"(Meta { key: "__qv_bbox", value: "72000,700500,451276,14000" }, )"
            R"(Meta { key: "__qv_bbox", value: "0,-12500,0,-1" })");
  // The text of a grid value and the bbox agree with from_f32 rounding.
  c.meta_bbox(Pt::from_f32(72.0f), Pt::from_f32(700.5f), Pt::from_f32(451.276f),
              Pt::from_f32(14.0f));
  // 451.276 has no exact float, so the value must be rounded to the nearest thousandth and not cut
  // off to give the same text as the box made from grid values.
  EXPECT_EQ(c.commands().back().get_if<cmd::Meta>()->value, "72000,700500,451276,14000");
}

TEST(CanvasAppenders, PlainCommandsAndRegions) {
  Canvas c = a4();
  c.clip_rect(milli(1000), milli(2000), milli(3000), milli(4000));
  c.clip_path(true);
  // The form carries its own command list, which shows up nested inside the definition and not
  // among the canvas commands.
  c.define_isolated_form("Fm1", milli(10000), milli(10000), {cmd::Fill{}});
  c.append(cmd::DrawForm{milli(0), milli(0), milli(10000), milli(10000), "Fm1"});
  c.push_region(milli(1), milli(2), milli(3), milli(4));
  // The expected text has no trace of push_region: regions are kept in a separate list that is
  // read through regions().
  EXPECT_EQ(texts(c.commands()),
            "ClipRect { x: Pt(1.0), y: Pt(2.0), width: Pt(3.0), height: Pt(4.0) }, "
            "ClipPath { evenodd: true }, "
            "DefineIsolatedForm { resource_id: \"Fm1\", width: Pt(10.0), height: Pt(10.0), "
            "commands: [Fill] }, "
            "DrawForm { x: Pt(0.0), y: Pt(0.0), width: Pt(10.0), height: Pt(10.0), resource_id: "
            "\"Fm1\" }");
  const std::vector<Region> regions = {Region{milli(1), milli(2), milli(3), milli(4)}};
  EXPECT_EQ(c.regions(), regions);
  // Regions survive page changes and never reach the document.
  c.show_page();
  EXPECT_EQ(c.regions(), regions);
}

// A translucent colour paints with its alpha: the opaque channels are
// recorded and the alpha goes into the opacity, multiplied by the opacity
// appended around it, so that a painter cannot paint it composited over
// white by forgetting a ScopedAlpha.
TEST(CanvasAlpha, SettersPaintTranslucentColoursWithTheirAlpha) {
  const Color half_red{1.0f, 0.0f, 0.0f, 0.5f};
  const Color red{1.0f, 0.0f, 0.0f};
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture anything.
    void (*draw)(Canvas&);
    const char* expected;
  };
  // Static copies can be named inside the captureless lambdas, which local variables could not.
  // The kRed here hides the one of the same name at namespace scope.
  static const Color kHalf = half_red;
  static const Color kRed = red;
  const Case cases[] = {
      {"fill, stroke, back to opaque",
       [](Canvas& c) {
         c.set_fill_color(kHalf);
         c.set_fill_color(kHalf);
         c.set_stroke_color(kHalf);
         // The opaque channels are red already, so no colour command is needed. The fill alpha
         // goes from 0.5 back to 1, which leaves a lone SetOpacity with the stroke still at 0.5.
         c.set_fill_color(kRed);
       },
       "SetFillColor(Color { r: 1.0, g: 0.0, b: 0.0 }), SetOpacity { fill: 0.5, stroke: 1.0 }, "
       "SetStrokeColor(Color { r: 1.0, g: 0.0, b: 0.0 }), SetOpacity { fill: 0.5, stroke: 0.5 }, "
       "SetOpacity { fill: 1.0, stroke: 0.5 }"},
      {"inside a ScopedAlpha the alphas multiply, and the restore ends both",
       [](Canvas& c) {
         {
           const ScopedAlpha alpha(c, 0.5f);
           // The fill opacity is the surrounding 0.5 times the colour's 0.5, which is 0.25. The
           // stroke keeps the surrounding 0.5, because its colour is still opaque.
           c.set_fill_color(kHalf);
         }
         // The restore brought back black and full opacity, so both the colour and its opacity of
         // 0.5 are recorded again, this time without the factor of the closed scope.
         c.set_fill_color(kHalf);
       },
       "SaveState, SetOpacity { fill: 0.5, stroke: 0.5 }, SetFillColor(Color { r: 1.0, g: 0.0, b: 0.0 }), "
       "SetOpacity { fill: 0.25, stroke: 0.5 }, RestoreState, SetFillColor(Color { r: 1.0, g: 0.0, b: 0.0 }), "
       "SetOpacity { fill: 0.5, stroke: 1.0 }"},
      {"an opacity appended under a translucent colour takes its alpha",
       [](Canvas& c) {
         c.set_fill_color(kHalf);
         // The appended opacity is not recorded as given: the fill becomes 0.8 * 0.5 = 0.4 because
         // the current fill colour is translucent, and the stroke stays at 1.
         c.append(cmd::SetOpacity{0.8f, 1.0f});
       },
       "SetFillColor(Color { r: 1.0, g: 0.0, b: 0.0 }), SetOpacity { fill: 0.5, stroke: 1.0 }, "
       "SetOpacity { fill: 0.4, stroke: 1.0 }"},
      {"opaque colours and NaN alphas record no opacity",
       [](Canvas& c) {
         c.set_fill_color(kRed);
         // A NaN alpha counts as opaque. If it entered the product, the opacity appended next
         // would record a NaN stroke instead of 1.
         c.set_stroke_color(Color{0.0f, 0.0f, 1.0f, std::numeric_limits<float>::quiet_NaN()});
         c.append(cmd::SetOpacity{0.8f, 1.0f});
       },
       "SetFillColor(Color { r: 1.0, g: 0.0, b: 0.0 }), SetStrokeColor(Color { r: 0.0, g: 0.0, b: 1.0 }), "
       "SetOpacity { fill: 0.8, stroke: 1.0 }"},
  };
  for (const Case& k : cases) {
    Canvas c = a4();
    k.draw(c);
    EXPECT_EQ(texts(c.commands()), k.expected) << k.name;
  }
  EXPECT_EQ((Color{0.2f, 0.4f, 0.6f, 0.0f}).over_white(), (Color{1.0f, 1.0f, 1.0f}));
  // The alpha is clamped to 1 before mixing, so 3 gives the plain colour back. With alpha 0, in
  // the line before, nothing of the colour is left and the result is white.
  EXPECT_EQ((Color{0.2f, 0.4f, 0.6f, 3.0f}).over_white(), (Color{0.2f, 0.4f, 0.6f}));
}

// An alpha of 1 or more, or NaN, counts as opaque and records no bracket at all. Anything lower is
// bracketed by a save and a restore, and a negative alpha is clamped to 0, so the painting is
// still recorded but invisible.
TEST(CanvasAlpha, ScopedAlphaBracketsOnlyTranslucentPainting) {
  struct Case {
    float alpha;
    const char* expected;
  };
  const Case cases[] = {
      {1.0f, "DrawRect { x: Pt(0.0), y: Pt(0.0), width: Pt(1.0), height: Pt(1.0) }"},
      {5.0f, "DrawRect { x: Pt(0.0), y: Pt(0.0), width: Pt(1.0), height: Pt(1.0) }"},
      {std::numeric_limits<float>::quiet_NaN(),
       "DrawRect { x: Pt(0.0), y: Pt(0.0), width: Pt(1.0), height: Pt(1.0) }"},
      {0.25f,
       "SaveState, SetOpacity { fill: 0.25, stroke: 0.25 }, "
       "DrawRect { x: Pt(0.0), y: Pt(0.0), width: Pt(1.0), height: Pt(1.0) }, RestoreState"},
      {-1.0f,
       "SaveState, SetOpacity { fill: 0.0, stroke: 0.0 }, "
       "DrawRect { x: Pt(0.0), y: Pt(0.0), width: Pt(1.0), height: Pt(1.0) }, RestoreState"},
  };
  for (const Case& k : cases) {
    Canvas c = a4();
    {
      // The inner block ends the guard before the commands are read. Otherwise the closing
      // RestoreState would be absent from the text.
      const ScopedAlpha alpha(c, k.alpha);
      c.draw_rect(milli(0), milli(0), milli(1000), milli(1000));
    }
    EXPECT_EQ(texts(c.commands()), k.expected) << k.alpha;
  }
}

TEST(CanvasText, DrawnTextReadsAsTheGivenTextFromItsFirstString) {
  Canvas c = a4();
  c.append(cmd::DrawString{milli(0), milli(0), "before"});
  // The index of the next command, here 1. The string drawn before it lies outside the range that
  // is given a reading below.
  const std::size_t first = c.commands().size();
  c.append(cmd::DrawString{milli(0), milli(0), "incompre-"});
  // A shadow's copy keeps its own reading; the strings after the first read
  // as nothing.
  c.append(cmd::BeginArtifact{std::nullopt, true});
  c.append(cmd::DrawString{milli(0), milli(0), "copy"});
  c.append(cmd::EndMarkedContent{});
  c.append(cmd::DrawString{milli(0), milli(0), "more"});
  c.read_drawn_text_as(first, "incomprehensible");
  std::vector<std::optional<std::string>> read;
  for (const Command& k : c.commands()) {
    // An empty optional means that no reading was set, which is different from an empty string,
    // the reading of a text that is to be read as nothing.
    if (const auto* s = k.get_if<cmd::DrawString>()) read.push_back(s->actual_text.as_optional());
  }
  // In drawing order: the string before the range is untouched, the first one in the range carries
  // the whole word, the copy inside the artifact is untouched, and the last one reads as empty so
  // that the word is not read twice.
  EXPECT_EQ(read, (std::vector<std::optional<std::string>>{std::nullopt, "incomprehensible", std::nullopt, ""}));
  // Nothing drawn since: nothing changes.
  c.read_drawn_text_as(c.commands().size(), "x");
  // Four strings and the two artifact marks make six commands, so readings are set on the recorded
  // strings in place and no command is added.
  EXPECT_EQ(c.commands().size(), 6u);
}

}  // namespace
}  // namespace qv::canvas
