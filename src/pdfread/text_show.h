#pragma once
// Decoding shown PDF strings: character codes, Unicode text, advances and the
// text-matrix step. The drawing side belongs to the rasteriser.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdfread/content.h"
#include "pdfread/fonts.h"

namespace qv::pdfread {

// a b c d e f, PDF row-vector convention.
using PdfMatrix = std::array<float, 6>;
inline constexpr PdfMatrix kIdentityMatrix = {1, 0, 0, 1, 0, 0};

// m × n: apply m first, then n.
PdfMatrix multiply(const PdfMatrix& m, const PdfMatrix& n);

// The text fields of the graphics state that showing reads and moves.
struct PdfTextState {
  PdfMatrix ctm = kIdentityMatrix;
  PdfMatrix text_matrix = kIdentityMatrix;
  PdfMatrix text_line_matrix = kIdentityMatrix;
  float font_size = 12.0f;
  int text_render_mode = 0;
  float char_spacing = 0;
  float word_spacing = 0;
  float horizontal_scale = 1;  // Tz / 100, never negative
  float text_rise = 0;
  float leading = 0;
};

std::optional<std::vector<std::uint16_t>> decode_pdf_codes(std::string_view bytes, bool two_byte);
std::optional<std::vector<std::uint16_t>> pdf_string_codes(const PdfOperand& operand, const PdfFont* font);
// The Unicode text of a shown string; none for an operand that is not a string.
std::optional<std::string> pdf_string_text(const PdfOperand& operand, const PdfFont* font);
// The text of one code as drawn code by code.
std::string pdf_code_text(std::uint16_t code, const PdfFont& font);
bool is_word_space_code(const PdfFont& font, std::uint16_t code);
float pdf_code_advance(std::uint16_t code, const PdfTextState& state, const PdfFont& font);
struct StringAdvance {
  bool ok = false;
  float tx = 0;
};
StringAdvance pdf_string_advance(const PdfOperand& operand, const PdfTextState& state, const PdfFont* font,
                                 std::string_view text);
// The advance of text measured without codes: the embedded program's
// advances (face 0, Unicode map), else half the font size per character.
float estimate_text_advance(std::string_view text, const PdfTextState& state, const PdfFont* font);
void advance_text_matrix(PdfTextState& state, float tx);

}  // namespace qv::pdfread
