#include <gtest/gtest.h>

#include "font/detail/runtime.h"
#include "font/font_registry.h"
#include "test_fonts.h"

namespace qv::font {
namespace {

using canvas::Pt;
using test::fixture;
using test::kDejaVuSans;
using test::read_bytes;

const std::string kZhong = "\xE4\xB8\xAD";  // U+4E2D, in the CJK fixture only
const std::string kWen = "\xE6\x96\x87";    // U+6587
const std::string kRi = "\xE6\x97\xA5";     // U+65E5
const std::string kBen = "\xE6\x9C\xAC";    // U+672C
const std::string kThaiKo = "\xE0\xB8\x81";  // U+0E01, in neither font
const std::string kDevaA = "\xE0\xA4\x85";   // U+0905, in neither font

FontRegistry make_registry() {
  FontRegistry reg;
  reg.register_file(kDejaVuSans, FontSourceKind::File);
  reg.register_file(fixture("qv_cjk.ttf"), FontSourceKind::File);
  return reg;
}

using Runs = std::vector<std::pair<std::string, std::string>>;

Runs runs_of(const FontRegistry& reg, const std::string& primary, const std::vector<std::string>& fallbacks,
             const std::string& text) {
  Runs out;
  for (const FallbackRun& r : reg.split_fallback_runs(primary, fallbacks, text)) out.emplace_back(r.text, *r.font);
  return out;
}

TEST(FallbackRuns, EachCharacterGoesToTheFirstFontThatCoversIt) {
  const FontRegistry reg = make_registry();
  struct Case {
    std::string primary;
    std::vector<std::string> fallbacks;
    std::string text;
    Runs want;
  };
  const Case cases[] = {
      {"DejaVu Sans", {}, "Hello, world!\t", {{"Hello, world!\t", "DejaVu Sans"}}},
      // The primary covers the space between the CJK words.
      {"DejaVu Sans", {"QvCJK"}, kZhong + kWen + " " + kRi + kBen,
       {{kZhong + kWen, "QvCJK"}, {" ", "DejaVu Sans"}, {kRi + kBen, "QvCJK"}}},
      {"DejaVu Sans", {"QvCJK"}, "Hello " + kZhong + kWen + " world",
       {{"Hello ", "DejaVu Sans"}, {kZhong + kWen, "QvCJK"}, {" world", "DejaVu Sans"}}},
      // Names stay exactly as given; unregistered and repeated fallbacks are
      // harmless.
      {"'DejaVu Sans'", {"Helvetica", "\"qv cjk\"", "QvCJK"}, "a" + kZhong,
       {{"a", "'DejaVu Sans'"}, {kZhong, "\"qv cjk\""}}},
      // What no font covers goes to the primary, joining its run.
      {"DejaVu Sans", {"QvCJK"}, "x" + kThaiKo + "y" + kZhong + kDevaA,
       {{"x" + kThaiKo + "y", "DejaVu Sans"}, {kZhong, "QvCJK"}, {kDevaA, "DejaVu Sans"}}},
      // An unregistered primary and no fallback: one run.
      {"Arial", {}, "abc " + kZhong, {{"abc " + kZhong, "Arial"}}},
      // A standard primary hands what WinAnsi cannot carry to a registered
      // font that has it.
      {"Helvetica", {}, "abc " + kZhong, {{"abc ", "Helvetica"}, {kZhong, "QvCJK"}}},
      {"Helvetica", {"QvCJK"}, "ab" + kZhong, {{"ab", "Helvetica"}, {kZhong, "QvCJK"}}},
      {"DejaVu Sans", {"QvCJK"}, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.primary + " | " + c.text);
    EXPECT_EQ(runs_of(reg, c.primary, c.fallbacks, c.text), c.want);
  }
}

TEST(FallbackRuns, RunsOfOneCallShareTheirFontName) {
  const FontRegistry reg = make_registry();
  const std::vector<std::string> fallbacks = {"QvCJK"};
  const auto runs = reg.split_fallback_runs("DejaVu Sans", fallbacks, "a" + kZhong + "b");
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].font, runs[2].font);
}

