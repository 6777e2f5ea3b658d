/*
 * Blurs and recolours pixels held as 32-bit words with alpha in the top byte. The blur runs
 * one-dimensional box passes along the rows and then along the columns, treating the four channels
 * alike. The colour path first brings the filter's amounts into range, then turns a pixel into
 * straight colour, applies the steps and premultiplies it again with the new alpha. The two paths
 * are independent, and callers choose their order.
 */
#include "raster/detail/filters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "raster/detail/replay.h"

namespace qv::raster::detail {

namespace {

// One box pass of odd width 2r+1 over n samples spaced `step` words apart,
// channel `shift`, edges clamped. `line` receives a copy of the input.
void box_pass(std::uint32_t* data, std::size_t n, std::size_t step, long long r, std::vector<std::uint32_t>& line) {
  line.resize(n);
  // The pass writes in place, so the window has to read from a copy; otherwise it would pick up
  // samples already averaged.
  for (std::size_t i = 0; i < n; ++i) line[i] = data[i * step];
  const long long len = static_cast<long long>(n);
  const long long width = 2 * r + 1;
  const auto at = [&](long long i) -> std::uint32_t {
    return line[static_cast<std::size_t>(std::clamp<long long>(i, 0, len - 1))];
  };
  for (int shift : {0, 8, 16, 24}) {
    const auto ch = [&](long long i) -> std::uint64_t { return (at(i) >> shift) & 0xFF; };
    // Window sum for output 0: samples -r..r with clamping, in O(min(r, n)).
    std::uint64_t sum = (static_cast<std::uint64_t>(r) + 1) * ch(0);
    const long long inside = std::min(r, len - 1);
    for (long long k = 1; k <= inside; ++k) sum += ch(k);
    if (r > len - 1) sum += static_cast<std::uint64_t>(r - (len - 1)) * ch(len - 1);
    for (long long i = 0; i < len; ++i) {
      // Adding half the width rounds to nearest: a sum of 8 over width 3 gives (8 + 1) / 3 = 3.
      const std::uint64_t v = (sum + static_cast<std::uint64_t>(width) / 2) / static_cast<std::uint64_t>(width);
      std::uint32_t& word = data[static_cast<std::size_t>(i) * step];
      word = (word & ~(0xFFu << shift)) | (static_cast<std::uint32_t>(std::min<std::uint64_t>(v, 255)) << shift);
      // Moves the window on to output i + 1: one sample enters on the right, one leaves on the
      // left.
      sum += ch(i + r + 1);
      sum -= ch(i - r);
    }
  }
}

}  // namespace

void gaussian_blur(std::vector<std::uint32_t>& argb, int width, int height, float sigma) {
  // Written as a negation so that a NaN sigma returns here too.
  if (!(sigma > 0.05f) || width <= 0 || height <= 0) return;
  // Box size d as feGaussianBlur derives it, made odd so every pass is
  // centred; capped far above any image side (a wider box is a flat mean).
  double d = std::floor(static_cast<double>(sigma) * 3.0 * std::sqrt(2.0 * std::numbers::pi) / 4.0 + 0.5);
  // Sigma 2 gives floor(3.76 + 0.5) = 4, widened to 5, so r = 2. Sigma 0.7 gives 1, so r = 0 and
  // the image stays as it is.
  d = std::min(d, 1.0e6);
  long long box = static_cast<long long>(d);
  if (box < 1) return;
  if (box % 2 == 0) ++box;
  const long long r = box / 2;
  if (r == 0) return;
  std::vector<std::uint32_t> line;
  const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  for (int pass = 0; pass < 3; ++pass) {
    for (std::size_t y = 0; y < h; ++y) box_pass(argb.data() + y * w, w, 1, r, line);
  }
  for (int pass = 0; pass < 3; ++pass) {
    // A column starts at word x, and its samples lie one row width apart.
    for (std::size_t x = 0; x < w; ++x) box_pass(argb.data() + x, h, w, r, line);
  }
}

std::uint32_t to_byte(float v) {
  // Catches NaN as well as negatives; together with the upper limit it keeps the cast within
  // range.
  if (!(v > 0.0f)) return 0;
  const float r = std::round(v);
  return r >= 255.0f ? 255u : static_cast<std::uint32_t>(r);
}

// With c = 64 and a = 128 the result is 127.5 rounded to 128. Zero alpha has no colour to recover
// and would divide by zero.
float demultiply(std::uint32_t c, std::uint32_t a) {
  if (a == 255) return static_cast<float>(c);
  if (a == 0) return 0.0f;
  return static_cast<float>(to_byte(static_cast<float>(c) * (255.0f / static_cast<float>(a))));
}

FilterAmounts filter_amounts(const canvas::PaintFilterSpec& s) {
  const auto nonneg = [](float v) { return v > 0.0f ? v : 0.0f; };  // NaN as 0
  const auto unit = [](float v) { return v >= 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f); };
  FilterAmounts f;
  f.saturate = nonneg(s.saturate);
  f.brightness = nonneg(s.brightness);
  f.contrast = nonneg(s.contrast);
  f.invert = unit(s.invert);
  f.sepia = unit(s.sepia);
  f.hue_rotate = std::isfinite(s.hue_rotate) ? s.hue_rotate : 0.0f;
  f.opacity = unit(s.opacity);
  return f;
}

