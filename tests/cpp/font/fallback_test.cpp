#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "font/detail/face_impl.h"
#include "font/detail/runtime.h"
#include "font/detail/utf8.h"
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
  EXPECT_EQ(it->second, (GlyphReportEntry{0x0905, U'\u0905', {"DejaVu Sans", "QvCJK"}, 1, {}}));
  ++it;
  EXPECT_EQ(it->second, (GlyphReportEntry{0x0E01, U'\u0E01', {"DejaVu Sans", "QvCJK"}, 2, {}}));

  // A later text keeps the entries and their first font lists, and counts on.
  // é is not in the CJK face, but DejaVu Sans, registered, draws it in its
  // place: it is on the page and no entry.
  reg.glyph_report("QvCJK", {}, kDevaA + "\xC3\xA9", report);
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(report.at(0x0905).fonts_tried, (std::vector<std::string>{"DejaVu Sans", "QvCJK"}));
  EXPECT_EQ(report.at(0x0905).count, 2u);
  EXPECT_FALSE(report.contains(0x00E9));
}

// A list of standard fonts carries what WinAnsi has; what it lacks is drawn
// by a registered stand-in face (no entry) or is missing (an entry). ASCII
// never is looked up.
TEST(GlyphReport, ReportsOnlyWhatNoFaceDraws) {
  const FontRegistry reg = make_registry();
  GlyphReport report;
  reg.glyph_report("Helvetica", std::vector<std::string>{"Times-Roman", "Courier"},
                   kThaiKo + kZhong + "\xC3\xA9\xE2\x82\xAC", report);
  reg.glyph_report("QvCJK", {}, "plain ASCII text\n", report);
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report.at(0x0E01), (GlyphReportEntry{0x0E01, U'\u0E01', {}, 1, {}}));
  // A registry without fonts reports nothing.
  GlyphReport none;
  FontRegistry().glyph_report("Helvetica", {}, kThaiKo, none);
  EXPECT_TRUE(none.empty());
}

// Any primary that names a font hands what the list lacks to the first
// registered face, in stand-in order, that has it; the chain answers as the
// names do, and measuring follows the same runs.
TEST(FallbackRuns, ChainsCutAsTheNamesDoAndFallBackForAnyPrimary) {
  const FontRegistry reg = make_registry();
  const auto name = [](const char* n) { return std::make_shared<const std::string>(n); };
  const std::vector<std::shared_ptr<const std::string>> none;
  const FontChain chain = reg.make_chain(name("DejaVu Sans"), none);
  const std::string text = "a" + kZhong + "b";
  std::vector<FallbackSpan> spans;
  reg.split_runs(chain, text, spans);
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(**spans[1].font, "QvCJK");
  EXPECT_EQ(text.substr(spans[1].offset, spans[1].length), kZhong);
  EXPECT_EQ(runs_of(reg, "DejaVu Sans", {}, text),
            (Runs{{"a", "DejaVu Sans"}, {kZhong, "QvCJK"}, {"b", "DejaVu Sans"}}));
  EXPECT_FALSE(reg.primary_draws_all(chain, text));
  EXPECT_TRUE(reg.primary_draws_all(chain, "plain words, \xC3\xA9"));
  const Pt ten = Pt::from_milli(10000);
  EXPECT_EQ(reg.measure_with_fallback(chain, ten, text),
            reg.measure_text("DejaVu Sans", ten, "a")
                .add(Pt::from_milli(10000))
                .add(reg.measure_text("DejaVu Sans", ten, "b")));
  // A standard primary draws what WinAnsi carries, unless a registered
  // fallback comes first.
  const FontChain standard = reg.make_chain(name("Helvetica"), none);
  EXPECT_TRUE(reg.primary_draws_all(standard, "abc \xE2\x82\xAC"));
  EXPECT_FALSE(reg.primary_draws_all(standard, "abc " + kZhong));
  const std::vector<std::shared_ptr<const std::string>> dejavu{name("DejaVu Sans")};
  EXPECT_FALSE(reg.primary_draws_all(reg.make_chain(name("Helvetica"), dejavu), "abc"));
}

// The coverage kept per font answers exactly as cmap_glyph_index on a parsed
// face would, for every Unicode scalar value, whether it was listed through
// the parser or read off the Unicode subtable.
TEST(Coverage, MatchesCmapLookupForEveryScalarValue) {
  for (const auto& path : {kDejaVuSans, test::kLiberationSans, fixture("qv_symbol.ttf"),
                           fixture("qv_both_cmaps.ttf"), fixture("qv_mac_cmap.ttf"), fixture("qv_cjk.ttf"),
                           fixture("qv_cmap4_odd.ttf"), fixture("qv_cmap4_big_glyph.ttf"),
                           fixture("qv_cmap12_odd.ttf")}) {
    SCOPED_TRACE(path.filename().string());
    const auto bytes = read_bytes(path);
    const auto face = FontFace::parse(bytes);
    ASSERT_TRUE(face);
    const UnicodeCmapChoice choice = select_unicode_cmap(*face);
    const detail::Coverage listed = detail::compute_coverage(*face, choice);
    const detail::Coverage made = detail::make_coverage(*face, choice);
    std::size_t covered = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
      if (c == 0xD800) c = 0xE000;
      const auto direct = cmap_glyph_index(*face, c, choice);
      const std::uint16_t want = direct.value_or(0);
      ASSERT_EQ(listed.glyph(c), want) << std::hex << static_cast<std::uint32_t>(c);
      ASSERT_EQ(made.glyph(c), want) << std::hex << static_cast<std::uint32_t>(c);
      covered += direct.has_value();
    }
    EXPECT_GT(covered, 0u);
  }
}

