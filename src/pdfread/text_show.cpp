/*
 * Turns the bytes of a shown PDF string into character codes, Unicode text and the distance the
 * text position moves. Text and advance are worked out separately from the same operand: the text
 * comes from the font's Unicode map or its byte encoding, the advance from its width table, or
 * from the embedded font program when the bytes give no codes. advance_text_matrix then applies
 * such a distance to the text state, the only state changed here; nothing is kept between calls.
 */
#include "pdfread/text_show.h"

#include <algorithm>
#include <cmath>

#include "pdfread/detail/text_util.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

namespace qv::pdfread {

namespace {

// Windows-1252 for 0x80..0x9F; 0 where it defines nothing.
constexpr char32_t kWin1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// A byte for which the table holds 0 keeps its own value as the code point: with win_ansi 0x80
// becomes U+20AC, while 0x81 stays U+0081. Without win_ansi the bytes are read as Latin-1.
char32_t byte_char(std::uint8_t b, bool win_ansi) {
  if (win_ansi && b >= 0x80 && b <= 0x9F && kWin1252[b - 0x80] != 0) return kWin1252[b - 0x80];
  return b;
}

void append_simple_byte(std::string& out, std::uint8_t b, const PdfFont& font) {
  if (auto it = font.differences.find(b); it != font.differences.end()) {
    out += it->second;
  } else {
    util::append_utf8(out, byte_char(b, font.win_ansi));
  }
}

float width_of(const PdfFont& font, std::uint16_t code) {
  auto it = font.widths.find(code);
  return std::max(it != font.widths.end() ? it->second : font.default_width, 0.0f);
}

}  // namespace

// The third column is implied as 0, 0, 1, so only the last row adds n[4] and n[5]. Moving by 10
// and then scaling by 2 gives a shift of 20; the other order gives 10.
PdfMatrix multiply(const PdfMatrix& m, const PdfMatrix& n) {
  return {m[0] * n[0] + m[1] * n[2],        m[0] * n[1] + m[1] * n[3],        m[2] * n[0] + m[3] * n[2],
          m[2] * n[1] + m[3] * n[3],        m[4] * n[0] + m[5] * n[2] + n[4], m[4] * n[1] + m[5] * n[3] + n[5]};
}

std::optional<std::vector<std::uint16_t>> decode_pdf_codes(std::string_view bytes, bool two_byte) {
  std::vector<std::uint16_t> codes;
  if (two_byte) {
    // An empty two-byte string gives no result, while an empty one-byte string gives an empty
    // list; pdf_string_advance treats the two differently.
    if (bytes.size() < 2) return std::nullopt;
    codes.reserve(bytes.size() / 2);
    // Codes are big-endian pairs, so the bytes 01 41 give 0x0141. An odd byte at the end is
    // dropped.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      codes.push_back(static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[i]) << 8) |
                                                 static_cast<unsigned char>(bytes[i + 1])));
    }
    return codes;
  }
  codes.reserve(bytes.size());
  for (char c : bytes) codes.push_back(static_cast<unsigned char>(c));
  return codes;
}

std::optional<std::vector<std::uint16_t>> pdf_string_codes(const PdfOperand& operand, const PdfFont* font) {
  if (!operand.is_string()) return std::nullopt;
  return decode_pdf_codes(operand.bytes, font != nullptr && font->two_byte);
}

std::optional<std::string> pdf_string_text(const PdfOperand& operand, const PdfFont* font) {
  if (!operand.is_string()) return std::nullopt;
  const std::string& b = operand.bytes;
  if (font != nullptr && !font->to_unicode.empty()) {
    if (b.empty()) return std::string();
    // The pair reading is tried first whatever two_byte says, and one hit in the map is enough to
    // accept it. Without a hit its output is thrown away and the bytes are looked up singly: 41
    // 42, with a map that holds only 0x41 and 0x42, fails as 0x4142 and then matches twice.
    if (b.size() % 2 == 0) {
      std::string out;
      bool found = false;
      for (std::size_t i = 0; i < b.size(); i += 2) {
        const auto code = static_cast<std::uint16_t>((static_cast<unsigned char>(b[i]) << 8) |
                                                     static_cast<unsigned char>(b[i + 1]));
        if (auto it = font->to_unicode.find(code); it != font->to_unicode.end()) {
          out += it->second;
          found = true;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
          out += '?';
        } else {
          util::append_utf8(out, code);
        }
      }
      if (found) return out;
    }
    std::string out;
    bool found = false;
    for (char c : b) {
      const auto code = static_cast<std::uint16_t>(static_cast<unsigned char>(c));
      if (auto it = font->to_unicode.find(code); it != font->to_unicode.end()) {
        out += it->second;
        found = true;
      } else {
        util::append_utf8(out, code);
      }
    }
    if (found) return out;
  }
  if (font != nullptr && !font->two_byte) {
    std::string out;
    for (char c : b) append_simple_byte(out, static_cast<std::uint8_t>(c), *font);
    return out;
  }
  // Reached without a font, or with a two-byte font whose map is empty or matched nothing.
  return PdfDocument::text_string(b);
}

