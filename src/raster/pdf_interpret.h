#pragma once
// The content interpreter of existing PDF pages: operations of a content
// stream become draw commands of a page (points in top-down page space,
// colours in RGB), with forms drawn in place and images turned into data
// URIs. Used by the PDF page rasteriser (raster/pdf_raster.h).

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "canvas/command.h"
#include "pdfread/color_space.h"
#include "pdfread/content.h"
#include "pdfread/fonts.h"
#include "pdfread/text_show.h"
#include "util/result.h"

namespace qv::raster {

// Forms drawn inside forms nest at most this deep; deeper ones draw nothing.
inline constexpr int kMaxPdfFormDepth = 32;
// Saved states nest at most this deep in one stream: a deeper q and its Q
// do nothing, so a stream of q alone cannot hold a state copy per byte.
inline constexpr std::size_t kMaxPdfSaveDepth = 1024;
// Commands recorded for one page; past this the file fails. Each costs
// its record (88 bytes) and its replay, so a page stays within about a
// hundred megabytes and a second or two of drawing (below a power of two,
// so that the page's vector never doubles past it).
inline constexpr std::size_t kMaxPdfPageCommands = 1'000'000;
// Glyphs shown on one page, its forms included: a glyph run of an embedded
// font is one command however many glyphs it draws.
inline constexpr std::uint64_t kMaxPdfPageGlyphs = std::uint64_t{1} << 20;
// Commands and glyphs over all pages of a file: this many per byte of the
// file, and at least kMinPdfFileDrawCost, so pages that each draw the same
// heavy form cannot multiply the cost of a small file.
inline constexpr std::uint64_t kPdfDrawCostPerInputByte = 64;
inline constexpr std::uint64_t kMinPdfFileDrawCost = std::uint64_t{1} << 22;

struct PdfGraphicsState {
  std::string font_name = "Helvetica";
  std::optional<std::string> font_resource;
  std::optional<pdfread::PdfColorSpace> fill_color_space = pdfread::PdfColorSpace::device(pdfread::DeviceColorKind::Gray);
  std::optional<pdfread::PdfColorSpace> stroke_color_space = pdfread::PdfColorSpace::device(pdfread::DeviceColorKind::Gray);
  pdfread::PdfTextState text;  // holds the ctm and the text fields
  float fill_alpha = 1, stroke_alpha = 1;
  float group_fill_alpha = 1, group_stroke_alpha = 1;
  canvas::Color fill_color;  // the last fill colour set (stencil masks paint with it)
  // Line width and dash in user space; they are emitted scaled by the
  // current transformation, and again at a paint when that scale changed.
  float line_width = 1;
  std::vector<float> dash;
  float dash_phase = 0;
  float emitted_line_scale = 1;

  PdfGraphicsState clone() const { return *this; }
};

// The resources in force: the loaded tables and the resource dictionaries
// themselves, innermost first (shadings are looked up there).
struct PdfRasterResources {
  pdfread::PdfPageResources tables;
  std::vector<pdfread::PdfObject> dictionaries;
};

PdfRasterResources merge_pdf_resources(const PdfRasterResources& outer, const PdfRasterResources& own);

// What one rasterisation call shares between its pages and forms.
struct PdfRasterCall {
  explicit PdfRasterCall(pdfread::PdfDocument& d) : doc(d) {}
  pdfread::PdfDocument& doc;
  std::set<pdfread::ObjectId> visited_forms;  // per page
  // The operations of each form drawn on the page, decoded at its first
  // draw: forms drawing forms multiply, their parsing need not.
  std::map<pdfread::ObjectId, std::vector<pdfread::PdfOperation>> form_operations;  // per page
  std::map<std::string, std::string> image_cache;  // object id (and stencil colour) to data URI
  pdfread::FontProgramTable programs;
  int form_depth = 0;
  // Per page, over the page and every form it draws (the caps of the
  // document's ReadLimits).
  std::uint64_t operations = 0;
  std::uint64_t form_draws = 0;
  std::uint64_t shown_text_bytes = 0;
  std::uint64_t glyphs = 0;
  float page_width = 612;  // of the page being interpreted
};

// The page's or form's Resources loaded; embedded programs go into the
// call's table under their base font name, or under the full name with its
// subset prefix when another program already holds the short one.
util::Result<PdfRasterResources, std::string> load_raster_resources(PdfRasterCall& call,
                                                                     const pdfread::PdfObject& resources);

// Runs the operations; the first error of an XObject (or the command cap)
// ends it, "pdf raster error: ...".
util::Result<std::monostate, std::string> interpret_pdf_content_stream(PdfRasterCall& call,
                                                             const std::vector<pdfread::PdfOperation>& ops,
                                                             const PdfRasterResources& resources, float page_height,
                                                             PdfGraphicsState& state,
                                                             std::vector<PdfGraphicsState>& stack,
                                                             std::vector<canvas::Command>& commands);

// The operations of content bytes within the document's caps; on failure
// inline images are cut out and the bytes tried again.
util::Result<std::vector<pdfread::PdfOperation>, std::string> decode_pdf_content_operations(
    std::span<const std::uint8_t> bytes, const pdfread::ReadLimits& limits = {});
bool is_delimited_token(std::span<const std::uint8_t> bytes, std::size_t position, const char token[2]);

// Colour helpers of the colour operators.
canvas::Color cmyk_to_rgb(float c, float m, float y, float k);
std::optional<canvas::Color> color_operands_to_rgb(const std::vector<float>& numbers,
                                                   const pdfread::PdfColorSpace* space);
std::optional<pdfread::PdfColorSpace> resolve_color_space_name(const std::string& name,
                                                               const pdfread::PdfPageResources& resources);

std::string encode_data_uri(std::string_view mime, std::span<const std::uint8_t> bytes);

}  // namespace qv::raster
