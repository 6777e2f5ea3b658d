/*
 * Computes the stops and colours of gradient ramps without shared state: each function takes stops
 * or positions and returns a new value. stop_alpha settles the alpha a stop is painted with, and
 * mix does the premultiplied interpolation for whatever samples a ramp. stops_for_line turns
 * written positions into offsets through resolve_stop_offsets, whose non-decreasing result is the
 * order the sampling code relies on. stops_within_line and repeated_stops both use ramp_color_at
 * for the colours at the ends where they cut a ramp.
 */
#include "canvas/gradient.h"

#include <algorithm>
#include <cmath>

namespace qv::canvas {

namespace {

// Clamps to 0..1. The negated test also sends NaN to 0, since a comparison with NaN is false.
float unit(float v) {
  if (!(v > 0.0f)) return 0.0f;
  return v < 1.0f ? v : 1.0f;
}

// Premultiplied mix of two stops' colours at fraction f (0..1).
Color mix(const ShadingStop& a, const ShadingStop& b, float f) {
  const float aa = stop_alpha(a), ab = stop_alpha(b);
  // With both ends opaque, premultiplied and plain interpolation agree, so the division is
  // skipped; channels are not clamped on this path and alpha stays at its default of 1.
  if (aa == 1.0f && ab == 1.0f) {
    return Color{a.color.r + f * (b.color.r - a.color.r), a.color.g + f * (b.color.g - a.color.g),
                 a.color.b + f * (b.color.b - a.color.b)};
  }
  const float alpha = aa + f * (ab - aa);
  // Must come before the division by alpha in channel, which would be 0 / 0 here.
  if (!(alpha > 0.0f)) {
    // Nothing is painted; keep the nearer colour so that neighbours stay
    // smooth.
    const Color& c = f < 0.5f ? a.color : b.color;
    return Color{c.r, c.g, c.b, 0.0f};
  }
  const auto channel = [&](float ca, float cb) {
    // Weights each colour by its alpha, then divides the mixed alpha out again. Halfway from
    // transparent black to opaque red, alpha is 0.5 and red is (0 + 0.5 * 1 * 1) / 0.5 = 1: full
    // red at half alpha, not dark red.
    return unit(((1.0f - f) * ca * aa + f * cb * ab) / alpha);
  };
  return Color{channel(a.color.r, b.color.r), channel(a.color.g, b.color.g), channel(a.color.b, b.color.b),
               unit(alpha)};
}

ShadingStop with_alpha(float offset, Color c, float alpha) {
  c.a = alpha;
  return ShadingStop{offset, c};
}

}  // namespace

float stop_alpha(const ShadingStop& stop) {
  const float a = stop.color.a;
  // Negated so that NaN, as well as 1 and above, comes out opaque.
  if (!(a < 1.0f)) return 1.0f;
  return a > 0.0f ? a : 0.0f;
}

bool has_translucent_stop(const std::vector<ShadingStop>& stops) {
  return std::any_of(stops.begin(), stops.end(), [](const ShadingStop& s) { return stop_alpha(s) < 1.0f; });
}

std::vector<ShadingStop> premultiplied_stops(const std::vector<ShadingStop>& stops) {
  if (stops.size() < 2 || !has_translucent_stop(stops)) return stops;
  std::vector<ShadingStop> out;
  out.reserve(stops.size() * 2);
  // Neighbouring segments share a stop, which would otherwise be written twice. A stop that
  // differs in colour or alpha at the same offset is kept, as it makes a hard edge.
  const auto put = [&out](const ShadingStop& s) {
    if (!out.empty() && out.back() == s) return;
    out.push_back(s);
  };
  // Works segment by segment, so a transparent stop between red and blue is written twice at its
  // offset: once as transparent red, ending the first segment, and once as transparent blue,
  // starting the second.
  for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
    const ShadingStop& a = stops[i];
    const ShadingStop& b = stops[i + 1];
    const float aa = stop_alpha(a), ab = stop_alpha(b);
    // With equal alphas the alpha factor cancels out of the premultiplied mix, so plain
    // interpolation is already exact.
    if (aa == ab && aa > 0.0f) {
      put(with_alpha(a.offset, a.color, aa));
      put(with_alpha(b.offset, b.color, ab));
    } else if (aa == 0.0f || ab == 0.0f) {
      // One end paints nothing: the colour is the other end's throughout.
      const Color& c = aa == 0.0f ? b.color : a.color;
      put(with_alpha(a.offset, c, aa));
      put(with_alpha(b.offset, c, ab));
    } else {
      put(with_alpha(a.offset, a.color, aa));
      // The end stops are put separately, so k runs over the inner cuts 1 to 7, at f = 1/8 to 7/8.
      // Between cuts the interpolation is plain, hence an approximation.
      for (std::size_t k = 1; k < kPremultipliedPieces; ++k) {
        const float f = static_cast<float>(k) / static_cast<float>(kPremultipliedPieces);
        put(ShadingStop{a.offset + f * (b.offset - a.offset), mix(a, b, f)});
      }
      put(with_alpha(b.offset, b.color, ab));
    }
  }
  return out;
}