// The code is already split, so no second reading is tried. An unmapped surrogate in a two-byte
// font gives empty text here, where pdf_string_text writes a question mark.
std::string pdf_code_text(std::uint16_t code, const PdfFont& font) {
  if (!font.to_unicode.empty()) {
    if (auto it = font.to_unicode.find(code); it != font.to_unicode.end()) return it->second;
  }
  std::string out;
  if (font.two_byte) {
    if (code < 0xD800 || code > 0xDFFF) util::append_utf8(out, code);
    return out;
  }
  append_simple_byte(out, static_cast<std::uint8_t>(code & 0xFF), font);
  return out;
}

bool is_word_space_code(const PdfFont& font, std::uint16_t code) {
  if (code == 32) return true;
  if (code < 256) {
    if (auto it = font.differences.find(static_cast<std::uint8_t>(code)); it != font.differences.end()) {
      const std::string& t = it->second;
      bool all_space = true;
      for (std::size_t i = 0; i < t.size();) {
        const auto c = util::decode_utf8(t, i);
        if (c.code != 0x20 && c.code != 0xA0) all_space = false;
        i += c.length;
      }
      if (all_space) return true;
    }
  }
  auto it = font.to_unicode.find(code);
  return it != font.to_unicode.end() && it->second == " ";
}

// Widths are in thousandths of the font size: size 12, width 500 and character spacing 0.5 give 6
// + 0.5 = 6.5. The horizontal scale covers the spacing too, so at 0.5 the result is 3.25.
// pdf_string_advance repeats this formula, and the two must change together.
float pdf_code_advance(std::uint16_t code, const PdfTextState& state, const PdfFont& font) {
  float a = state.font_size * width_of(font, code) / 1000.0f + state.char_spacing;
  if (is_word_space_code(font, code)) a += state.word_spacing;
  return a * std::max(state.horizontal_scale, 0.0f);
}

StringAdvance pdf_string_advance(const PdfOperand& operand, const PdfTextState& state, const PdfFont* font,
                                 std::string_view text) {
  if (!operand.is_string() || font == nullptr) return {false, 0.0f};
  const auto codes = decode_pdf_codes(operand.bytes, font->two_byte);
  // Only a two-byte font with fewer than two bytes gets here; the decoded text is measured
  // instead.
  if (!codes) return {true, estimate_text_advance(text, state, font)};
  if (codes->empty()) return {true, 0.0f};
  float sum = 0;
  for (std::uint16_t c : *codes) {
    sum += state.font_size * width_of(*font, c) / 1000.0f + state.char_spacing;
    if (is_word_space_code(*font, c)) sum += state.word_spacing;
  }
  return {true, sum * std::max(state.horizontal_scale, 0.0f)};
}

float estimate_text_advance(std::string_view text, const PdfTextState& state, const PdfFont* font) {
  const float half = std::max(state.font_size, 0.01f) * 0.5f;
  // With an embedded program the parser's advances stand in for the codes'
  // widths; characters it cannot measure get half an em.
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (font != nullptr && font->program && !font->program->empty() && FT_Init_FreeType(&library) == 0) {
    // FreeType reads the program's bytes in place, so they must stay alive until FT_Done_Face.
    if (FT_New_Memory_Face(library, font->program->data(), static_cast<FT_Long>(font->program->size()), 0, &face) != 0) {
      face = nullptr;
    } else if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
      FT_Done_Face(face);
      face = nullptr;
    }
  }
  const float upem = face != nullptr && face->units_per_EM != 0 ? static_cast<float>(face->units_per_EM) : 1.0f;
  float tx = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = util::decode_utf8(text, i);
    i += c.length;
    float advance = half;
    if (face != nullptr) {
      FT_Fixed units = 0;
      const FT_UInt glyph = FT_Get_Char_Index(face, c.code);
      // Glyph 0 means the face lacks the character. FT_LOAD_NO_SCALE gives font units, hence the
      // division by upem: size 12 with 1024 of 2048 units gives 6.
      if (glyph != 0 && FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &units) == 0 && units > 0) {
        advance = state.font_size / upem * static_cast<float>(units);
      }
    }
    tx += advance + state.char_spacing;
    if (c.code == 0x20) tx += state.word_spacing;
  }
  if (face != nullptr) FT_Done_Face(face);
  if (library != nullptr) FT_Done_FreeType(library);
  return tx * std::max(state.horizontal_scale, 0.0f);
}

// Same as multiplying a shift of (tx, 0) by the text matrix, so the step follows the matrix's
// first row: with a scale of 2, a tx of 5 moves the origin by 10. text_line_matrix stays as it
// was.
void advance_text_matrix(PdfTextState& state, float tx) {
  state.text_matrix[4] = state.text_matrix[4] + tx * state.text_matrix[0];
  state.text_matrix[5] = state.text_matrix[5] + tx * state.text_matrix[1];
}

}  // namespace qv::pdfread
