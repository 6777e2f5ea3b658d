#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include <hb.h>

#include "font/font_registry.h"
#include "test_fonts.h"

namespace qv::font {
namespace {

using canvas::Pt;
using test::fixture;
using test::kDejaVuSans;
using test::kLiberationSans;

FontRegistry make_registry() {
  FontRegistry reg;
  reg.register_file(kDejaVuSans, FontSourceKind::File);
  reg.register_file(kLiberationSans, FontSourceKind::File);
  reg.register_file(fixture("qv_kern_2048.ttf"), FontSourceKind::File);
  return reg;
}

// Thousandths of an em as the shaping path of measure_text rounds them.
std::int32_t milli_em(std::int32_t units, std::uint32_t upem) {
  return static_cast<std::int32_t>((std::int64_t{units} * 1000 + upem / 2) / upem);
}

TEST(ShapeRun, LatinAgreesWithMeasurementAndTables) {
  const FontRegistry reg = make_registry();
  for (const char* name : {"DejaVu Sans", "Liberation Sans", "QvKern"}) {
    SCOPED_TRACE(name);
    const RegisteredFont& font = *reg.get(name);
    const FontMetrics& m = font.metrics();
    // Each letter alone: the font's own glyph, advancing by its own width,
    // which the tables hold in thousandths of an em.
    for (char c : std::string("AVWaoT w.")) {
      const auto shaped = reg.shape_run(font, std::string(1, c));
      ASSERT_TRUE(shaped);
      ASSERT_EQ(shaped->glyphs.size(), 1u) << c;
      const ShapedGlyph& g = shaped->glyphs[0];
      const std::size_t i = static_cast<unsigned char>(c) - 32;
      if (m.glyph_ids[i] == 0) continue;  // the tiny font has a few letters only
      EXPECT_EQ(g.glyph, m.glyph_ids[i]) << c;
      EXPECT_EQ(g.cluster, 0u);
      EXPECT_EQ(g.x_advance, g.glyph_advance) << c;
      EXPECT_EQ(std::lround(static_cast<float>(g.glyph_advance) * (1000.0f / shaped->units_per_em)),
                m.widths[i])
          << c;
    }
    // A whole line with a tab takes measure_text's shaping path; the shaped
    // advances, kerning included, add up to the same width.
    const std::string line = "AVAST, To Wa\tdone.";
    const auto shaped = reg.shape_run(font, line);
    ASSERT_TRUE(shaped);
    ASSERT_EQ(shaped->glyphs.size(), line.size());
    std::int32_t sum = 0;
    for (std::size_t k = 0; k < shaped->glyphs.size(); ++k) {
      EXPECT_EQ(shaped->glyphs[k].cluster, k);  // left to right, one glyph per byte
      sum += milli_em(shaped->glyphs[k].x_advance, shaped->units_per_em);
    }
    const Pt size = Pt::from_milli(11000);
    EXPECT_EQ(reg.measure_text(name, size, line), size.mul_div(sum, 1000));
  }
  EXPECT_EQ(reg.shape_run(*reg.get("DejaVu Sans"), "A")->units_per_em, 2048u);
  EXPECT_EQ(reg.shape_run(*reg.get("Liberation Sans"), "A")->units_per_em, 2048u);
}

TEST(ShapeRun, ArabicLigatureAndRightToLeftClusters) {
  const FontRegistry reg = make_registry();
  const RegisteredFont& font = *reg.get("DejaVu Sans");
  // Seen, lam, alef, meem at byte offsets 0, 2, 4 and 6. Lam and alef join
  // into one ligature glyph; the glyphs come in visual order, right to left,
  // so the clusters run down.
  const std::string salam = "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";
  const auto shaped = reg.shape_run(font, salam);
  ASSERT_TRUE(shaped);
  std::vector<std::uint32_t> clusters;
  for (const ShapedGlyph& g : shaped->glyphs) {
    clusters.push_back(g.cluster);
    EXPECT_NE(g.glyph, 0u);
  }
  EXPECT_EQ(clusters, (std::vector<std::uint32_t>{6, 2, 0}));
  // The ligature is neither letter's own glyph.
  const auto lam = reg.glyph_index(font, U'\u0644');
  const auto alef = reg.glyph_index(font, U'\u0627');
  ASSERT_TRUE(lam && alef);
  EXPECT_NE(shaped->glyphs[1].glyph, *lam);
  EXPECT_NE(shaped->glyphs[1].glyph, *alef);
  // Lam and alef alone: the isolated ligature, 1168 units wide as
  // measure_text counts it.
  const auto lam_alef = reg.shape_run(font, "\xD9\x84\xD8\xA7");
  ASSERT_TRUE(lam_alef);
  ASSERT_EQ(lam_alef->glyphs.size(), 1u);
  EXPECT_EQ(lam_alef->glyphs[0].cluster, 0u);
  EXPECT_NE(lam_alef->glyphs[0].glyph, *lam);
  EXPECT_EQ(lam_alef->glyphs[0].x_advance, 1168);
}

TEST(ShapeRun, MarksCarryOffsets) {
  const FontRegistry reg = make_registry();
  const RegisteredFont& font = *reg.get("DejaVu Sans");
  // A base with two combining marks: one cluster of three glyphs, the marks
  // placed by offsets rather than advances.
  const auto shaped = reg.shape_run(font, "x\xCC\x81\xCC\xA3");
  ASSERT_TRUE(shaped);
  ASSERT_EQ(shaped->glyphs.size(), 3u);
  bool offset = false;
  for (const ShapedGlyph& g : shaped->glyphs) {
    EXPECT_EQ(g.cluster, 0u);
    offset = offset || g.x_offset != 0 || g.y_offset != 0;
  }
  EXPECT_TRUE(offset);
  EXPECT_EQ(shaped->glyphs[1].x_advance, 0);
}

TEST(ShapeRun, OddInputs) {
  const FontRegistry reg = make_registry();
  const RegisteredFont& font = *reg.get("DejaVu Sans");
  // An empty text shapes to no glyphs.
  const auto empty = reg.shape_run(font, "");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->glyphs.empty());
  // Broken UTF-8 still shapes; each bad byte is a replacement character.
  const auto broken = reg.shape_run(font, "a\xFF\xC3");
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->glyphs.size(), 3u);
  // A character the font lacks gives glyph 0 with the missing glyph's advance.
  ASSERT_FALSE(reg.glyph_index(font, U'\u4E2D'));
  const auto missing = reg.shape_run(font, "\xE4\xB8\xAD");
  ASSERT_TRUE(missing);
  ASSERT_EQ(missing->glyphs.size(), 1u);
  EXPECT_EQ(missing->glyphs[0].glyph, 0u);
  EXPECT_GT(missing->glyphs[0].glyph_advance, 0);

