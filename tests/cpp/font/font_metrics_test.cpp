#include "font/font_metrics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "font/detail/face_impl.h"
#include "font/detail/kern_table.h"
#include "font/font_face.h"
#include "test_fonts.h"

namespace qv::font {
namespace {

using test::fixture;
using test::kDejaVuSans;
using test::kDejaVuSansMono;
using test::kLiberationSans;
using test::read_bytes;

struct Loaded {
  std::vector<std::uint8_t> bytes;
  std::optional<FontFace> face;
};

// The bytes stay where the face borrows them: Loaded is heap-allocated.
std::unique_ptr<Loaded> load(const std::filesystem::path& path) {
  auto l = std::make_unique<Loaded>();
  l->bytes = read_bytes(path);
  l->face = FontFace::parse(l->bytes);
  return l;
}

FontMetrics metrics_of(const std::filesystem::path& path, bool* is_cff = nullptr) {
  const auto l = load(path);
  if (!l->face) {
    ADD_FAILURE() << "does not parse: " << path;
    return {};
  }
  auto [m, cff] = FontMetrics::from_face(*l->face);
  if (is_cff) *is_cff = cff;
  return m;
}

std::uint16_t width_of(const FontMetrics& m, char32_t c) { return m.widths[c - 32]; }
std::uint16_t glyph_of(const FontMetrics& m, char32_t c) { return m.glyph_ids[c - 32]; }

std::int16_t kern_of(const FontMetrics& m, char32_t l, char32_t r) {
  const auto it = m.kerning.find({glyph_of(m, l), glyph_of(m, r)});
  return it == m.kerning.end() ? 0 : it->second;
}

// Values worked out independently from the font tables (font units x 1000 /
// 2048, halves away from zero).
TEST(FontMetrics, DebianFonts) {
  struct Case {
    std::filesystem::path path;
    std::uint16_t space, a;
    std::int16_t ascender, descender, line_gap, cap_height;
    LineMetric underline, strikeout;
    std::array<std::int16_t, 4> bbox;
    bool fixed;
    std::int16_t kern_av, kern_to;
  };
  const Case cases[] = {
      // OS/2 version 1: no cap height, so the ascender stands in.
      {kDejaVuSans, 318, 684, 928, -236, 0, 928, {-20, 44}, {259, 50}, {-1021, -463, 1793, 1232}, false, -64, -170},
      {kDejaVuSansMono, 602, 602, 928, -236, 0, 928, {-20, 44}, {259, 50}, {-559, -375, 718, 1028}, true, 0, 0},
      {kLiberationSans, 278, 667, 905, -212, 33, 688, {-33, 73}, {259, 50}, {-544, -303, 1302, 980}, false, -74, -111},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.filename().string());
    bool cff = true;
    const FontMetrics m = metrics_of(c.path, &cff);
    EXPECT_FALSE(cff);
    EXPECT_EQ(m.missing_width, c.space);
    EXPECT_EQ(width_of(m, ' '), c.space);
    EXPECT_EQ(width_of(m, 'A'), c.a);
    EXPECT_EQ(m.ascender, c.ascender);
    EXPECT_EQ(m.descender, c.descender);
    EXPECT_EQ(m.line_gap, c.line_gap);
    EXPECT_EQ(m.cap_height, c.cap_height);
    EXPECT_EQ(m.underline, c.underline);
    EXPECT_EQ(m.strikeout, c.strikeout);
    EXPECT_EQ(m.bbox, c.bbox);
    EXPECT_EQ(m.is_fixed_pitch, c.fixed);
    EXPECT_EQ(m.italic_angle, 0);
    EXPECT_FALSE(m.is_symbolic);
    EXPECT_EQ(m.stem_v, 80);
    EXPECT_EQ(m.first_char, 32);
    EXPECT_EQ(m.last_char, 255);
    EXPECT_EQ(glyph_of(m, 'A'), 36);
    EXPECT_EQ(kern_of(m, 'A', 'V'), c.kern_av);
    EXPECT_EQ(kern_of(m, 'T', 'o'), c.kern_to);
    // The C1 controls have no glyphs in ordinary fonts.
    for (char32_t code = 0x80; code <= 0x9F; ++code) {
      EXPECT_EQ(width_of(m, code), 0) << static_cast<std::uint32_t>(code);
      EXPECT_EQ(glyph_of(m, code), 0) << static_cast<std::uint32_t>(code);
    }
    // Only non-zero pairs of glyphs from the table.
    for (const auto& [pair, value] : m.kerning) {
      EXPECT_NE(value, 0);
      EXPECT_NE(pair.first, 0);
      EXPECT_NE(pair.second, 0);
    }
  }
}

// Vertical metrics and the OS/2 and post rules, on fonts made for each case.
// All have hhea 900/-300/0 unless said, OS/2 typo 800/-200/90, Windows
// 950/350, cap height 700, strikeout 300/50.
TEST(FontMetrics, VerticalMetricsFromHheaOs2AndPost) {
  struct Case {
    const char* file;
    std::int16_t ascender, descender, line_gap, cap_height;
    std::optional<LineMetric> strikeout, underline;
    std::int16_t italic_angle;
    bool fixed;
  };
  const LineMetric strike{300, 50};
  const std::optional<LineMetric> no_line;
  // The fixtures' post tables leave the underline at 0/0 unless said.
  const std::optional<LineMetric> zero_line = LineMetric{0, 0};
  const Case cases[] = {
      // Version 4 with the typo flag: typographic values; italic -12.5 rounds
      // away from zero.
      {"qv_typo_on.ttf", 800, -200, 90, 700, strike, LineMetric{-150, 50}, -13, true},
      {"qv_typo_off.ttf", 900, -300, 0, 700, strike, zero_line, 0, false},
      // The flag means nothing before version 4.
      {"qv_typo_v3.ttf", 900, -300, 0, 700, strike, zero_line, 0, false},
      // hhea ascender and descender 0: typo ascender 0, so Windows ascent
      // 960; typo descender -210; typo line gap 70; version 1, so the cap
      // height is the ascender.
      {"qv_hhea_zero.ttf", 960, -210, 70, 960, strike, zero_line, 0, false},
      // Version 2 cut to 89 bytes has no cap height; 90 bytes has one.
      {"qv_os2_89.ttf", 900, -300, 0, 900, strike, zero_line, 0, false},
      {"qv_os2_90.ttf", 900, -300, 0, 700, strike, zero_line, 0, false},
      // A 68-byte table: typo and Windows values lie beyond its end and
      // count as 0; the strikeout lies inside it.
      {"qv_os2_short.ttf", 0, -300, 0, 0, strike, zero_line, 0, false},
      // No OS/2, no post.
      {"qv_no_os2_post.ttf", 900, -300, 0, 900, no_line, no_line, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const FontMetrics m = metrics_of(fixture(c.file));
    EXPECT_EQ(m.ascender, c.ascender);
    EXPECT_EQ(m.descender, c.descender);
    EXPECT_EQ(m.line_gap, c.line_gap);
    EXPECT_EQ(m.cap_height, c.cap_height);
    EXPECT_EQ(m.strikeout, c.strikeout);
    EXPECT_EQ(m.underline, c.underline);
    EXPECT_EQ(m.italic_angle, c.italic_angle);
    EXPECT_EQ(m.is_fixed_pitch, c.fixed);
  }
}

TEST(FontMetrics, UnitsPerEm2048AndCff) {
  const FontMetrics m = metrics_of(fixture("qv_kern_2048.ttf"));
  EXPECT_EQ(m.widths[0], 250);  // 512 units
  EXPECT_EQ(m.missing_width, 250);
  EXPECT_EQ(width_of(m, 'A'), 667);  // 1366 units
  EXPECT_EQ(width_of(m, 'W'), 944);  // 1933 units
  EXPECT_EQ(m.ascender, 928);
  EXPECT_EQ(m.descender, -236);
  EXPECT_EQ(width_of(m, 'B'), 0);  // no glyph

  bool cff = false;
  const FontMetrics c = metrics_of(fixture("qv_cff.otf"), &cff);
  EXPECT_TRUE(cff);
  EXPECT_EQ(c.missing_width, 250);
  EXPECT_EQ(width_of(c, 'A'), 500);
}

// Glyphs: 0 .notdef, 1 space, 2 A, 3 V, 4 T, 5 o, 6 W, 7 a.
TEST(FontMetrics, KerningSumsHorizontalSubtables) {
  using Pairs = KerningMap;
  // Version 0 table: format 0 AV -160, To 1, AT -100; a cross-stream and a
  // vertical subtable (ignored); format 2 Wo -205, Wa -307; format 0 AV -40.
  // AV sums to -200 units = -97.66 -> -98; To scales to 0 and is dropped.
  EXPECT_EQ(metrics_of(fixture("qv_kern_2048.ttf")).kerning,
            (Pairs{{{2, 3}, -98}, {{2, 4}, -49}, {{6, 5}, -100}, {{6, 7}, -150}}));
  // Version 1.0 table: format 3 AV -120, To -90; a state machine and a
  // cross-stream subtable (ignored); format 0 Wa -50.
  EXPECT_EQ(metrics_of(fixture("qv_kern_apple.ttf")).kerning,
            (Pairs{{{2, 3}, -120}, {{4, 5}, -90}, {{6, 7}, -50}}));
  // Two sorted format 0 subtables, merged: AV -160 - 40, AT -100, To 1; a
  // vertical one (Wo) ignored.
  EXPECT_EQ(metrics_of(fixture("qv_kern_two_f0.ttf")).kerning,
            (Pairs{{{2, 3}, -200}, {{2, 4}, -100}, {{4, 5}, 1}}));
  EXPECT_TRUE(metrics_of(fixture("qv_typo_on.ttf")).kerning.empty());
}

// The registry sums each subtable over all Latin-1 glyph pairs at once; a
// sorted format 0 subtable is walked rather than searched per pair. Both
// give the sums of the per-pair search, for the Debian fonts, the fixtures
// and format 0 pair lists that are out of order or repeat a pair.
TEST(KernTable, SummedSubtablesEqualThePairSearch) {
  const auto check = [](std::span<const std::uint8_t> table, const std::vector<std::uint16_t>& glyphs) {
    for (const auto& sub : detail::horizontal_kern_subtables(table)) {
      const std::size_t n = glyphs.size();
      std::vector<std::int32_t> sums(n * n, 7);
      detail::add_kern_pair_values(sub, glyphs, sums);
      for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
          ASSERT_EQ(sums[i * n + j], 7 + detail::kern_pair_value(sub, glyphs[i], glyphs[j]))
              << glyphs[i] << " " << glyphs[j];
        }
      }
    }
  };
  std::vector<std::filesystem::path> fonts = {fixture("qv_kern_2048.ttf"), fixture("qv_kern_apple.ttf"),
                                              fixture("qv_kern_two_f0.ttf")};
  for (const char* dir : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation2"}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) fonts.push_back(entry.path());
  }
  for (const auto& path : fonts) {
    SCOPED_TRACE(path.string());
    const auto bytes = read_bytes(path);
    const auto face = FontFace::parse(bytes);
    ASSERT_TRUE(face);
    const auto kern = face->impl().table(FT_MAKE_TAG('k', 'e', 'r', 'n'));
    if (!kern) continue;
    std::vector<std::uint16_t> glyphs;
    for (std::uint16_t g : FontMetrics::from_face(*face).first.glyph_ids) {
      if (g != 0) glyphs.push_back(g);
    }
    std::sort(glyphs.begin(), glyphs.end());
    glyphs.erase(std::unique(glyphs.begin(), glyphs.end()), glyphs.end());
    check(*kern, glyphs);
    // The font's kerning is every pair whose searched sum scales to a value
    // other than 0, however the registry gathered it.
    const auto subtables = detail::horizontal_kern_subtables(*kern);
    const float factor = 1000.0f / static_cast<float>(face->units_per_em());
    std::vector<KerningMap::value_type> want;
    for (std::uint16_t l : glyphs) {
      for (std::uint16_t r : glyphs) {
        std::int32_t sum = 0;
        for (const auto& sub : subtables) sum += detail::kern_pair_value(sub, l, r);
        const auto scaled = static_cast<std::int32_t>(std::round(static_cast<float>(std::clamp(sum, -32768, 32767)) * factor));
        if (scaled != 0) want.push_back({{l, r}, static_cast<std::int16_t>(std::clamp(scaled, -32768, 32767))});
      }
    }
    const KerningMap& got = FontMetrics::from_face(*face).first.kerning;
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin()));
  }
  // Version 0, one horizontal format 0 subtable of four pairs.
  const auto table = [](std::vector<std::array<std::uint16_t, 3>> pairs) {
    std::vector<std::uint8_t> t = {0, 0, 0, 1};
    const auto u16 = [&](std::uint16_t v) {
      t.push_back(static_cast<std::uint8_t>(v >> 8));
      t.push_back(static_cast<std::uint8_t>(v));
    };
    u16(0);
    u16(static_cast<std::uint16_t>(14 + 6 * pairs.size()));
    u16(0x0001);
    u16(static_cast<std::uint16_t>(pairs.size()));
    u16(0);
    u16(0);
    u16(0);
    for (const auto& p : pairs) {
      for (std::uint16_t v : p) u16(v);
    }
    return t;
  };
  const std::vector<std::uint16_t> glyphs = {2, 3, 4, 5};
  check(table({{2, 3, 0xFF60}, {2, 4, 30}, {3, 2, 12}, {5, 5, 0x8000}}), glyphs);  // sorted
  check(table({{3, 2, 12}, {2, 3, 0xFF60}, {5, 5, 9}, {2, 4, 30}}), glyphs);       // out of order
  check(table({{2, 3, 5}, {2, 3, 6}, {2, 4, 1}, {4, 4, 2}}), glyphs);              // a pair twice
}