// Each step limits its result before the next one reads it, so reordering the steps changes
// colours. Steps at their neutral amount are skipped, which leaves the value exactly as it was.
void filter_colour(const FilterAmounts& f, float c[3]) {
  const auto limit = [](float v) { return std::clamp(v, 0.0f, 255.0f); };
  const auto matrix = [&](const float m[9]) {
    const float r = c[0], g = c[1], b = c[2];
    c[0] = limit(m[0] * r + m[1] * g + m[2] * b);
    c[1] = limit(m[3] * r + m[4] * g + m[5] * b);
    c[2] = limit(m[6] * r + m[7] * g + m[8] * b);
  };
  if (std::fabs(f.saturate - 1.0f) > 0.000001f) {
    const float s = f.saturate;
    // Each row sums to 1, so greys are kept; at s = 0 the three rows are equal and the result is
    // grey.
    const float m[9] = {0.213f + 0.787f * s, 0.715f - 0.715f * s, 0.072f - 0.072f * s,
                        0.213f - 0.213f * s, 0.715f + 0.285f * s, 0.072f - 0.072f * s,
                        0.213f - 0.213f * s, 0.715f - 0.715f * s, 0.072f + 0.928f * s};
    matrix(m);
  }
  if (std::fabs(f.contrast - 1.0f) > 0.000001f) {
    // Scales around mid-grey: at contrast 2, 100 becomes 72.5 and 200 is limited to 255.
    for (int i = 0; i < 3; ++i) c[i] = limit(c[i] * f.contrast + (1.0f - f.contrast) * 127.5f);
  }
  if (std::fabs(f.hue_rotate) > 0.000001f) {
    const float cs = std::cos(f.hue_rotate), sn = std::sin(f.hue_rotate);
    const float m[9] = {0.213f + cs * 0.787f - sn * 0.213f, 0.715f - cs * 0.715f - sn * 0.715f,
                        0.072f - cs * 0.072f + sn * 0.928f, 0.213f - cs * 0.213f + sn * 0.143f,
                        0.715f + cs * 0.285f + sn * 0.140f, 0.072f - cs * 0.072f - sn * 0.283f,
                        0.213f - cs * 0.213f - sn * 0.787f, 0.715f - cs * 0.715f + sn * 0.715f,
                        0.072f + cs * 0.928f + sn * 0.072f};
    matrix(m);
  }
  if (f.invert > 0.000001f) {
    for (int i = 0; i < 3; ++i) c[i] = limit(c[i] * (1.0f - f.invert) + (255.0f - c[i]) * f.invert);
  }
  if (f.sepia > 0.000001f) {
    // Copied first, because the loop overwrites c while later rows still need the original colour.
    const float r = c[0], g = c[1], b = c[2];
    const float rows[3][3] = {{0.393f, 0.769f, 0.189f}, {0.349f, 0.686f, 0.168f}, {0.272f, 0.534f, 0.131f}};
    for (int i = 0; i < 3; ++i) {
      const float toned = rows[i][0] * r + rows[i][1] * g + rows[i][2] * b;
      c[i] = limit(c[i] * (1.0f - f.sepia) + f.sepia * toned);
    }
  }
  if (std::fabs(f.brightness - 1.0f) > 0.000001f) {
    for (int i = 0; i < 3; ++i) c[i] = limit(c[i] * f.brightness);
  }
}

std::uint32_t filter_pixel(const FilterAmounts& f, std::uint32_t p) {
  const std::uint32_t a = p >> 24;
  if (a == 0) return 0;
  float c[3] = {demultiply((p >> 16) & 0xFF, a), demultiply((p >> 8) & 0xFF, a), demultiply(p & 0xFF, a)};
  filter_colour(f, c);
  // The colours are premultiplied with the new alpha, not the old one, so that no channel exceeds
  // it.
  const std::uint32_t na = to_byte(static_cast<float>(a) * f.opacity);
  return (na << 24) | (std::uint32_t{premultiply(to_byte(c[0]), na)} << 16) |
         (std::uint32_t{premultiply(to_byte(c[1]), na)} << 8) | premultiply(to_byte(c[2]), na);
}

}  // namespace qv::raster::detail
