/*
 * Checks how a paragraph turns text into a width, and how vertical layout cuts text into columns.
 * Without a font registry, widths come from a fixed share of the font size, so most expected
 * values can be worked out by hand; with one, they come from glyph advances and fallback faces.
 * Letter spacing, word spacing and tab widths are added on top. Each paragraph remembers measured
 * texts in a bounded width cache, which the tests observe through its entries and through the hit
 * and miss counts in the performance log.
 */
#include "layout/paragraph/measure.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "layout/paragraph/paragraph.h"
#include "paragraph_support.h"

namespace qv::layout {
namespace {

using test::named;
using test::PerfCapture;

// Rounds to the nearest thousandth of a point, halves away from zero. The cast truncates towards
// zero, so a product that lands just below a whole number would otherwise lose a unit. For
// example, 2.5 becomes 2500.5 and then 2500, and -1 becomes -1000.5 and then -1000.
Pt pt(double v) { return Pt::from_milli(static_cast<__int128>(v * 1000 + (v >= 0 ? 0.5 : -0.5))); }

Paragraph with_style(style::TextStyle s, std::string text = "") { return Paragraph(std::move(text)).with_style(std::move(s)); }

style::TextStyle sized(double size) {
  style::TextStyle s;
  s.font_size = pt(size);
  return s;
}

// Copies the texts out in cache order, the next one to be evicted first. The strings are copied
// inside the callback, so the result does not depend on the cache afterwards.
std::vector<std::string> cached_texts(const Paragraph& p) {
  std::vector<std::string> out;
  p.width_cache()->with([&](MeasureCache& c) {
    for (const auto& e : c.entries()) out.push_back(e.text);
  });
  return out;
}

TEST(MeasureText, ApproximationWithoutRegistry) {
  // 0.6 of 12 pt is 7.2 pt per character, and ten characters make 72 pt.
  EXPECT_EQ(with_style(sized(12)).measure_text("abcdefghij"), pt(72));
  // 0.6 pt per character is raised to the 1 pt minimum.
  EXPECT_EQ(with_style(sized(1)).measure_text("abcdefghij"), pt(10));
  // Characters, not bytes.
  EXPECT_EQ(with_style(sized(10)).measure_text("\xC3\xA9\xE2\x82\xAC"), pt(12));
  EXPECT_EQ(with_style(sized(10)).measure_text(""), Pt());
}

TEST(MeasureText, SpacingTable) {
  struct Case {
    const char* name;
    double letter, word;
    std::string text;
    double expected;  // at 10 pt: 6 pt per character
  };
  // Letter spacing counts gaps, one fewer than the characters: "abc" has two, giving 18 + 4. Word
  // spacing counts plain spaces only, so the no-break space and the em space add nothing beyond
  // their 6 pt. With -10 pt the sum is 18 - 20 = -2, which is raised to 0. An unset tab is eight
  // spaces of 6 + 3 pt each, 72 pt.
  const std::vector<Case> cases = {
      {"letter spacing between characters", 2, 0, "abc", 18 + 4},
      {"letter spacing, one character", 2, 0, "a", 6},
      {"word spacing per space", 0, 3, "a b c d", 42 + 9},
      {"word spacing ignores other white space", 0, 3, "a\xC2\xA0" "b\xE2\x80\x83" "c", 30},
      {"both", 1, 2, "ab c", 24 + 3 + 2},
      {"negative letter spacing stops at 0", -10, 0, "abc", 0},
      {"tab carries one space's word spacing", 0, 3, "\t", 8 * 9},
  };
  for (const Case& c : cases) {
    style::TextStyle s = sized(10);
    s.letter_spacing = pt(c.letter);
    s.word_spacing = pt(c.word);
    EXPECT_EQ(with_style(s).measure_text(c.text), pt(c.expected)) << c.name;
  }
  // Eight characters have seven gaps, so 5 - 7 = -2 pt is raised to 0 here too.
  EXPECT_EQ(apply_text_spacing(pt(5), pt(-1), pt(0), "abcdefgh"), Pt());
}

TEST(MeasureText, TabsTable) {
  struct Case {
    const char* name;
    style::TabSize tab;
    std::string text;
    double expected;
  };
  // At 5 pt a character is 3 pt: a space 3 pt, four spaces 12 pt.
  const style::TabSize four = style::TabSize::of_spaces(4.0f);
  // A tab adds a fixed width wherever it stands; it does not advance to a tab stop. So "ab" and a
  // tab give 6 + 12, not 12. An em length is taken from the font size, 2 × 5 = 10 pt.
  const std::vector<Case> cases = {
      {"between pieces", four, "a\tb", 3 + 12 + 3},
      {"lone tab", four, "\t", 12},
      {"two tabs", four, "\t\t", 24},
      {"trailing tab", four, "ab\t", 6 + 12},
      {"not set is eight spaces", style::TabSize{}, "\t", 24},
      {"negative spaces give 0", style::TabSize::of_spaces(-2.0f), "a\t", 3},
      {"a length", style::TabSize::of_length(style::Length::points(pt(10))), "\ta", 13},
      {"an em length", style::TabSize::of_length(style::Length::em(2.0f)), "\t", 10},
      {"a percentage is 0", style::TabSize::of_length(style::Length::percent(0.5f)), "a\tb", 6},
      {"infinite spaces read as not set", style::TabSize::of_spaces(std::numeric_limits<float>::infinity()), "\t", 24},
  };
  for (const Case& c : cases) {
    style::TextStyle s = sized(5);
    s.tab_size = c.tab;
    EXPECT_EQ(with_style(s).measure_text(c.text), pt(c.expected)) << c.name;
  }
}

// Tabs become spaces only for a count within 0.0001 or so of a whole number, here from 0 to 64:
// 3.00005 gives three spaces and 0 removes the tab. Otherwise the result is nullopt, as it is for
// text without tabs, which separates "nothing replaced" from an empty string.
TEST(ExpandTabs, Table) {
  struct Case {
    style::TabSize tab;
    std::string text;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {style::TabSize::of_spaces(4.0f), "a\tb\t", std::string("a    b    ")},
      {style::TabSize::of_spaces(3.00005f), "\t", std::string("   ")},
      {style::TabSize::of_spaces(0.0f), "a\tb", std::string("ab")},
      {style::TabSize::of_spaces(64.0f), "\t", std::string(64, ' ')},
      {style::TabSize::of_spaces(4.0f), "no tabs", std::nullopt},
      {style::TabSize::of_spaces(2.5f), "\t", std::nullopt},
      {style::TabSize::of_spaces(65.0f), "\t", std::nullopt},
      {style::TabSize::of_spaces(-1.0f), "\t", std::nullopt},
      {style::TabSize::of_spaces(std::numeric_limits<float>::quiet_NaN()), "\t", std::nullopt},
      {style::TabSize::of_length(style::Length::points(pt(10))), "\t", std::nullopt},
      {style::TabSize{}, "\t", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(expand_tabs(c.tab, c.text), c.expected) << c.text;
}

TEST(MeasureText, SoftHyphensAreNotStored) {
  const Paragraph p = with_style(sized(10));
  // The literal is split because c and d are hex digits and would be read as part of the escape.
  // Both calls end up under the same key, so one entry remains.
  EXPECT_EQ(p.measure_text("ab\xC2\xAD" "cd"), p.measure_text("abcd"));
  EXPECT_EQ(cached_texts(p), (std::vector<std::string>{"abcd"}));
}

TEST(MeasureText, CacheEvictsOldestAndCountsOutcomes) {
  const Paragraph p = with_style(sized(10));
  // Must exist before the first measurement, since it installs the recorder that the counts go to.
  PerfCapture perf;
  p.measure_text("t0");
  p.measure_text("t0");  // hit
  // Adds t1 to t63, which fills the cache to 64 entries without evicting t0.
  for (int i = 1; i < 64; ++i) p.measure_text("t" + std::to_string(i));
  p.measure_text("t1");  // hit: no reordering
  p.measure_text("t0");  // hit: 64 entries, t0 still there
  p.measure_text("t64");  // the 65th text evicts t0
  p.measure_text("t0");   // miss again; evicts t1
  p.measure_text("t1");   // miss
  // Reading the records drops the recorder, so every measurement to be counted has to come before
  // this.
  const auto counts = named(perf.records(), "perf.counts", "layout.text.width");
  std::string outcomes;
  for (const auto& r : counts) {
    // With exactly one count per record, a record without cache_hit can be taken as a miss.
    ASSERT_EQ(r["counts"].size(), 1u);
    outcomes += r["counts"].contains("cache_hit") ? 'h' : 'm';
    EXPECT_EQ(r["doc_id"], 7);
  }
  EXPECT_EQ(outcomes, "mh" + std::string(63, 'm') + "hhmmm");
  const std::vector<std::string> texts = cached_texts(p);
  EXPECT_EQ(texts.size(), 64u);
  EXPECT_EQ(texts.front(), "t3");  // t0, t1 and t2 were evicted in turn
}

// Inserting a text already present replaces its width and makes it the newest entry. That leaves
// t1 as the oldest, so t64 evicts t1 instead of t0, and the size stays at 64.
TEST(MeasureText, StoringAgainMovesToTheEnd) {
  MeasureCache cache;
  for (int i = 0; i < 64; ++i) cache.insert("t" + std::to_string(i), pt(i));
  cache.insert("t0", pt(100));
  cache.insert("t64", pt(64));
  EXPECT_EQ(cache.find("t0"), pt(100));
  EXPECT_FALSE(cache.find("t1").has_value());
  EXPECT_EQ(cache.entries().size(), 64u);
}

// The byte limit is inclusive: a text of exactly kMaxTextBytes is kept, one byte more is not. Both
// still get their full width of 6 pt per character.
TEST(MeasureText, LongTextsAreMeasuredButNotKept) {
  const Paragraph p = with_style(sized(10));
  const std::string long_text(MeasureCache::kMaxTextBytes + 1, 'x');
  const std::string limit(MeasureCache::kMaxTextBytes, 'y');
  EXPECT_EQ(p.measure_text(long_text), pt(6.0 * static_cast<double>(long_text.size())));
  EXPECT_EQ(p.measure_text(limit), pt(6.0 * static_cast<double>(limit.size())));
  EXPECT_EQ(cached_texts(p), (std::vector<std::string>{limit}));
}

TEST(MeasureText, PoisonedCacheMeasuresWithoutIt) {
  const Paragraph p = with_style(sized(10));
  // An exception leaving the callback poisons the cache for good. Later calls still return the
  // right width, but the second "abc" is a miss again because nothing was stored.
  EXPECT_THROW(p.width_cache()->with([](MeasureCache&) -> int { throw 1; }), int);
  PerfCapture perf;
  EXPECT_EQ(p.measure_text("abc"), pt(18));
  EXPECT_EQ(p.measure_text("abc"), pt(18));
  const auto counts = named(perf.records(), "perf.counts", "layout.text.width");
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts[1]["counts"]["cache_miss"], 1);
}

TEST(MeasureText, RegistryWidthsAndFallback) {
  // Returns from the test when the fonts could not be generated, so it has to stand before the
  // registry is built.
  QV_REQUIRE_FIXTURE_FONTS();
  const auto registry = test::registry_of({"qv_para.ttf", "qv_greek.ttf"}, {test::kDejaVuSans});
  style::TextStyle s = sized(10);
  s.font_name = style::make_shared_string("Qv Para");
  const Paragraph p = Paragraph("").with_style(s).with_font_registry(registry);
  // 500 units at 10 pt = 5 pt; space 250 units.
  EXPECT_EQ(p.measure_text("ab c"), pt(5 + 5 + 2.5 + 5));
  // Greek is not in the primary: without fallbacks it comes from the first
  // registered face in stand-in order that has it (DejaVu Sans, the widest
  // map), with one from the fallback face (800 units).
  EXPECT_EQ(p.measure_text("a\xCE\xB1"), pt(5).add(registry->measure_text("DejaVuSans", pt(10), "\xCE\xB1")));
  // The changed style goes into a new paragraph, q, with the same registry. The fallback face now
  // supplies the Greek letter: 800 units at 10 pt are 8 pt.
  s.fallback_font_names = {style::make_shared_string("Qv Greek")};
  const Paragraph q = Paragraph("").with_style(s).with_font_registry(registry);
  EXPECT_EQ(q.measure_text("a\xCE\xB1"), pt(5 + 8));
  // A DejaVu run with letter spacing: the registry's width plus the spacing.
  style::TextStyle d = sized(11);
  d.font_name = style::make_shared_string("DejaVu Sans");
  d.letter_spacing = pt(1);
  const Paragraph r = Paragraph("").with_style(d).with_font_registry(registry);
  // Five letters have four gaps, hence 4 pt.
  EXPECT_EQ(r.measure_text("Hello"), registry->measure_text("DejaVu Sans", pt(11), "Hello").add(pt(4)));
}

TEST(LayoutVertical, Columns) {
  // A column holds the whole number of steps that fit, at least one: 30 / 14.4 gives 2, and 10 /
  // 14.4 gives 0, raised to 1. A height of 0 does not split lines at all. Each newline starts a
  // new column, so an empty line, a trailing newline or empty text yields an empty column.
  struct Case {
    std::string text;
    double height;
    std::vector<std::string> expected;
  };
  // Line step 14.4 pt (12 pt, normal, no registry): 30 pt holds 2.
  const std::vector<Case> cases = {
      {"abcde", 30, {"ab", "cd", "e"}},
      {"ab\n\ncd", 30, {"ab", "", "cd"}},
      {"abc\nd", 1e9, {"abc", "d"}},
      {"abc", 0, {"abc"}},
      {"abc", 10, {"a", "b", "c"}},  // at least one character per column
      {"", 30, {""}},
      {"ab\n", 30, {"ab", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Paragraph(c.text).layout_vertical(pt(c.height)), c.expected) << c.text << " " << c.height;
  }
}

}  // namespace
}  // namespace qv::layout