Color ramp_color_at(const std::vector<ShadingStop>& stops, float t) {
  const ShadingStop& first = stops.front();
  // Also taken when t is NaN. with_alpha serves here just to normalise the alpha; its offset is
  // thrown away.
  if (!(t > first.offset)) return with_alpha(0.0f, first.color, stop_alpha(first)).color;
  for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
    const ShadingStop& a = stops[i];
    const ShadingStop& b = stops[i + 1];
    // The first segment that reaches t wins, so where two stops share an offset past the first
    // stop's, t at that offset gives the colour before the jump.
    if (t <= b.offset) {
      // The lower bound on the width keeps a zero-width segment from dividing by zero.
      const float f = unit((t - a.offset) / std::max(b.offset - a.offset, 1e-6f));
      return mix(a, b, f);
    }
  }
  return with_alpha(0.0f, stops.back().color, stop_alpha(stops.back())).color;
}

std::vector<ShadingStop> resampled_stops(const std::vector<ShadingStop>& stops, std::size_t count) {
  // At least two samples, as the step below divides by count - 1.
  count = std::max<std::size_t>(count, 2);
  if (stops.size() <= count) return stops;
  std::vector<ShadingStop> out;
  out.reserve(count);
  std::size_t i = 0;  // the segment [i, i + 1] holding t, found by walking on
  for (std::size_t k = 0; k < count; ++k) {
    // Runs evenly from exactly 0 to exactly 1; for count 3 the samples are at 0, 0.5 and 1.
    // Because t grows, i need not go back.
    const float t = static_cast<float>(k) / static_cast<float>(count - 1);
    while (i + 1 < stops.size() && !(stops[i + 1].offset >= t)) ++i;
    Color c;
    // Covers t at or before the first stop and t past the last one, where there is no segment to
    // mix in.
    if (i + 1 >= stops.size() || !(t > stops[i].offset)) {
      const ShadingStop& s = stops[std::min(i, stops.size() - 1)];
      c = with_alpha(0.0f, s.color, stop_alpha(s)).color;
    } else {
      const ShadingStop& a = stops[i];
      const ShadingStop& b = stops[i + 1];
      c = mix(a, b, unit((t - a.offset) / std::max(b.offset - a.offset, 1e-6f)));
    }
    out.push_back(ShadingStop{t, c});
  }
  return out;
}

std::vector<float> resolve_stop_offsets(std::span<const std::optional<float>> given) {
  const std::size_t n = given.size();
  if (n < 2) return {};
  std::vector<std::optional<float>> pos(given.begin(), given.end());
  bool any = false;
  for (const auto& p : pos) any = any || p.has_value();
  std::vector<float> offsets(n);
  // With no position given, n stops are spread evenly: four land at 0, 1/3, 2/3 and 1.
  if (!any) {
    for (std::size_t i = 0; i < n; ++i) offsets[i] = static_cast<float>(i) / static_cast<float>(n - 1);
    return offsets;
  }
  if (!pos[0]) pos[0] = 0.0f;
  if (!pos[n - 1]) pos[n - 1] = 1.0f;
  // d is the last index whose position is known. Each known k closes the run of gaps after d: for
  // (none, none, 0.5, none) the ends become 0 and 1, and index 1 gets 1/2 * 0.5 + 0 = 0.25.
  std::size_t d = 0;
  for (std::size_t k = 1; k < n; ++k) {
    if (!pos[k]) continue;
    if (k > d + 1) {
      const float e = *pos[d];
      const float f = *pos[k];
      // If the later known position lies before the earlier one, the gaps collapse onto the
      // earlier one; the pass below then raises the later one too.
      const float h = f >= e ? f - e : 0.0f;
      for (std::size_t l = d + 1; l < k; ++l) {
        pos[l] = static_cast<float>(l - d) / static_cast<float>(k - d) * h + e;
      }
    }
    d = k;
  }
  float running = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    // Positions keep their place on the line, before 0 and past 1 too.
    const float v = std::isfinite(*pos[i]) ? *pos[i] : 0.0f;
    // The first offset is taken as it is, since a maximum with the initial 0 would lose a negative
    // start.
    running = i == 0 ? v : std::max(running, v);
    offsets[i] = running;
  }
  return offsets;
}

std::vector<ShadingStop> stops_within_line(const std::vector<ShadingStop>& stops) {
  if (stops.size() < 2) return stops;
  const bool before = stops.front().offset < 0.0f;
  const bool after = stops.back().offset > 1.0f;
  if (!before && !after) return stops;
  std::vector<ShadingStop> out;
  out.reserve(stops.size() + 2);
  if (before) {
    // The colour just past 0: after the last of the stops that sit at 0.
    std::size_t i = 0;
    while (i + 1 < stops.size() && stops[i + 1].offset <= 0.0f) ++i;
    // Starting the ramp at this stop makes ramp_color_at return the colour after a jump at 0,
    // where the full list would give the colour before it.
    const std::vector<ShadingStop> rest(stops.begin() + static_cast<std::ptrdiff_t>(i), stops.end());
    out.push_back(ShadingStop{0.0f, ramp_color_at(rest, 0.0f)});
  }
  for (const ShadingStop& s : stops) {
    // The comparison is strict at an end that is cut, because that end gets its own stop at
    // exactly 0 or 1.
    if ((before ? s.offset > 0.0f : s.offset >= 0.0f) && (after ? s.offset < 1.0f : s.offset <= 1.0f)) {
      out.push_back(s);
    }
  }
  // ramp_color_at takes the colour just before 1, as the box ends there.
  if (after) out.push_back(ShadingStop{1.0f, ramp_color_at(stops, 1.0f)});
  return out;
}

