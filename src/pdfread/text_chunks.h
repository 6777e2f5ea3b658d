#pragma once
// The text of one page as chunks, one per text line: shows on one baseline
// are joined, with a space at a gap over 0.2 em or a TJ step below -200.
// Resources are inherited from the page tree; form XObjects are followed
// (each form once on the current path, at most 32 deep). A stream or font
// that fails gives an error chunk and the rest of the page goes on.

#include <string>
#include <vector>

#include "pdfread/fonts.h"
#include "pdfread/reader.h"

namespace qv::pdfread {

// Text, or an error with its display text.
struct TextChunk {
  bool is_error = false;
  std::string text;  // the line's text, or the error message
  bool operator==(const TextChunk&) const = default;
};

inline constexpr unsigned kMaxFormDepth = 32;

// `fonts`, when given, keeps the fonts loaded for the next pages of the
// same document.
std::vector<TextChunk> extract_page_text_chunks(PdfDocument& doc, ObjectId page, PdfFontCache* fonts = nullptr);

// The name of our extractor, as the file-based reports show it.
inline constexpr const char* kExtractorName = "quirevane-pdfread";

}  // namespace qv::pdfread
