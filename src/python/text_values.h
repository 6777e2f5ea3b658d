#pragma once
// The constructor's option texts read into engine values: lengths with
// units, "#RRGGBB" colours, the keyword options, PDF version and profile
// spellings and the output intent's ICC source. Pure C++ (no interpreter);
// an error is the ValueError message the caller raises.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/geometry.h"
#include "engine/settings.h"
#include "pdf/options.h"
#include "util/result.h"

namespace qv::python {

template <typename T>
using TextResult = util::Result<T, std::string>;

// Trimmed of Unicode white space at both ends, ASCII letters lower-cased.
std::string trim_fold(std::string_view text);

// The text between double quotes, with \" and \\, the escapes \0 \t \r \n,
// and \u{hex} for other control and invisible format characters; printable
// text, non-ASCII included, stays as it is.
std::string quote_text(std::string_view text);

// num / den rounded half away from zero, when den is not 0 and the quotient
// fits a signed 64-bit integer.
std::optional<std::int64_t> rounded_div_fits_i64(__int128 num, __int128 den);

// A length such as "8.5in", "210mm", "12", " 12 PT ", read in exact decimal
// arithmetic into whole thousandths of a point, then given as f32 points.
// Units: none or pt, in, px, mm, cm.
std::optional<float> parse_length_text(std::string_view text);

// Points as the engine's Pt (non-finite: 0 pt).
inline canvas::Pt pt_from_points(float points) { return canvas::Pt::from_f32(points); }

// Exactly "#" and three hexadecimal pairs (a pair may also be "+" and one
// digit) after trimming; nothing for anything else.
std::optional<canvas::Color> parse_watermark_color(std::string_view text);

TextResult<pdf::OutputColorSpace> parse_color_space(std::string_view text);
TextResult<engine::LayoutStrategy> parse_layout_strategy(std::string_view text);
TextResult<engine::WatermarkLayer> parse_watermark_layer(std::string_view text);
TextResult<engine::WatermarkSemantics> parse_watermark_semantics(std::string_view text);
// Kind "text", "html", "image" or "img" with its value.
TextResult<engine::Watermark> parse_watermark_kind(std::string_view kind, std::string value);
TextResult<engine::JitMode> parse_jit_mode(std::string_view text);
// nullopt: a blank text, which keeps the default version.
TextResult<std::optional<pdf::PdfVersion>> parse_pdf_version(std::string_view text);
TextResult<pdf::PdfProfile> parse_pdf_profile(std::string_view text);

// The nine fields of a WatermarkSpec, as its constructor converted them.
struct WatermarkSpecFields {
  std::string kind;
  std::string value;
  std::string layer = "overlay";
  std::optional<std::string> semantics;
  float opacity = 0.15f;
  float rotation_deg = 0.0f;
  std::optional<std::string> font_name;
  std::optional<float> font_size;
  std::optional<std::string> color;
};

// The engine's watermark from a spec, read in the order layer, kind,
// semantics, opacity and rotation (finite numbers only; the opacity clamped
// to 0..1), font name, font size, colour.
TextResult<engine::Watermark> parse_watermark_spec(const WatermarkSpecFields& spec);

// The ICC bytes named by the output_intent_icc option: a "data:" URI
// (Base64 when its header says so, else the payload's bytes as they stand)
// or a path, read only as a regular file of bounded size.
TextResult<std::vector<std::uint8_t>> resolve_output_intent_icc(std::string_view source);

}  // namespace qv::python
