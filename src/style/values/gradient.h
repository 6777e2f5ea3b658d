#pragma once
// The three CSS gradients of a background layer (linear, radial, conic)
// into BackgroundPaint, with their colour stops resolved into ShadingStops.
//
// The model is small: a linear gradient is an angle (degrees, 0 to the
// top, 90 to the right), a radial gradient a centre, a conic gradient a
// start angle and a centre (fractions 0..1 of the box), each with stops at
// non-decreasing offsets 0..1 whose colours keep their alpha. Shape and size keywords, length
// stop positions, colour hints and repetition are recognised only as far as
// needed to skip them. Repeating linear and radial gradients repeat their
// stops; stop positions may be percentages or absolute lengths (resolved
// when painted), and a stop may have two.
//
// Two readings: the plain one works on the text alone (unreadable stops are
// skipped); the style-aware one resolves var(), currentcolor and
// color-mix() in the stops through a VarLookup (an unreadable stop abandons
// the gradient). Numbers read here must be finite.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "style/record/computed_style.h"
#include "style/record/values.h"
#include "style/values/var_lookup.h"

namespace qv::style {

// One stop as read, before its offset is known. A position given as an
// absolute length is kept in points (`length`), found at paint time; a
// second position (a double-position stop) makes the stop two.
struct GradientStopSpec {
  Color color;
  std::optional<float> position;  // a fraction 0..1
  std::optional<float> length = std::nullopt;  // points
  std::optional<float> second_position = std::nullopt;
  std::optional<float> second_length = std::nullopt;
  friend bool operator==(const GradientStopSpec&, const GradientStopSpec&) = default;
};

// A gradient centre: fractions 0..1 of the box width and height.
struct GradientPoint {
  float x = 0.5f;
  float y = 0.5f;
  friend bool operator==(const GradientPoint&, const GradientPoint&) = default;
};

struct ConicHeader {
  float start_angle_deg = 0.0f;
  GradientPoint center;
  friend bool operator==(const ConicHeader&, const ConicHeader&) = default;
};

// Plain readings of one layer text; none when it is not that gradient or
// fewer than two stops read.
std::optional<BackgroundPaint> parse_linear_gradient(std::string_view text);
std::optional<BackgroundPaint> parse_radial_gradient(std::string_view text);
std::optional<BackgroundPaint> parse_conic_gradient(std::string_view text);

// Style-aware readings: the same frame with the stops resolved through
// `vars` and the element's style.
std::optional<BackgroundPaint> parse_linear_gradient_with_vars(const ComputedStyle& style, const VarLookup& vars,
                                                               std::string_view text);
std::optional<BackgroundPaint> parse_radial_gradient_with_vars(const ComputedStyle& style, const VarLookup& vars,
                                                               std::string_view text);
std::optional<BackgroundPaint> parse_conic_gradient_with_vars(const ComputedStyle& style, const VarLookup& vars,
                                                              std::string_view text);

// Header readers of the first argument. Only degrees are a linear angle;
// "to <side> [<side>]" gives the side or corner angle.
std::optional<float> parse_linear_direction(std::string_view text);
std::optional<GradientPoint> parse_radial_header(std::string_view text);
std::optional<ConicHeader> parse_conic_header(std::string_view text);
// left, right, top, bottom, center and percentages (the first two words);
// numbers override keywords, x first; clamped to 0..1.
std::optional<GradientPoint> parse_gradient_position(std::string_view text);

// "<colour> [<percentage>]": the colour before the first top-level space.
std::optional<GradientStopSpec> parse_gradient_stop(std::string_view text);
// The conic form: the position may also be an angle or a number 0..1.
std::optional<GradientStopSpec> parse_conic_gradient_stop(std::string_view text);
std::optional<GradientStopSpec> parse_gradient_stop_with_vars(const ComputedStyle& style, const VarLookup& vars,
                                                              std::string_view text);
std::optional<GradientStopSpec> parse_conic_gradient_stop_with_vars(const ComputedStyle& style,
                                                                    const VarLookup& vars, std::string_view text);
// A percentage (clamped), an angle as a fraction of a turn (a positive
// whole number of turns is 1), or a plain number 0..1.
std::optional<float> parse_conic_stop_position(std::string_view text);

// Offsets for the stops: evenly spaced without positions, else missing
// ends at 0 and 1, runs interpolated, then clamped and never decreasing.
// Fewer than two stops give none.
std::vector<ShadingStop> parse_gradient_stops(std::span<const GradientStopSpec> stops);
// Pairs each stop's colour with its offset (the shorter length wins).
std::vector<ShadingStop> collect_gradient_stop_offsets(std::span<const GradientStopSpec> stops,
                                                       std::span<const float> offsets);

}  // namespace qv::style
