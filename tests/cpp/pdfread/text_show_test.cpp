/*
 * Checks how the bytes of a shown string become text, character codes and a distance along the
 * line. Fonts and text states are filled in by hand, with no PDF behind them, so each test sets
 * just the fields that matter to it. The distances are worked out from widths in thousandths of
 * the font size plus the spacing in the text state, or estimated when the font's widths cannot be
 * applied.
 */
#include "pdfread/text_show.h"

#include <gtest/gtest.h>

#include <fstream>

namespace qv::pdfread {
namespace {

PdfOperand str(std::string bytes) {
  PdfOperand o;
  o.kind = PdfObjectKind::String;
  o.bytes = std::move(bytes);
  return o;
}

TEST(TextShow, StringText) {
  PdfFont win;
  win.win_ansi = true;
  PdfFont latin;
  PdfFont diffs;
  // Only code 0x41 is renamed. The "B" after it has no entry and is decoded as usual, which gives
  // "fiB".
  diffs.differences = {{0x41, "fi"}};
  PdfFont mapped;
  // The map holds one two-byte code and one single-byte code. "AA" reads as 0x4141, which is not
  // in it, so the bytes are looked up singly and each 0x41 gives "Z".
  mapped.to_unicode = {{0x0102, "\u03B1"}, {0x41, "Z"}};
  mapped.two_byte = true;
  PdfFont two_byte_unmapped;
  // With no map at all, the string's own byte order mark FE FF decides, and the rest is read as
  // UTF-16.
  two_byte_unmapped.two_byte = true;
  const struct {
    const PdfFont* font;
    std::string bytes;
    std::string expected;
  } cases[] = {
      {&win, "\x80\x81", "\u20AC\u0081"},
      {&latin, "\x80", "\u0080"},
      {&diffs, "AB", "fiB"},
      {&mapped, "\x01\x02", "\u03B1"},
      // No two-byte code is in the map: read again byte by byte.
      {&mapped, "AA", "ZZ"},
      {&mapped, "", ""},
      {&two_byte_unmapped, std::string("\xFE\xFF\x00\x41", 4), "A"},
      {nullptr, "caf\xE9", "caf\u00E9"},  // PDFDocEncoding
  };
  for (const auto& c : cases) EXPECT_EQ(pdf_string_text(str(c.bytes), c.font), c.expected) << c.bytes;
  PdfOperand name;
  name.kind = PdfObjectKind::Name;
  EXPECT_FALSE(pdf_string_text(name, &win));
  EXPECT_FALSE(pdf_string_codes(name, &win));
  EXPECT_FALSE(pdf_string_codes(str("x"), &two_byte_unmapped));
  // A lone byte at the end is dropped. The one-byte string above has no complete code, so it gives
  // none at all.
  EXPECT_EQ(pdf_string_codes(str("\x01\x02\x03"), &two_byte_unmapped), (std::vector<std::uint16_t>{0x0102}));
}

TEST(TextShow, Advances) {
  PdfFont f;
  f.widths = {{65, 500}};
  f.default_width = 250;
  PdfTextState s;
  s.font_size = 10;
  s.char_spacing = 1;
  s.word_spacing = 5;
  const auto a = pdf_string_advance(str("A A"), s, &f, "A A");
  ASSERT_TRUE(a.ok);
  // An "A" is 500/1000 of 10 points plus 1 of character spacing, so 6. The space takes the default
  // width, 2.5, and adds word spacing: 2.5 + 1 + 5 = 8.5. The total is 20.5.
  EXPECT_FLOAT_EQ(a.tx, (5 + 1) + (2.5f + 1 + 5) + (5 + 1));
  s.horizontal_scale = 0.5f;
  // The horizontal scale applies to the width and the spacing together: (5 + 1) * 0.5.
  EXPECT_FLOAT_EQ(pdf_code_advance(65, s, f), 3.0f);
  EXPECT_FALSE(pdf_string_advance(str("A"), s, nullptr, "A").ok);
  EXPECT_FLOAT_EQ(pdf_string_advance(str(""), s, &f, "").tx, 0.0f);
  PdfFont two;
  two.two_byte = true;
  s.horizontal_scale = 1;
  // A one-byte string in a two-byte font: estimated, half an em per character.
  EXPECT_FLOAT_EQ(pdf_string_advance(str("x"), s, &two, "xy").tx, (5 + 1) * 2);
  advance_text_matrix(s, 4);
  // Element 4 is the horizontal offset, which starts at 0.
  EXPECT_FLOAT_EQ(s.text_matrix[4], 4);
}

TEST(TextShow, EstimateWithAnEmbeddedProgram) {
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  if (!in) GTEST_SKIP() << "DejaVu Sans missing";
  PdfFont f;
  f.program = std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                                std::istreambuf_iterator<char>());
  PdfTextState s;
  s.font_size = 20;
  // DejaVu Sans: 2048 units per em, "i" 569 units wide; U+E000 has no glyph.
  EXPECT_FLOAT_EQ(estimate_text_advance("i", s, &f), 20.0f / 2048 * 569);
  EXPECT_FLOAT_EQ(estimate_text_advance("\uE000", s, &f), 10.0f);
  PdfFont broken;
  broken.program = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
  // Three bytes are no font, so each character falls back to half an em: 2 * 10.
  EXPECT_FLOAT_EQ(estimate_text_advance("ii", s, &broken), 20.0f);
}

TEST(TextShow, WordSpaceCodes) {
  PdfFont f;
  f.differences = {{7, " "}, {8, "x"}};
  f.to_unicode = {{9, " "}, {8, " "}};
  // Code 32 counts without an entry in either table, while 10 has no entry and does not.
  EXPECT_TRUE(is_word_space_code(f, 32));
  EXPECT_TRUE(is_word_space_code(f, 7));
  EXPECT_TRUE(is_word_space_code(f, 8));  // its Differences text is no space: the ToUnicode entry decides
  EXPECT_TRUE(is_word_space_code(f, 9));
  EXPECT_FALSE(is_word_space_code(f, 10));
}

}  // namespace
}  // namespace qv::pdfread