  // A record that is not this registry's own (a copy, or another registry's)
  // gets nothing.
  const RegisteredFont copy = font;
  EXPECT_FALSE(reg.shape_run(copy, "A"));
  EXPECT_FALSE(reg.glyph_index(copy, U'A'));
  const FontRegistry other = make_registry();
  EXPECT_FALSE(other.shape_run(font, "A"));
  EXPECT_FALSE(FontRegistry().glyph_index(font, U'A'));
}

// The registry's kept character map answers exactly as cmap_glyph_index on a
// freshly parsed face, for every Unicode scalar value and every kind of
// character map.
TEST(GlyphIndex, MatchesCmapLookupForEveryScalarValue) {
  FontRegistry reg;
  const std::vector<std::filesystem::path> paths = {kDejaVuSans, fixture("qv_symbol.ttf"),
                                                    fixture("qv_both_cmaps.ttf"), fixture("qv_mac_cmap.ttf"),
                                                    fixture("qv_cjk.ttf")};
  for (const auto& path : paths) reg.register_file(path, FontSourceKind::File);
  ASSERT_EQ(reg.fonts().size(), paths.size());
  for (const RegisteredFont& font : reg.fonts()) {
    SCOPED_TRACE(font.name);
    const auto face = FontFace::parse(font.data);
    ASSERT_TRUE(face);
    const UnicodeCmapChoice choice = select_unicode_cmap(*face);
    std::size_t found = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
      if (c == 0xD800) c = 0xE000;
      const auto direct = cmap_glyph_index(*face, c, choice);
      ASSERT_EQ(reg.glyph_index(font, c), direct) << std::hex << static_cast<std::uint32_t>(c);
      found += direct.has_value();
    }
    EXPECT_GT(found, 0u);
    // Surrogates and values beyond U+10FFFF are not characters.
    EXPECT_FALSE(reg.glyph_index(font, 0xD800));
    EXPECT_FALSE(reg.glyph_index(font, 0x110000));
  }
}

