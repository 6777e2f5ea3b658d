#pragma once
// Outer and inset box shadows drawn with flat shapes (a blur is a stack of
// nested translucent copies or rings whose opacities follow a Gaussian
// curve), and the colour maths of a CSS filter for flat colours.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "canvas/canvas.h"
#include "style/record/values.h"

namespace qv::paint {

using canvas::Canvas;
using canvas::Color;
using canvas::PaintFilterSpec;
using canvas::Pt;

// The filter's saturate, contrast, hue rotation (radians), invert, sepia
// and brightness applied to a colour in that fixed order, clamped at the
// end, its alpha kept; the colour unchanged without a filter or with a
// neutral one.
Color apply_to_color(const std::optional<PaintFilterSpec>& filter, const Color& color);

// Blur step count for a blur in points: ⌈b / 1.5⌉ within 6..24.
int blur_step_count(float blur);

// A box or a text run draws at most the first this many entries of a
// shadow list; the rest is left out, so that a long list costs no more than
// this many shadows.
inline constexpr std::size_t kMaxShadowsPerBox = 1000;

// The entries of a shadow list that are drawn: at most the first
// kMaxShadowsPerBox.
std::span<const style::ShadowSpec> drawn_shadows(const std::vector<style::ShadowSpec>& shadows);

// The outer shadows of a list (inset entries draw nothing), last to first
// so that the first ends on top, each as paint_box_shadow; only the drawn
// entries.
void paint_box_shadows(Canvas& canvas, const std::optional<PaintFilterSpec>& filter, Pt font_size,
                       Pt root_font_size, Pt x, Pt y, Pt width, Pt height, Pt radius,
                       const std::vector<style::ShadowSpec>& shadows);

// One outer shadow of the border box (x, y, width, height); `radius` is the
// box's smallest corner radius. Lengths resolve against the box (offset_y
// against its height, the rest against its width) and the font sizes; the
// colour is tinted with the filter, and its own alpha multiplies the
// shadow's. Everything is drawn within one save and
// restore, clipped to outside the border box, so the shadow never shows
// through the box. An inset entry draws nothing.
void paint_box_shadow(Canvas& canvas, const std::optional<PaintFilterSpec>& filter, Pt font_size,
                      Pt root_font_size, Pt x, Pt y, Pt width, Pt height, Pt radius, const style::ShadowSpec& shadow);

// Distances inward from the edges: top, right, bottom, left.
using SideInsets = std::array<Pt, 4>;

// One inset shadow inside the border box, drawn as flat bands; the caller
// has clipped to the box. spread and blur are resolved and not negative;
// the colour is already tinted (its own alpha multiplies the opacity).
void paint_inset_box_shadow(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, Pt offset_x, Pt offset_y, Pt spread,
                            Pt blur, float opacity, const Color& color);

// The inner edge of the shadow at blur fraction t: thickness + extent × t
// per side, limited to `limit`.
SideInsets inset_shadow_edges_at(const SideInsets& thickness, const SideInsets& extents, float t, Pt limit);

// The ring between two edge sets as up to four DrawRects (top and bottom
// across the inner width, the sides between them).
void fill_inset_ring(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, const SideInsets& inner,
                     const SideInsets& outer);

}  // namespace qv::paint
