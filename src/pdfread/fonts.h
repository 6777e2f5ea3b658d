#pragma once
// PDF page resources and fonts: the Resources dictionary of a page or form
// read into PdfPageResources, and one font dictionary read into a PdfFont
// (codes to glyph ids, Unicode text and widths, and the embedded program).
// Shared by text extraction and the PDF rasteriser.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "pdfread/color_space.h"
#include "pdfread/reader.h"
#include "pdfread/to_unicode.h"

namespace qv::pdfread {

// Glyph id = CID, or a table of glyph ids indexed by CID.
struct CidToGidMap {
  enum class Kind : std::uint8_t { Identity, Table };
  Kind kind = Kind::Identity;
  std::vector<std::uint16_t> table;
  bool operator==(const CidToGidMap&) const = default;
};

using FontProgram = std::shared_ptr<const std::vector<std::uint8_t>>;

struct PdfFont {
  std::string base_font = "Helvetica";
  std::optional<CidToGidMap> cid_to_gid;               // Type0 fonts only
  std::unordered_map<std::uint16_t, float> widths;    // thousandths of the font size, each >= 0
  std::unordered_map<std::uint8_t, std::string> differences;
  float default_width = 0.0f;
  bool two_byte = false;
  bool win_ansi = false;
  ToUnicodeMap to_unicode;
  FontProgram program;  // shared, never copied

  // A deep copy of the tables; the program bytes stay shared.
  PdfFont clone() const { return *this; }
};

// Fonts of one document by base font name; the first program seen stays.
using FontProgramTable = std::map<std::string, FontProgram>;

struct PdfPageResources {
  std::map<std::string, PdfFont> fonts;
  std::map<std::string, ObjectId> xobjects;
  std::map<std::string, std::pair<float, float>> ext_g_states;  // fill alpha "ca", stroke alpha "CA"
  std::map<std::string, PdfColorSpace> color_spaces;             // supported spaces only
};

// Follows references (at most 128 in one chain); a loop, a longer chain or a
// missing object gives "pdf raster error: " and the reader's message.
util::Result<PdfObject, std::string> resolve_pdf_object(PdfDocument& doc, const PdfObject& object);
std::optional<float> pdf_object_as_float(PdfDocument& doc, const PdfObject& object);
std::optional<std::uint16_t> pdf_object_as_u16(PdfDocument& doc, const PdfObject& object);

// The BaseFont name without slashes, quotes and a six-letter subset prefix.
std::string normalize_base_font_name(const std::string& raw);

// Fonts already loaded, by the object that holds them: a reader of many
// pages that share fonts loads (and decodes) each once.
using PdfFontCache = std::map<ObjectId, PdfFont>;

util::Result<PdfPageResources, std::string> load_pdf_page_resources(PdfDocument& doc, const PdfObject& resources,
                                                                     FontProgramTable& programs,
                                                                     PdfFontCache* loaded_fonts = nullptr);
util::Result<PdfFont, std::string> load_pdf_font(PdfDocument& doc, const PdfObject& font);
FontProgram load_font_program(PdfDocument& doc, const PdfObject& descriptor);

}  // namespace qv::pdfread