TEST(ShapeRun, ManyThreadsGetTheSameGlyphs) {
  const FontRegistry reg = make_registry();
  const RegisteredFont& font = *reg.get("DejaVu Sans");
  const std::vector<std::string> texts = {
      "AVAST, To Wa",
      "\xD8\xA7\xD9\x84\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD8\xB9\xD9\x84\xD9\x8A\xD9\x83\xD9\x85",
      "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
      "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87",
      "x\xCC\x81\xCC\xA3 office",
  };
  std::vector<ShapedText> expected;
  for (const auto& t : texts) expected.push_back(*reg.shape_run(font, t));
  const auto alef = reg.glyph_index(font, U'\u0627');
  ASSERT_TRUE(alef);
  constexpr int kThreads = 8;
  std::vector<int> mismatches(kThreads, 0);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int round = 0; round < 100; ++round) {
          for (std::size_t i = 0; i < texts.size(); ++i) {
            const auto shaped = reg.shape_run(font, texts[i]);
            if (!shaped || *shaped != expected[i]) ++mismatches[t];
          }
          if (reg.glyph_index(font, U'\u0627') != alef) ++mismatches[t];
        }
      });
    }
  }
  EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

// The whole text shaped in one run straight by the shaper, properties
// guessed from the text, as a reference for the pieces.
ShapedText one_run(const RegisteredFont& font, std::string_view text) {
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(font.data.data()),
                                   static_cast<unsigned int>(font.data.size()), HB_MEMORY_MODE_READONLY, nullptr,
                                   nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* hb = hb_font_create(face);
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(hb, buffer, nullptr, 0);
  unsigned int count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
  ShapedText out;
  out.units_per_em = hb_face_get_upem(face);
  for (unsigned int i = 0; i < count; ++i) {
    out.glyphs.push_back({infos[i].codepoint, infos[i].cluster, pos[i].x_advance, pos[i].x_offset,
                          pos[i].y_offset, static_cast<std::int32_t>(hb_font_get_glyph_h_advance(hb, infos[i].codepoint))});
  }
  hb_buffer_destroy(buffer);
  hb_font_destroy(hb);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return out;
}

std::string repeated(std::string_view unit, std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += unit;
  return out;
}

