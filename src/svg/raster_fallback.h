#pragma once
// The raster fallback for SVG documents outside the vector subset: the test
// that routes a document there, and the rasteriser that turns it into a PNG
// data URI at one pixel per point.

#include <optional>
#include <string>
#include <string_view>

#include "canvas/geometry.h"

namespace qv::svg {

// Largest pixmap side the rasteriser accepts.
inline constexpr std::uint32_t kMaxRasterSide = 32767;

// Bounds of what the rasteriser is handed, so that its work stays within
// about a second per drawing: the pixmap's pixels; elements, counting the
// copies <use> makes; characters of text in all, and in one text node (the
// rasteriser's text layout grows faster than the length of a run); and
// elements with a filter or mask times the pixmap's pixels. Elements may
// nest at most kMaxRasterNesting deep, references included.
inline constexpr std::uint64_t kMaxRasterPixels = std::uint64_t{1} << 22;
inline constexpr std::uint64_t kMaxRasterElements = 20000;
inline constexpr std::uint64_t kMaxRasterTextChars = 10000;
inline constexpr std::uint64_t kMaxRasterTextRun = 500;
inline constexpr std::uint64_t kMaxRasterEffectPixels = std::uint64_t{1} << 24;
inline constexpr int kMaxRasterNesting = 256;
// Numbers the rasteriser's geometry and text layout handle: no number
// written in the document beyond kMaxRasterNumber, and no magnification
// (the viewBox into the pixmap, times transforms and font sizes over 16
// along any chain of elements) beyond kMaxRasterScale. Embedded images are
// held to the engine's image budgets: at most kMaxRasterImagePixels in
// all, and no more pixels than image::decode_limits_for_input allows for
// their bytes.
inline constexpr double kMaxRasterNumber = 1.0e6;
inline constexpr double kMaxRasterScale = 1.0e4;
inline constexpr std::uint64_t kMaxRasterImagePixels = std::uint64_t{1} << 26;
// Filter primitives whose cost grows with a parameter: a convolution kernel
// of at most kMaxRasterKernelEntries entries (the rasteriser ends the
// process on larger ones), turbulence of at most kMaxRasterOctaves octaves
// (more add nothing visible), and the work of every primitive (about one
// unit a pixel; a kernel entry, a quarter octave and a step of a
// morphology radius one each) times the filtered elements times the
// pixmap's pixels at most kMaxRasterFilterWork.
inline constexpr std::uint64_t kMaxRasterKernelEntries = 400;
inline constexpr std::uint64_t kMaxRasterOctaves = 24;
inline constexpr std::uint64_t kMaxRasterFilterWork = std::uint64_t{1} << 28;

// True when the document uses text, masks, filters, markers, symbols,
// patterns, foreign objects, mask or filter attributes, or an image under a
// rotation, skew or matrix transform. False for text that does not parse
// (document type declarations refused).
bool svg_needs_raster_fallback(std::string_view text);

// Why the document is not handed to the rasteriser at this box size (one
// of the bounds above), as a text for the warning; none when it may be.
std::optional<std::string> svg_raster_fallback_refusal(std::string_view text, canvas::Pt width,
                                                       canvas::Pt height);

// "data:image/png;base64,..." of the document stretched over a pixmap of
// the box size in whole points (at least 1 x 1). None when the text does not
// parse (a DOCTYPE included), the pixmap would exceed kMaxRasterSide a side,
// the document is past one of the bounds above or the rasteriser's library
// (loaded on the first call) cannot be loaded (then `refused`, when given,
// receives the reason for the caller's warning, naming the library;
// nothing is written here), or rendering fails. Raises std::bad_alloc when the rasteriser's threads
// or memory could not be had (it would end the process). The document is read from memory with no base file:
// only data: URIs load, never local files.
std::optional<std::string> rasterize_svg_to_png_data_uri(std::string_view text, canvas::Pt width,
                                                         canvas::Pt height, std::string* refused = nullptr);

}  // namespace qv::svg
