// Table cells: construction, text measurement, line breaking and caches.
#include <gtest/gtest.h>

#include "table_support.h"

namespace qv::layout {
namespace {

using table_test::pt;
using table_test::to_pt;

// Copies just the strings out, so a comparison with a plain list ignores the widths and flags of
// each line. The layout must not be null.
std::vector<std::string> texts(const LineLayout& layout) {
  std::vector<std::string> out;
  for (const TextLine& l : *layout) out.push_back(l.text);
  return out;
}

// No registry, 10 pt: every character 6 pt.
TableCell cell10(std::string text, bool nowrap = false, bool preserve = false) {
  TableCell c = TableCell::plain(std::move(text));
  // A plain cell starts at 12 pt. The size has to be changed before anything is measured, because
  // the width cache answers by text and would go on returning widths taken at the old size.
  c.edit_style().font_size = pt(10);
  c.nowrap = nowrap;
  c.preserve_spaces = preserve;
  return c;
}

TEST(TableCellLines, BreakingCases) {
  // The two cell flags are independent, so Both sets no-wrap and preserve together to show which
  // one wins when they disagree.
  enum Mode { Normal, NoWrap, Preserve, Both };
  struct Case {
    Mode mode;
    std::string text;
    double width;
    std::vector<std::string> lines;
  } cases[] = {
      {Normal, "", 100, {""}},
      {Normal, "a\nb", 100, {"a", "b"}},
      {NoWrap, "a\nb", 100, {"a", "b"}},
      {Preserve, "a\nb", 100, {"a", "b"}},
      {Normal, "a\n", 100, {"a", ""}},
      {Normal, "  \nx", 100, {"x"}},
      {Normal, "\nx", 100, {"", "x"}},
      {Normal, "abc", 18, {"abc"}},               // as wide as the line: fits
      {Normal, "abc", 17.999, {"ab", "c"}},       // any wider: cut between characters
      {Normal, "ab", 0, {"a", "b"}},              // 0 reads as 1 pt
      {Preserve, "ab", 0, {"a", "b"}},
      {Normal, "a \t  b", 100, {"a b"}},          // white space collapses
      {NoWrap, "a \t  b", 1, {"a \t  b"}},
      {Preserve, "a \t  b", 100, {"a \t  b"}},
      {Both, "aaaa", 6, {"aaaa"}},                // no-wrap decides
      {Normal, "aa bb cc", 30, {"aa bb", "cc"}},  // 12 + 6 + 12 = 30 fits
      {Normal, "abcdefgh", 20, {"abc", "def", "gh"}},
      {Normal, "ab\xC2\xAD" "cd", 100, {"ab\xC2\xAD" "cd"}},  // a soft hyphen is an ordinary character
      {Normal, "a-b-c-d", 18, {"a-", "b-", "c-d"}},           // breaks after a hyphen between letters
      {Normal, "x a-b-c", 36, {"x a-b-", "c"}},               // what fits of the word stays on the line
      {Normal, "10-20-30", 18, {"10-", "20-", "30"}},         // none before a digit: cut between characters
      {Normal, "a--b", 12, {"a-", "-b"}},                      // nor between two hyphens
  };
  for (const Case& c : cases) {
    // Each case gets a cell of its own, so no line layout or width cached by an earlier case can
    // answer for a later one, even where the text is the same.
    const TableCell cell = cell10(c.text, c.mode == NoWrap || c.mode == Both, c.mode == Preserve || c.mode == Both);
    EXPECT_EQ(texts(cell.layout_lines(pt(c.width))), c.lines) << c.text << " at " << c.width;
  }
}

TEST(TableCellLines, LineRecordsCarryFreshWidths) {
  const TableCell cell = cell10("aa bb");
  const LineLayout layout = cell.layout_lines(pt(100));
  ASSERT_EQ(layout->size(), 1u);
  // Five characters of 6 pt give 30 in both width fields. The whole record is compared, so the
  // remaining two fields must be zero and false as well.
  EXPECT_EQ((*layout)[0], (TextLine{"aa bb", pt(30), pt(30), Pt(), false}));
  // Empty text still yields one line, which is why indexing the first one is valid. The cell is a
  // temporary that is gone by the next line, so the layout has to keep its lines alive by itself.
  const LineLayout empty = cell10("").layout_lines(pt(100));
  EXPECT_EQ((*empty)[0], (TextLine{"", Pt(), Pt(), Pt(), false}));
}

TEST(TableCellMeasure, UnregisteredTabsAndSpacing) {
  struct Case {
    std::string text;
    double size;
    double letter;
    double expected;
  } cases[] = {
      {"abc", 10, 0, 18},     // 0.6 em per character
      {"abc", 1, 0, 3},       // at least 1 pt per character
      {"", 10, 0, 0},
      {"a\tb", 10, 0, 60},    // 6 + 8 spaces of 6 + 6
      {"\t\t", 10, 0, 96},
      {"abc", 10, 1, 20},     // letter spacing between characters only
  };
  for (const Case& c : cases) {
    TableCell cell = TableCell::plain(c.text);
    // Both style changes come before the first measurement, as a cached width would hide them.
    // With 1 pt of letter spacing, "abc" is 3 × 6 plus two gaps of 1, which is 20 and not 21.
    cell.edit_style().font_size = pt(c.size);
    cell.edit_style().letter_spacing = pt(c.letter);
    EXPECT_EQ(to_pt(cell.measure_text(c.text)), c.expected) << c.text;
  }
  // The widest hard-broken line decides, not the sum: "ab" is 12 and "cdef" is 24, so the result
  // is 24.
  EXPECT_EQ(to_pt(cell10("ab\ncdef").max_content_width()), 24);
  EXPECT_EQ(to_pt(cell10("").max_content_width()), 0);
}

TEST(TableCellMeasure, RegisteredFontAndFallback) {
  QV_REQUIRE_CELL_FONT();
  TableCell cell(std::string("ab c"), table_test::text_style(10, 12, "Qv Cell"), std::nullopt, std::nullopt,
                 std::nullopt, kZeroSides, kZeroSides, Color{}, "TD", 1, pt(12), table_test::cell_registry(), false,
                 false, 0, 0);
  EXPECT_EQ(to_pt(cell.measure_text("ab c")), 17.5);  // 5 + 5 + 2.5 + 5
  // Editing a style that the cell holds alone does not empty its width cache. A new text is
  // therefore needed to see the word spacing; "ab c" measured afresh would now be 19.5, yet the
  // old 17.5 comes back.
  cell.edit_style().word_spacing = pt(2);
  EXPECT_EQ(to_pt(cell.measure_text("x y")), 14.5);   // 5 + 2.5 + 5 and one word spacing
  EXPECT_EQ(to_pt(cell.measure_text("ab c")), 17.5);  // the cache answers by text
}

TEST(TableCellCaches, SixtyFifthTextEvictsTheOldest) {
  const TableCell cell = cell10("");
  // Fills the cache to its limit with 64 different texts, t0 being the oldest.
  for (int i = 0; i < 64; ++i) cell.measure_text("t" + std::to_string(i));
  cell.measure_text("t0");  // a hit does not make the entry younger
  cell.measure_text("t64");
  // Looks into the cache directly. Asking through measure_text would measure a missing text and
  // store it again, changing the very contents under test. That t1, the second oldest, is still
  // there shows that a single entry made way for t64.
  const auto held = cell.width_cache->with([](MeasureCache& c) {
    return std::make_pair(c.find("t0").has_value(), c.find("t1").has_value() && c.find("t64").has_value());
  });
  ASSERT_TRUE(held);
  EXPECT_FALSE(held->first);
  EXPECT_TRUE(held->second);
}

TEST(TableCellCaches, FifthWidthEvictsAndSameWidthSharesTheLayout) {
  const TableCell cell = cell10("aa bb");
  const LineLayout first = cell.layout_lines(pt(12));
  EXPECT_EQ(cell.layout_lines(pt(12)).get(), first.get());
  // The width is raised to 1 pt before the lookup, so both calls reach the same entry.
  EXPECT_EQ(cell.layout_lines(pt(0.5)).get(), cell.layout_lines(pt(1)).get());  // both 1 pt
  // By the time 12 pt is asked for again, five other widths (1, 20, 30, 40 and 50) have been laid
  // out since, and its entry has been pushed out.
  for (double w : {20.0, 30.0, 40.0, 50.0}) cell.layout_lines(pt(w));
  // The pointers can be compared reliably because the first layout is still held here, so its
  // address cannot have been reused for the new one.
  EXPECT_NE(cell.layout_lines(pt(12)).get(), first.get());
  EXPECT_EQ(texts(first), (std::vector<std::string>{"aa", "bb"}));  // a handed-out layout stays valid
}

TEST(TableCellCaches, CopiesShareAndNewCellsDoNot) {
  const TableCell a = cell10("x");
  const TableCell copy = a;
  // Equal text and style are not enough to share: a cell built separately has its own caches,
  // while a copy points to those of its source.
  const TableCell b = cell10("x");
  EXPECT_EQ(copy.width_cache.get(), a.width_cache.get());
  EXPECT_EQ(copy.line_cache.get(), a.line_cache.get());
  EXPECT_NE(b.width_cache.get(), a.width_cache.get());
  EXPECT_NE(b.line_cache.get(), a.line_cache.get());
}

TEST(TableCellCaches, RecordsOfTheRecorder) {
  table_test::PerfCapture perf;
  const TableCell cell = cell10("ab");
  cell.measure_text("q");
  cell.measure_text("q");
  cell.layout_lines(pt(100));
  cell.layout_lines(pt(100));
  const auto records = perf.records();
  std::vector<std::string> outcomes;
  for (const auto& r : records) {
    if (r["type"] == "perf.counts") {
      std::string keys;
      // The keys are joined in the order items() gives them, which is alphabetical, so the
      // expected strings list bytes, then the cache outcome, then lines.
      for (const auto& [k, v] : r["counts"].items()) keys += k + "=" + std::to_string(v.get<int>()) + ";";
      outcomes.push_back(r["name"].get<std::string>() + ":" + keys);
    }
  }
  // The line layout measures " " for the space, the word "ab" and the line
  // "ab" (a hit): each measurement writes a record of its own.
  const std::vector<std::string> expected = {
      "layout.tablecell.width:cache_miss=1;",
      "layout.tablecell.width:cache_hit=1;",
      "layout.tablecell.width:cache_miss=1;",
      "layout.tablecell.width:cache_miss=1;",
      "layout.tablecell.width:cache_hit=1;",
      "layout.tablecell.counts:bytes=2;cache_miss=1;lines=1;",
      "layout.tablecell.counts:bytes=2;cache_hit=1;lines=1;",
  };
  EXPECT_EQ(outcomes, expected);
  int spans = 0;
  // Adds one for each matching span. The expected two show that a layout answered from the cache
  // writes a span just like one that is computed.
  for (const auto& r : records) spans += r["type"] == "perf.span" && r["name"] == "layout.tablecell.lines";
  EXPECT_EQ(spans, 2);
}

TEST(TableCellConstruction, SpanAndLineHeight) {
  QV_REQUIRE_CELL_FONT();
  const auto registry = table_test::cell_registry();
  auto make = [&](double line_height, bool normal, std::string font, std::uint64_t span,
                  std::shared_ptr<const font::FontRegistry> reg) {
    style::TextStyle s = table_test::text_style(10, line_height, std::move(font));
    s.line_height_normal = normal;
    // The trailing arguments are preserve_spaces, nowrap, vertical_align and text_align. Their
    // values differ within each pair, so the field checks below would notice two of them being
    // swapped.
    return TableCell(std::string("t"), s, std::nullopt, std::nullopt, std::nullopt, kZeroSides, kZeroSides,
                     Color{}, "TH", span, pt(16), std::move(reg), false, true, 1, 2);
  };
  struct Case {
    double line_height;
    bool normal;
    std::string font;
    bool with_registry;
    double expected;
  } cases[] = {
      {12, true, "Qv Cell", true, 12},     // 10 × 1090 / 1000 = 10.9 is below the style's 12
      {10, true, "Qv Cell", true, 10.9},   // raised to the font's own spacing
      {10, false, "Qv Cell", true, 10},    // not normal: the style's
      {10, true, "Nowhere", true, 10},     // font not registered
      {10, true, "Qv Cell", false, 10},    // no registry
  };
  for (const Case& c : cases) {
    // The font's own spacing counts only if the line height is normal, the font is found in a
    // registry and its spacing exceeds the style's; otherwise the style's value stands.
    const TableCell cell = make(c.line_height, c.normal, c.font, 1, c.with_registry ? registry : nullptr);
    EXPECT_EQ(to_pt(cell.line_height), c.expected) << c.font << " " << c.line_height;
  }
  // Spans are held within 1 to 1000: zero becomes 1, and even the largest 64-bit value ends at
  // 1000 instead of wrapping.
  const struct {
    std::uint64_t given, stored;
  } spans[] = {{0, 1}, {3, 3}, {1000, 1000}, {5000, 1000}, {UINT64_MAX, 1000}};
  for (const auto& s : spans) EXPECT_EQ(make(12, false, "Helvetica", s.given, nullptr).colspan, s.stored);

  const TableCell cell = make(12, false, "Helvetica", 2, nullptr);
  EXPECT_EQ(cell.role, "TH");
  EXPECT_EQ(cell.font_size, pt(10));
  EXPECT_EQ(cell.root_font_size, pt(16));
  EXPECT_TRUE(cell.nowrap);
  EXPECT_FALSE(cell.preserve_spaces);
  EXPECT_EQ(cell.vertical_align, 1);
  EXPECT_EQ(cell.text_align, 2);
  EXPECT_TRUE(cell.visible);
  EXPECT_FALSE(cell.row_collapsed || cell.first_in_group || cell.last_in_group || cell.empty_cells_hide);
  EXPECT_FALSE(cell.width.has_value());
  EXPECT_EQ(cell.content, nullptr);
  EXPECT_EQ(cell.min_height, Pt());
  EXPECT_EQ(cell.row_border_widths, kZeroSides);
  EXPECT_EQ(cell.group_border_styles, kSolidSides);
}

}  // namespace
}  // namespace qv::layout
