#pragma once
// Pixel arithmetic of filtered forms, drop shadows and backdrop filters, on
// premultiplied ARGB32 words (as cairo stores them).

#include <cstdint>
#include <vector>

#include "canvas/command.h"

namespace qv::raster::detail {

// A Gaussian blur of all four channels as they stand, sigma in pixels:
// three box passes per axis (their sizes from sigma as feGaussianBlur
// derives them), edges clamped, running sums so that the cost is linear in
// the pixels for any sigma. Nothing happens for sigma <= 0.05.
void gaussian_blur(std::vector<std::uint32_t>& argb, int width, int height, float sigma);

// The colour steps of a filter on one straight (demultiplied) colour in
// 0..255: saturate, contrast, hue rotation (radians), invert, sepia and
// brightness, in this fixed order.
struct FilterAmounts {
  float saturate = 1, brightness = 1, contrast = 1, invert = 0, sepia = 0, hue_rotate = 0, opacity = 1;
};
FilterAmounts filter_amounts(const canvas::PaintFilterSpec& filter);
void filter_colour(const FilterAmounts& f, float rgb[3]);
// The whole per-pixel step on a premultiplied pixel (alpha times opacity).
std::uint32_t filter_pixel(const FilterAmounts& f, std::uint32_t argb);

// round half away from zero, limited to [0, 255].
std::uint32_t to_byte(float v);
// Demultiplied channel: round(c * 255 / a), limited.
float demultiply(std::uint32_t c, std::uint32_t a);

}  // namespace qv::raster::detail
