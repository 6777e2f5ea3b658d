#pragma once
// Shared resources named by content-stream commands: graphics states for
// opacity and blend modes, and shadings (images: pdf/images.h). Each is created once per
// document at first use (its objects written at once) and named on every
// later use. An empty name means the command writes nothing (a Normal blend
// mode); on the streaming writer a failed write is returned.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/command.h"
#include "canvas/geometry.h"
#include "pdf/options.h"
#include "pdf/pdf_writer.h"

namespace qv::pdf {

using NameResult = util::Result<std::optional<std::string>, util::IoError>;

// Graphics states: one object per distinct (fill, stroke) pair of opacities
// in thousandths, and one per blend mode other than Normal; both kinds share
// the "GS" names.
NameResult ensure_opacity_state(PdfWriter& writer, float fill, float stroke);
NameResult ensure_blend_state(PdfWriter& writer, canvas::BlendMode mode);

// An opacity in thousandths: v * 1000 in single precision, rounded half away
// from zero, clamped to [0, 1000]; NaN gives 0.
std::uint16_t opacity_thousandths(float v);

// "<< /Type /ExtGState /ca F /CA S >>" from thousandths.
std::string opacity_state_body(std::uint16_t fill_milli, std::uint16_t stroke_milli);
// The /BM name of a blend mode (PlusLighter and PlusDarker fall back to
// Lighten and Darken); Normal has none.
std::optional<std::string_view> blend_mode_pdf_name(canvas::BlendMode mode);

// A shading drawn in a content stream of the given height (the page's, or a
// form's own). A shading dictionary has no matrix of its own, so its
// coordinates are written already flipped into the stream's space.
NameResult ensure_shading(PdfWriter& writer, const canvas::Shading& shading, canvas::Pt height);

// The shading as written into a stream of that height: every y as
// height - y, radii below 0 as 0, offsets clamped to [0, 1], and non-finite
// numbers as 0 (they would be written as 0 anyway).
canvas::Shading shading_in_stream_space(const canvas::Shading& shading, canvas::Pt height);

// SipHash-1-3 (keys 0) over the kind byte, the coordinate bits, the stop
// count and each stop's offset and colour bits.
std::uint64_t shading_key(const canvas::Shading& shading);

// The objects of one shading: its colour functions (one per segment between
// stops, and a stitching function when there are several), then the shading
// dictionary. Body i belongs at object number first + i.
struct ShadingObjects {
  std::vector<std::string> bodies;
  std::uint64_t shading_id = 0;  // the dictionary's number (the last body)
  std::uint64_t next_free = 0;   // shading_id + 1
};
// Never fails: no stop, one stop and out-of-range offsets are normalised.
ShadingObjects write_shading(const canvas::Shading& shading, std::uint64_t first, canvas::Pt height,
                             OutputColorSpace color_space);

// The soft mask that paints a shading with its stops' alphas: an ExtGState
// whose luminosity mask is the grey shading of the alphas, same geometry.
// Drawn as "q /GS gs /Sh sh Q" beside the colour shading (which ignores the
// alphas). Created once per mask; known_ only looks it up.
NameResult ensure_shading_mask_state(PdfWriter& writer, const canvas::Shading& shading, canvas::Pt height);
std::optional<std::string> known_shading_mask_state(const PdfWriter& writer, const canvas::Shading& shading,
                                                    canvas::Pt height);

// The colour's components in the output colour space: r, g, b, or the
// c, m, y, k of rgb_to_cmyk.
std::vector<float> shading_color_components(canvas::Color color, OutputColorSpace color_space);

}  // namespace qv::pdf
