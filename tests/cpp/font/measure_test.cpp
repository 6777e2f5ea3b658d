#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <utility>

#include "font/detail/runtime.h"
#include "font/font_registry.h"
#include "font/text_width.h"
#include "test_fonts.h"

namespace qv::font {
namespace {

using canvas::Pt;
using test::fixture;
using test::kDejaVuSans;
using test::kLiberationSans;

Pt milli(std::int64_t m) { return Pt::from_milli(m); }

FontRegistry make_registry() {
  FontRegistry reg;
  reg.register_file(kDejaVuSans, FontSourceKind::File);
  reg.register_file(kLiberationSans, FontSourceKind::File);
  reg.register_file(fixture("qv_kern_2048.ttf"), FontSourceKind::File);
  return reg;
}

TEST(MeasureText, EstimateForFontsThatAreNotRegistered) {
  const FontRegistry empty;
  const FontRegistry reg = make_registry();
  struct Case {
    std::int64_t size_milli;
    std::string text;
    std::int64_t want_milli;
  };
  const Case cases[] = {
      {10000, "abcde", 30000},       // 6 pt per character at 10 pt
      {1000, "abcde", 5000},         // 0.6 pt raised to the 1 pt floor
      {500, "ab", 2000},             // 0.3 pt raised to the floor
      {12000, "\xC3\xA9\xE4\xB8\xAD", 14400},  // characters, not bytes: 2 x 7.2
      {10000, "", 0},
      {-10000, "ab", 2000},          // a negative size still gets the floor
  };
  for (const Case& c : cases) {
    // Names of no font at all (the standard fonts are measured by their
    // widths, standard_fonts_test).
    for (const char* font : {"Arial", "Times", "DejaVu Sans Bold"}) {
      EXPECT_EQ(empty.measure_text(font, milli(c.size_milli), c.text), milli(c.want_milli)) << c.text;
      EXPECT_EQ(reg.measure_text(font, milli(c.size_milli), c.text), milli(c.want_milli)) << c.text;
    }
  }
  // The estimate is not cached: nothing for it in the cache.
  EXPECT_EQ(reg.cached_width({"abcde", 0, 10000}), std::nullopt);
}

// Widths from the tables with kerning (widths and pairs in thousandths of an
// em, worked out from the font tables).
TEST(MeasureText, TablePathSumsWidthsAndKerning) {
  const FontRegistry reg = make_registry();
  struct Case {
    std::string font;
    std::int64_t size_milli;
    std::string text;
    std::int64_t want_milli;
  };
  const Case cases[] = {
      {"DejaVu Sans", 10000, "A", 6840},
      {"DejaVu Sans", 10000, "AV", 13040},       // 684 + 684 - 64
      {"DejaVu Sans", 10000, "VA", 13040},
      {"DejaVu Sans", 10000, "To", 10530},       // 611 + 612 - 170
      {"DejaVu Sans", 10000, "A V", 16860},      // no pair across the space
      {"DejaVu Sans", 12500, "AV", 16300},
      {"Liberation Sans", 10000, "AV", 12600},   // 667 + 667 - 74
      {"QvKern", 12000, "AV", 14832},            // 667 + 667 - 98
      {"QvKern", 12000, "To", 14004},            // the 1-unit pair scaled to 0
      {"QvKern", 12000, "Wa", 16200},            // 944 + 556 - 150 (format 2)
      {"QvKern", 12000, "B", 0},                 // in the table range without a glyph: 0
      {"DejaVu Sans", 10000, "", 0},
      {"DejaVu Sans", -10000, "AV", -13040},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font + " " + c.text);
    EXPECT_EQ(reg.measure_text(c.font, milli(c.size_milli), c.text), milli(c.want_milli));
    EXPECT_EQ(table_text_width(reg.get(c.font)->metrics(), milli(c.size_milli), c.text), milli(c.want_milli));
  }
}

TEST(MeasureText, ShapingPathForTextBeyondLatin1) {
  FontRegistry reg = make_registry();
  const Pt ten = milli(10000);
  // Lam and alef shape into one ligature glyph of 1168 units:
  // (1168000 + 1024) / 2048 = 570 thousandths of an em.
  const std::string lam_alef = "\xD9\x84\xD8\xA7";
  EXPECT_EQ(reg.measure_text("DejaVu Sans", ten, lam_alef), milli(5700));
  // Latin with one Arabic letter is shaped as a whole: A 684 + V 684 +
  // alef 278, with the font's own AV kerning (-64) from its layout tables.
  EXPECT_EQ(reg.measure_text("DejaVu Sans", ten, "AV\xD8\xA7"), milli(15820));

  // With unicode_metrics off the tables answer: missing width (318) per
  // character outside Latin-1.
  FontRegistry off = make_registry();
  off.set_unicode_metrics(false);
  EXPECT_EQ(off.measure_text("DejaVu Sans", ten, lam_alef), milli(6360));
  EXPECT_EQ(off.measure_text("DejaVu Sans", ten, "\xE4\xB8\xAD\xE6\x96\x87"), milli(6360));
}

TEST(MeasureText, LongTextsAndMarkRunsAreNotCached) {
  const FontRegistry reg = make_registry();
  const Pt ten = milli(10000);
  // One base with a million-byte run of combining marks: shaping it would
  // take hours, so the text sums the glyphs' own advances instead.
  std::string marks = "a";
  for (int i = 0; i < 500000; ++i) marks += "\xCC\x81";  // U+0301, no advance of its own
  EXPECT_EQ(reg.measure_text("DejaVu Sans", ten, marks), reg.measure_text("DejaVu Sans", ten, "a"));
  // Just past the piece size, Arabic letters are still shaped: alef (278)
  // for every two bytes, the isolated form having the letter's advance.
  std::string alefs;
  while (alefs.size() <= kMaxShapedTextBytes) alefs += "\xD8\xA7";
  const std::int64_t count = static_cast<std::int64_t>(alefs.size() / 2);
  EXPECT_EQ(reg.measure_text("DejaVu Sans", ten, alefs), milli(count * 2780));
  // Texts that long are not kept in the width cache.
  EXPECT_EQ(reg.cached_width({marks, 0, 10000}), std::nullopt);
  EXPECT_EQ(reg.cached_width({alefs, 0, 10000}), std::nullopt);
}

// A text one character past the piece size measures as its shorter self
// plus that character, and any text measures within a glyph of the sum of
// two halves cut at a space.
TEST(MeasureText, WidthsDoNotJumpAtThePieceSize) {
  const FontRegistry reg = make_registry();
  const Pt size = milli(10000);
  struct Case {
    const char* name;
    std::string unit;   // repeated up to 8191 bytes, then padded with spaces
    std::string added;  // two bytes that take the text to 8193
  };
  const Case cases[] = {
      {"Arabic", "\xD8\xA7\xD9\x84\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD8\xB9\xD9\x84\xD9\x8A\xD9\x83\xD9\x85 ",
       "\xD8\xA7"},
      {"kerned Latin", "AVAST, To Wa office fly\xE2\x80\x99s. ", "To"},
  };
  for (const char* font : {"DejaVu Sans", "Liberation Sans"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(font) + ": " + c.name);
      std::string shorter;
      while (shorter.size() + c.unit.size() <= kMaxShapedTextBytes - 1) shorter += c.unit;
      shorter.append(kMaxShapedTextBytes - 1 - shorter.size(), ' ');
      const std::string longer = shorter + c.added;
      ASSERT_EQ(shorter.size(), 8191u);
      ASSERT_EQ(longer.size(), 8193u);

      const auto width = [&](std::string_view text) { return reg.measure_text(font, size, text).to_milli(); };
      // One em of the size bounds a glyph's width in these fonts.
      const std::int64_t glyph = size.to_milli();
      const ShapingCounts before = reg.shaping_counts();
      const std::int64_t w_shorter = width(shorter);
      EXPECT_EQ(reg.shaping_counts().shaped_pieces, before.shaped_pieces);
      const std::int64_t w_longer = width(longer);
      EXPECT_GT(reg.shaping_counts().shaped_pieces, before.shaped_pieces);
      EXPECT_LE(std::abs(w_longer - w_shorter - width(c.added)), glyph);
      for (const std::string* text : {&std::as_const(shorter), &longer}) {
        const std::size_t cut = text->rfind(' ', text->size() / 2) + 1;
        const std::int64_t halves = width(std::string_view(*text).substr(0, cut)) +
                                    width(std::string_view(*text).substr(cut));
        EXPECT_LE(std::abs(width(*text) - halves), glyph) << text->size();
      }
    }
  }
}