std::uint64_t covered_by_map(const detail::Coverage& coverage) {
  std::uint64_t n = 0;
  for (const detail::Coverage::Range& r : coverage.ranges) n += r.last - r.first + 1;
  return n;
}

// The ranges and the number of covered characters read off a Unicode
// subtable equal those of the map listed through the parser: for every
// Debian DejaVu and Liberation face (all of which are read so) and for
// subtables with glyph 0, surrogates, codes past U+10FFFF and glyph ids past
// the face's last. Faces that need more than their Unicode subtable are not
// read.
TEST(Coverage, CountedFromTheSubtableAsTheMapHasIt) {
  std::vector<std::filesystem::path> debian;
  for (const char* dir : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation2"}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().extension() == ".ttf") debian.push_back(entry.path());
    }
  }
  ASSERT_GE(debian.size(), 30u);
  for (const auto& path : debian) {
    SCOPED_TRACE(path.filename().string());
    const auto bytes = read_bytes(path);
    const auto face = FontFace::parse(bytes);
    ASSERT_TRUE(face);
    const UnicodeCmapChoice choice = select_unicode_cmap(*face);
    const auto counted = detail::count_coverage(*face, choice);
    const auto read = detail::read_coverage(*face, choice);
    ASSERT_TRUE(counted && read);
    const detail::Coverage listed = detail::compute_coverage(*face, choice);
    EXPECT_EQ(*counted, covered_by_map(listed));
    EXPECT_EQ(read->ranges, listed.ranges);
    EXPECT_GT(*counted, 200u);
  }

  struct Case {
    std::string file;
    std::optional<std::uint64_t> counted;
    std::uint64_t in_map;
  };
  const Case cases[] = {
      // Segments by delta and by glyph list; B, U+D800, U+D801, U+FFF0 and
      // U+FFFF are not covered.
      {"qv_cmap4_odd.ttf", 8, 8},
      // A glyph id past the last: left to the map.
      {"qv_cmap4_big_glyph.ttf", std::nullopt, 4},
      // U+0041 (glyph 0), the surrogates, codes whose glyphs are past the
      // last and codes past U+10FFFF are not covered.
      {"qv_cmap12_odd.ttf", 11, 11},
      // A symbol subtable besides the Unicode lookup: left to the map.
      {"qv_symbol.ttf", std::nullopt, 448},
      {"qv_mac_cmap.ttf", std::nullopt, 3},
      {"qv_cjk.ttf", 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto bytes = read_bytes(fixture(c.file));
    const auto face = FontFace::parse(bytes);
    ASSERT_TRUE(face);
    const UnicodeCmapChoice choice = select_unicode_cmap(*face);
    EXPECT_EQ(detail::count_coverage(*face, choice), c.counted);
    const detail::Coverage listed = detail::compute_coverage(*face, choice);
    EXPECT_EQ(covered_by_map(listed), c.in_map);
    const auto read = detail::read_coverage(*face, choice);
    ASSERT_EQ(read.has_value(), c.counted.has_value());
    if (read) {
      EXPECT_EQ(read->ranges, listed.ranges);
    }
  }
}

// A standard primary's stand-in for a character it cannot carry is the
// first face, by the rule plain before bold or italic, then the most
// characters covered, then registration order, whose map has the character;
// the rule worked out here from each face's built map.
TEST(StandIn, FollowsTheBuiltMapsOverTheDebianFolders) {
  FontRegistry reg;
  reg.register_dir("/usr/share/fonts/truetype/dejavu");
  reg.register_dir("/usr/share/fonts/truetype/liberation2");
  reg.register_file(fixture("qv_cjk.ttf"), FontSourceKind::File);
  reg.register_file(fixture("qv_symbol.ttf"), FontSourceKind::File);
  struct Face {
    bool styled;
    std::uint64_t covered;
    std::size_t index;
    detail::Coverage coverage;
  };
  std::vector<Face> faces;
  for (std::size_t i = 0; i < reg.fonts().size(); ++i) {
    const auto face = FontFace::parse(reg.fonts()[i].data);
    ASSERT_TRUE(face);
    detail::Coverage coverage = detail::compute_coverage(*face, select_unicode_cmap(*face));
    const bool styled = (face->impl().face->style_flags & (FT_STYLE_FLAG_BOLD | FT_STYLE_FLAG_ITALIC)) != 0;
    faces.push_back({styled, covered_by_map(coverage), i, std::move(coverage)});
  }
  std::stable_sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) {
    if (a.styled != b.styled) return !a.styled;
    return a.covered > b.covered;
  });
  // Greek, Cyrillic, Hebrew, arrows, maths, box drawing, CJK, private use.
  const char32_t chars[] = {0x3B1, 0x416, 0x5D0, 0x2192, 0x222B, 0x2500, 0x2A00, 0x4E2D, 0xF041, 0x1D400};
  for (const char32_t c : chars) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c));
    std::string text;
    detail::append_utf8(text, c);
    std::string want = "Helvetica";
    for (const Face& f : faces) {
      if (f.coverage.covers(c)) {
        want = reg.fonts()[f.index].name;
        break;
      }
    }
    const auto runs = reg.split_fallback_runs("Helvetica", {}, text);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(*runs[0].font, want);
  }
}

}  // namespace
}  // namespace qv::font