TEST(CharacterMaps, SymbolFontUsesTheF000Offset) {
  const auto l = load(fixture("qv_symbol.ttf"));
  ASSERT_TRUE(l->face);
  const UnicodeCmapChoice choice = select_unicode_cmap(*l->face);
  EXPECT_TRUE(choice.is_symbolic);
  EXPECT_EQ(choice.subtable, std::optional<std::uint16_t>(0));
  // Glyph c - 31 sits at 0xF000 + c; code c finds it through the offset and
  // 0xF000 + c directly.
  EXPECT_EQ(cmap_glyph_index(*l->face, 0x41, choice), 0x41 - 31);
  EXPECT_EQ(cmap_glyph_index(*l->face, 0xF041, choice), 0x41 - 31);
  EXPECT_EQ(cmap_glyph_index(*l->face, 0x100, choice), std::nullopt);
  EXPECT_EQ(cmap_glyph_index(*l->face, 0x41, UnicodeCmapChoice{}), std::nullopt);

  const FontMetrics m = FontMetrics::from_face(*l->face).first;
  EXPECT_TRUE(m.is_symbolic);
  for (char32_t code = 32; code <= 255; ++code) {
    EXPECT_EQ(glyph_of(m, code), code - 31) << static_cast<std::uint32_t>(code);
    EXPECT_EQ(width_of(m, code), 400 + code) << static_cast<std::uint32_t>(code);
  }
  EXPECT_EQ(m.missing_width, 432);
}