TEST(MeasureText, ControlCharactersLeaveTheTables) {
  const FontRegistry reg = make_registry();
  const Pt ten = Pt::from_milli(10000);
  const FontMetrics& m = reg.get("DejaVu Sans")->metrics();
  // A tab or newline is below the table range, so the text is shaped: the
  // control character becomes .notdef (1229 units: 600) instead of the
  // table's missing width (318).
  for (const std::string text : {"A\tV", "A\nV"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(reg.measure_text("DejaVu Sans", ten, text), milli(19680));  // 684 + 600 + 684
    EXPECT_EQ(table_text_width(m, ten, text), milli(16860));              // 684 + 318 + 684
  }
}

TEST(MeasureText, RightToLeftScripts) {
  const std::pair<std::string, bool> cases[] = {
      {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", true},   // Hebrew
      {"\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", true},  // Arabic
      {"Latin \xD8\xA7", true},                     // one Arabic letter
      {"\xEF\xBB\xBB", true},                        // U+FEFB presentation form
      {"\xF0\x9E\xB8\x80", true},                    // U+1EE00
      {"Latin \xE4\xB8\xAD", false},
      {"\xDF\xBF\xE0\xA4\x80", true},               // U+07FF (N'Ko) is in range
  };
  for (const auto& [text, rtl] : cases) EXPECT_EQ(detail::is_rtl_text(text), rtl) << text;
}

TEST(MeasureText, CachesWidthsOfRegisteredFonts) {
  const FontRegistry reg = make_registry();
  const Pt width = reg.measure_text("dejavu sans", milli(10000), "AV");
  EXPECT_EQ(reg.cached_width({"AV", 0, 10000}), width);
  EXPECT_EQ(reg.cached_width({"AV", 0, 10001}), std::nullopt);
  EXPECT_EQ(reg.cached_width({"AV", 1, 10000}), std::nullopt);
  // A second call gives the cached width.
  EXPECT_EQ(reg.measure_text("DejaVuSans", milli(10000), "AV"), width);

  // 20000 more distinct texts push the first key out.
  for (int i = 0; i < 20000; ++i) {
    reg.measure_text("DejaVu Sans", milli(10000), "w" + std::to_string(i));
  }
  EXPECT_EQ(reg.cached_width({"AV", 0, 10000}), std::nullopt);
  EXPECT_TRUE(reg.cached_width({"w0", 0, 10000}).has_value());
  EXPECT_TRUE(reg.cached_width({"w19999", 0, 10000}).has_value());
  EXPECT_EQ(reg.measure_text("DejaVu Sans", milli(10000), "AV"), width);
}

TEST(MeasureText, ManyThreadsGetTheSameWidths) {
  const FontRegistry reg = make_registry();
  const std::vector<std::string> texts = {"AVTo", "\xD9\x84\xD8\xA7", "Wa", "tab\there", "\xE4\xB8\xAD"};
  std::vector<Pt> expected;
  {
    const FontRegistry fresh = make_registry();
    for (const auto& t : texts) expected.push_back(fresh.measure_text("DejaVu Sans", milli(11000), t));
  }
  std::vector<std::jthread> threads;
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
          if (reg.measure_text("DejaVu Sans", milli(11000), texts[i]) != expected[i]) ++mismatches[t];
        }
      }
    });
  }
  threads.clear();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace qv::font
