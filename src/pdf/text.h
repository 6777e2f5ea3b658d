#pragma once
// Text commands in content streams: SetFontName, SetFontSize and DrawString
// become one BT ... ET block per string. Standard and simple fonts get WinAnsi
// literals (with loss reports to the debug log); composite fonts get a shaped,
// positioned glyph array (cached per document by font, size and text) or,
// without shaping, glyph ids through the font's character map. Composite
// fonts record which text each glyph stands for, for their ToUnicode map.

#include <cstdint>
#include <string>
#include <string_view>

#include "canvas/geometry.h"
#include "pdf/pdf_writer.h"

namespace qv::pdf {

// The text state of one content stream; every page and form starts afresh.
struct TextState {
  std::string current_font = "Helvetica";
  canvas::Pt current_font_size = canvas::Pt::from_milli(12000);
  bool operator==(const TextState&) const = default;
};

// Sets the current font and registers it at once; a registration error ends
// the content stream.
Status set_font_name(PdfWriter& writer, TextState& state, std::string_view name);
void set_font_size(TextState& state, canvas::Pt size);
// Appends the text block for a string whose line top is y (y-down space of a
// page or form of height_milli thousandths of a point).
Status draw_string(PdfWriter& writer, const TextState& state, std::string& out, canvas::Pt x,
                   canvas::Pt y, std::string_view text, std::int64_t height_milli);

// The read-only forms, for content streams made on several threads at once
// (StreamEffects in pdf_writer.h). Both answer false, and change nothing,
// when the writer does not hold what they would otherwise register, or when
// the draw would write to the debug log.
bool font_resource_known(const PdfWriter& writer, std::string_view requested, StreamEffects& effects);
bool draw_string_readonly(const PdfWriter& writer, const TextState& state, std::string& out, canvas::Pt x,
                          canvas::Pt y, std::string_view text, std::int64_t height_milli, StreamEffects& effects);

struct WinAnsiLiteral {
  std::string body;  // escaped, without the parentheses; pure ASCII
  std::uint64_t lossy = 0;
  std::uint64_t fallbacks = 0;
  bool operator==(const WinAnsiLiteral&) const = default;
};
WinAnsiLiteral encode_winansi_literal(std::string_view text);

// One "pdf.winansi.lossy" debug record per font whose strings printed
// characters as "?": the font, how many were replaced and which characters
// (each once, in code point order). Written when the file is finished.
void write_winansi_losses(PdfWriter& w);

// The first 80 characters and "..." for longer texts, else the whole text.
std::string log_sample(std::string_view text);

std::string text_run_cache_key(std::string_view font_key, canvas::Pt size, std::string_view text);

}  // namespace qv::pdf