TEST(CharacterMaps, ChoiceOfSubtable) {
  struct Case {
    std::filesystem::path path;
    bool symbolic;
    std::optional<std::uint16_t> subtable;
    // code -> glyph
    std::vector<std::pair<std::uint32_t, std::optional<std::uint16_t>>> lookups;
  };
  const Case cases[] = {
      // (3,0) and (3,1): Unicode only; "A" sits only in the symbol subtable.
      {fixture("qv_both_cmaps.ttf"), false, std::nullopt, {{0x41, std::nullopt}, {0x42, 3}, {0x20, 1}, {0xF041, std::nullopt}}},
      // Only a Macintosh subtable: used as it is, codes looked up directly.
      {fixture("qv_mac_cmap.ttf"), false, 0, {{0x41, 2}, {0xC9, 3}, {0x42, std::nullopt}}},
      {kDejaVuSans, false, std::nullopt, {{0x41, 36}, {0x110000, std::nullopt}, {0xD800, std::nullopt}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.filename().string());
    const auto l = load(c.path);
    ASSERT_TRUE(l->face);
    const UnicodeCmapChoice choice = select_unicode_cmap(*l->face);
    EXPECT_EQ(choice.is_symbolic, c.symbolic);
    EXPECT_EQ(choice.subtable, c.subtable);
    for (const auto& [code, glyph] : c.lookups) {
      EXPECT_EQ(cmap_glyph_index(*l->face, code, choice), glyph) << static_cast<std::uint32_t>(code);
    }
  }
  const FontMetrics both = metrics_of(fixture("qv_both_cmaps.ttf"));
  EXPECT_EQ(width_of(both, 'A'), 0);
  EXPECT_EQ(width_of(both, 'B'), 620);
}

}  // namespace
}  // namespace qv::font