// Long texts are shaped in pieces cut where the shaper says nothing
// changes, so they come out glyph for glyph as the one run would.
TEST(ShapeRun, LongTextsInPiecesMatchOneRun) {
  const FontRegistry reg = make_registry();
  const std::pair<const char*, std::string> cases[] = {
      // A quotation mark beyond Latin-1, so that measuring shapes too.
      {"kerned Latin", repeated("AVAST, To Wa office fly\xE2\x80\x99s. ", 30000)},
      {"Arabic", repeated("\xD8\xA7\xD9\x84\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD8\xB9\xD9\x84\xD9\x8A\xD9\x83\xD9\x85 ",
                          30000)},
      {"Arabic without spaces", repeated("\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85\xD8\xB9\xD9\x84\xD9\x8A\xD9\x83", 30000)},
      {"Hebrew", repeated("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D ", 20000)},
      {"Devanagari", repeated("\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87 ", 20000)},
      {"Latin with marks", repeated("x\xCC\x81\xCC\xA3" "e\xCC\x88 ", 20000)},
      {"no spaces at all", repeated("AVWAffi\xE2\x80\x99To", 20000)},
  };
  for (const char* name : {"DejaVu Sans", "Liberation Sans"}) {
    const RegisteredFont& font = *reg.get(name);
    for (const auto& [what, text] : cases) {
      SCOPED_TRACE(std::string(name) + ": " + what);
      ASSERT_GT(text.size(), kMaxShapedTextBytes);
      const auto shaped = reg.shape_run(font, text);
      ASSERT_TRUE(shaped);
      const ShapedText whole = one_run(font, text);
      ASSERT_EQ(shaped->glyphs.size(), whole.glyphs.size());
      EXPECT_TRUE(shaped->glyphs == whole.glyphs);
      std::int64_t sum = 0;
      for (const ShapedGlyph& g : whole.glyphs) sum += milli_em(g.x_advance, whole.units_per_em);
      EXPECT_EQ(reg.measure_text(name, Pt::from_milli(1000), text), Pt::from_milli(sum));
    }
  }
  EXPECT_GT(reg.shaping_counts().shaped_pieces, 0u);
}

// Only a long run of marks on one base is left unshaped; the decision is
// made before the shaper sees the text.
TEST(ShapeRun, AbsurdMarkRunsAreNotShaped) {
  const FontRegistry reg = make_registry();
  const RegisteredFont& font = *reg.get("DejaVu Sans");
  const auto marks = [](std::size_t n) {
    std::string text = "a";
    for (std::size_t i = 0; i < n; ++i) text += "\xCC\x81";
    return text;
  };
  const Pt ten = Pt::from_milli(10000);
  struct Case {
    std::string text;
    bool shaped;
  };
  const Case cases[] = {
      {marks(kMaxCombiningMarkRun), true},
      {marks(kMaxCombiningMarkRun + 1), false},
      {marks(100000), false},
      // As many marks, spread over bases: ordinary text, shaped in pieces.
      {repeated("a\xCC\x81\xCC\xA3", 300000), true},
      // A long run of enclosing (Me) and spacing (Mc) marks counts as well.
      {"a" + repeated("\xE2\x83\x9D", 3 * (kMaxCombiningMarkRun + 1)), false},
      {"\xE0\xA4\x95" + repeated("\xE0\xA4\xBE", 3 * (kMaxCombiningMarkRun + 1)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    EXPECT_EQ(has_unshapable_mark_run(c.text), !c.shaped);
    const ShapingCounts before = reg.shaping_counts();
    const Pt width = reg.measure_text("DejaVu Sans", ten, c.text);
    const auto run = reg.shape_run(font, c.text);
    const ShapingCounts after = reg.shaping_counts();
    EXPECT_EQ(run.has_value(), c.shaped);
    if (c.shaped) {
      EXPECT_GT(after.shaper_runs, before.shaper_runs);
      EXPECT_EQ(after.mark_run_texts, before.mark_run_texts);
    } else {
      // Never handed to the shaper: measured from the character map.
      EXPECT_EQ(after.shaper_runs, before.shaper_runs);
      EXPECT_EQ(after.mark_run_texts, before.mark_run_texts + 2);
      EXPECT_GT(width, Pt());
    }
  }
  EXPECT_EQ(reg.measure_text("DejaVu Sans", ten, marks(100000)), reg.measure_text("DejaVu Sans", ten, "a"));
}

}  // namespace
}  // namespace qv::font
