#pragma once
// Colour ramps of shadings: stops whose colours carry an alpha.
//
// A gradient interpolates in premultiplied colour (a fade from transparent
// to red is pale red throughout, never a darkened red), while PDF
// functions and the rasteriser interpolate each channel on its own. The
// helpers here turn a ramp into stops whose plain interpolation gives the
// premultiplied one, and bound the number of stops a rasteriser is handed.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "canvas/command.h"

namespace qv::canvas {

// A stop alpha as painted: clamped to 0..1, NaN opaque.
float stop_alpha(const ShadingStop& stop);

// Whether any stop is painted below alpha 1.
bool has_translucent_stop(const std::vector<ShadingStop>& stops);

// The stops with every translucent segment made to interpolate as in
// premultiplied colour: the colour of a fully transparent end is the other
// end's, and a segment between two partial alphas is cut into
// kPremultipliedPieces pieces with their exact colours. Opaque ramps are
// returned unchanged. The result has at most kPremultipliedPieces times as
// many stops.
inline constexpr std::size_t kPremultipliedPieces = 8;
std::vector<ShadingStop> premultiplied_stops(const std::vector<ShadingStop>& stops);

// The colour (with its alpha) at t of stops in offset order, interpolated in
// premultiplied colour; t before the first or after the last stop takes
// that stop. Stops must not be empty.
Color ramp_color_at(const std::vector<ShadingStop>& stops, float t);

// At most `count` stops (count >= 2) sampled evenly over [0, 1] from a ramp
// with more than that; a ramp within the bound is returned unchanged. One
// pass over the stops, so the cost is linear in their number.
std::vector<ShadingStop> resampled_stops(const std::vector<ShadingStop>& stops, std::size_t count);

// Offsets for stops with optional positions (fractions of the gradient
// line): evenly spaced when none has one; else a missing first is 0 and a
// missing last 1, runs between known positions are interpolated, and every
// offset is raised to the largest before it (a non-finite one counts as 0).
// Offsets may lie before 0 or past 1. Fewer than two positions give none.
std::vector<float> resolve_stop_offsets(std::span<const std::optional<float>> positions);

// Stops in offset order cut to [0, 1]: a ramp reaching outside the line
// gets stops at 0 and 1 with the colours interpolated there; a ramp within
// it is returned unchanged.
std::vector<ShadingStop> stops_within_line(const std::vector<ShadingStop>& stops);

// The offsets of a gradient's stops at paint time, from the positions as
// written and the length of the gradient line in points.
std::vector<ShadingStop> stops_for_line(const std::vector<ShadingStop>& stops,
                                        const std::vector<background::StopPosition>& positions, float line_length);

// Stops that repeat their first-to-last span over [0, 1], cut at both
// ends. A span of nothing, or one that would take more than
// kMaxRepeatedStops stops, paints the average colour of the ramp (as a
// repeat too fine to draw looks).
inline constexpr std::size_t kMaxRepeatedStops = 4096;
std::vector<ShadingStop> repeated_stops(const std::vector<ShadingStop>& stops);

}  // namespace qv::canvas