std::vector<ShadingStop> stops_for_line(const std::vector<ShadingStop>& stops,
                                        const std::vector<background::StopPosition>& positions, float line_length) {
  // Positions pair with stops by index, so lists of different lengths leave the offsets as they
  // are.
  if (positions.size() != stops.size() || stops.size() < 2) return stops;
  using Kind = background::StopPosition::Kind;
  std::vector<std::optional<float>> fractions(stops.size());
  for (std::size_t i = 0; i < stops.size(); ++i) {
    const background::StopPosition& p = positions[i];
    if (p.kind == Kind::Fraction) {
      fractions[i] = p.value;
    } else if (p.kind == Kind::Length) {
      // A length of 50 on a line of 200 becomes 0.25; on a line of no length it becomes 0.
      // Positions of other kinds stay empty and are filled in by resolve_stop_offsets.
      const float f = line_length > 0.0f ? p.value / line_length : 0.0f;
      fractions[i] = std::isfinite(f) ? f : 0.0f;
    }
  }
  const std::vector<float> offsets = resolve_stop_offsets(fractions);
  std::vector<ShadingStop> out = stops;
  for (std::size_t i = 0; i < out.size() && i < offsets.size(); ++i) out[i].offset = offsets[i];
  return out;
}

std::vector<ShadingStop> repeated_stops(const std::vector<ShadingStop>& stops) {
  if (stops.size() < 2) return stops;
  const float first = stops.front().offset;
  const float last = stops.back().offset;
  const float span = last - first;
  const auto average = [&]() {
    // The ramp's mean colour, premultiplied, weighted by each segment.
    double r = 0, g = 0, b = 0, a = 0;
    for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
      // Each segment counts by its share of the span, half for each end. Stops that all coincide
      // have no widths, so their segments count equally.
      const double w = span > 0.0f ? (stops[i + 1].offset - stops[i].offset) / span : 1.0 / (stops.size() - 1);
      for (const ShadingStop* s : {&stops[i], &stops[i + 1]}) {
        const double al = stop_alpha(*s);
        r += 0.5 * w * s->color.r * al;
        g += 0.5 * w * s->color.g * al;
        b += 0.5 * w * s->color.b * al;
        a += 0.5 * w * al;
      }
    }
    Color c{0, 0, 0, static_cast<float>(a)};
    // Divides the alpha back out of the sums. Opaque red fading to transparent sums to r = 0.5 and
    // a = 0.5, giving full red at half alpha.
    if (a > 0.0) c = Color{static_cast<float>(r / a), static_cast<float>(g / a), static_cast<float>(b / a),
                           static_cast<float>(a)};
    return std::vector<ShadingStop>{{0.0f, c}, {1.0f, c}};
  };
  if (!(span > 0.0f) || !std::isfinite(span)) return average();
  // An upper bound on the periods needed. For first 0.25 and span 0.5 it is 2 + 1 + 1 = 4, while
  // the loop below starts at -0.25 and writes three periods, at -0.25, 0.25 and 0.75.
  const double repeats = std::ceil((1.0 - first) / span) + std::ceil(first / span) + 1.0;
  // Checked before the reserve and the loop, so a tiny span cannot make them huge; negated so that
  // NaN also takes the average.
  if (!(repeats * static_cast<double>(stops.size()) <= static_cast<double>(kMaxRepeatedStops))) return average();
  // The period that holds 0, then every later one up to past 1.
  const double start = first - std::ceil(first / span) * span;
  std::vector<ShadingStop> shifted;
  shifted.reserve(static_cast<std::size_t>(repeats) * stops.size());
  // base is a double, which keeps the rounding error of the repeated additions small. One period's
  // last stop meets the next one's first, making the hard edge of a repeat.
  for (double base = start; base < 1.0; base += span) {
    for (const ShadingStop& s : stops) {
      shifted.push_back(ShadingStop{static_cast<float>(base + (s.offset - first)), s.color});
    }
  }
  if (shifted.size() < 2) return average();
  // Cut at 0 and 1.
  std::vector<ShadingStop> out;
  out.reserve(shifted.size() + 2);
  const Color at0 = ramp_color_at(shifted, 0.0f);
  const Color at1 = ramp_color_at(shifted, 1.0f);
  out.push_back(ShadingStop{0.0f, at0});
  for (const ShadingStop& s : shifted) {
    // Strict at both ends, as the stops at 0 and 1 are written separately.
    if (s.offset > 0.0f && s.offset < 1.0f) out.push_back(s);
  }
  out.push_back(ShadingStop{1.0f, at1});
  return out;
}

}  // namespace qv::canvas