TEST(FallbackRuns, MeasureWithFallbackSumsTheRuns) {
  const FontRegistry reg = make_registry();
  const Pt ten = Pt::from_milli(10000);
  const std::vector<std::string> fallbacks = {"QvCJK"};
  const std::string text = "Hello " + kZhong + kWen;
  // The CJK fixture's ideographs are 1 em wide.
  EXPECT_EQ(reg.measure_with_fallback("DejaVu Sans", fallbacks, ten, text),
            reg.measure_text("DejaVu Sans", ten, "Hello ").add(Pt::from_milli(20000)));
  // An unregistered primary alone: the estimate of the whole text.
  EXPECT_EQ(reg.measure_with_fallback("Arial", {}, ten, "abc" + kZhong), Pt::from_milli(24000));
  EXPECT_EQ(reg.measure_with_fallback("DejaVu Sans", fallbacks, ten, ""), Pt());
}

TEST(GlyphReport, ListsUncoveredCodePointsInOrderWithTheFontsTried) {
  const FontRegistry reg = make_registry();
  GlyphReport report;
  // U+1F600 and é are in DejaVu Sans, U+4E2D in the CJK face; ASCII is never
  // looked up.
  reg.glyph_report("DejaVu Sans", std::vector<std::string>{"Helvetica", "QvCJK"},
                   kThaiKo + "A\xC3\xA9" + kDevaA + kZhong + "\xF0\x9F\x98\x80" + kThaiKo, report);
  ASSERT_EQ(report.size(), 2u);
  auto it = report.begin();
  EXPECT_EQ(it->second, (GlyphReportEntry{0x0905, U'\u0905', {"DejaVu Sans", "QvCJK"}, 1}));
  ++it;
  EXPECT_EQ(it->second, (GlyphReportEntry{0x0E01, U'\u0E01', {"DejaVu Sans", "QvCJK"}, 2}));

  // A later text keeps the entries and their first font lists, and counts on.
  reg.glyph_report("QvCJK", {}, kDevaA + "\xC3\xA9", report);
  ASSERT_EQ(report.size(), 3u);
  EXPECT_EQ(report.at(0x0905).fonts_tried, (std::vector<std::string>{"DejaVu Sans", "QvCJK"}));
  EXPECT_EQ(report.at(0x0905).count, 2u);
  EXPECT_EQ(report.at(0x00E9), (GlyphReportEntry{0xE9, U'\u00E9', {"QvCJK"}, 1}));
}

TEST(GlyphReport, StaysEmptyWithoutRegisteredCandidatesOrOutsideAscii) {
  const FontRegistry reg = make_registry();
  GlyphReport report;
  reg.glyph_report("Helvetica", std::vector<std::string>{"Times-Roman", "Courier"}, kThaiKo + kDevaA, report);
  // The CJK face has no Latin glyphs, but ASCII is never reported.
  reg.glyph_report("QvCJK", {}, "plain ASCII text\n", report);
  EXPECT_TRUE(report.empty());
}

// The coverage kept per font answers exactly as cmap_glyph_index on a parsed
// face would, for every Unicode scalar value.
TEST(Coverage, MatchesCmapLookupForEveryScalarValue) {
  for (const auto& path : {kDejaVuSans, fixture("qv_symbol.ttf"), fixture("qv_both_cmaps.ttf"),
                           fixture("qv_mac_cmap.ttf"), fixture("qv_cjk.ttf")}) {
    SCOPED_TRACE(path.filename().string());
    const auto bytes = read_bytes(path);
    const auto face = FontFace::parse(bytes);
    ASSERT_TRUE(face);
    const UnicodeCmapChoice choice = select_unicode_cmap(*face);
    const detail::Coverage coverage = detail::compute_coverage(*face, choice);
    std::size_t covered = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
      if (c == 0xD800) c = 0xE000;
      const bool direct = cmap_glyph_index(*face, c, choice).has_value();
      ASSERT_EQ(coverage.covers(c), direct) << std::hex << static_cast<std::uint32_t>(c);
      covered += direct;
    }
    EXPECT_GT(covered, 0u);
  }
}

}  // namespace
}  // namespace qv::font
