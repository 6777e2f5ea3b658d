/*
 * Replaces the unit terms of lengths by em or point amounts. finish_unit_lengths walks the style
 * through for_each_length: a first pass finds out whether there is work and whether the font must
 * be asked, and a second rewrites the lengths that carry a term. Small overloads let both passes
 * treat a plain Length and a tagged value alike, while finish_unit_length does the arithmetic for
 * one length.
 */
#include "style/resolve/unit_lengths.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace qv::style {

namespace {

using canvas::Pt;

// factor × side in single precision onto the thousandth grid; a non-finite
// product contributes nothing.
Pt page_term(float factor, Pt side) {
  const float p = side.to_f32() * factor;
  return std::isfinite(p) ? Pt::from_f32(p) : Pt();
}

// Both passes depend on this list: a length field left out of it keeps its unit term. The callback
// receives either a Length or a tagged value, so it has to be generic.
template <class F>
void for_each_length(ComputedStyle& s, F&& f) {
  f(s.text_indent);
  f(s.vertical_align_length);
  f(s.flex_basis);
  f(s.gap);
  f(s.width);
  f(s.height);
  f(s.max_width);
  f(s.min_width);
  f(s.min_height);
  f(s.max_height);
  for (Length& l : s.margin) f(l);
  for (Length& l : s.padding) f(l);
  f(s.inset_left);
  f(s.inset_top);
  f(s.inset_right);
  f(s.inset_bottom);
  for (Length& l : s.border_width) f(l);
  for (Length& l : s.border_radius.horizontal) f(l);
  for (Length& l : s.border_radius.vertical) f(l);
  for (Length& l : s.border_spacing) f(l);
  f(s.outline_width);
  f(s.outline_offset);
  for (Length& l : s.transform_origin) f(l);
  f(s.object_position.x.offset);
  f(s.object_position.y.offset);
  for (BackgroundPosition& p : s.background_positions) {
    f(p.x.offset);
    f(p.y.offset);
  }
  for (BackgroundSize& z : s.background_sizes) {
    f(z.width);
    f(z.height);
  }
  const auto shadow = [&f](ShadowSpec& sh) {
    f(sh.offset_x);
    f(sh.offset_y);
    f(sh.blur_radius);
    f(sh.spread);
  };
  for (ShadowSpec& sh : s.text_shadow) shadow(sh);
  for (ShadowSpec& sh : s.box_shadow) shadow(sh);
  if (s.box_shadow_first) shadow(*s.box_shadow_first);
  // These keep the length's kind as their tag: finished through of_length.
  if (s.text_decoration_thickness.is_length()) f(s.text_decoration_thickness);
  if (s.text_underline_offset.is_length()) f(s.text_underline_offset);
}

// A tagged length value (thickness, underline offset): its tag follows the
// finished length's kind.
template <class Tagged>
bool has_unit_term(const Tagged& v) {
  return v.length.has_unit_term();
}
// For a Length this non-template overload wins over the template, which would look for a length
// member.
bool has_unit_term(const Length& l) { return l.has_unit_term(); }

template <class Tagged>
LengthUnitTerm unit_of(const Tagged& v) {
  return v.length.unit;
}
LengthUnitTerm unit_of(const Length& l) { return l.unit; }

// Declared ahead because both finish_in_place overloads call it.
Length finished(const Length& l, const FontUnitSizes& font, Pt w, Pt h);
void finish_in_place(Length& l, const FontUnitSizes& font, Pt w, Pt h) { l = finished(l, font, w, h); }
template <class Tagged>
void finish_in_place(Tagged& v, const FontUnitSizes& font, Pt w, Pt h) {
  v = Tagged::of_length(finished(v.length, font, w, h));
}

Length finished(const Length& l, const FontUnitSizes& font, Pt w, Pt h) { return finish_unit_length(l, font, w, h); }

}  // namespace

Length finish_unit_length(const Length& length, const FontUnitSizes& font, Pt page_width, Pt page_height) {
  if (!length.has_unit_term()) return length;
  LengthMix mix = length.mix;
  const float factor = mix.unit_factor;
  // Cleared because the term moves into em or pt below; the result's mix must not carry it a
  // second time.
  mix.unit_factor = 0.0f;
  switch (length.unit) {
    // Terms add to what the mix already holds: 1em + 2ex with ex at 0.5 becomes 2em, and 10pt +
    // 50vw on a page 600pt wide becomes 10 + 0.5 * 600 = 310pt.
    case LengthUnitTerm::Ex: mix.em += factor * font.ex; break;
    case LengthUnitTerm::Ch: mix.em += factor * font.ch; break;
    case LengthUnitTerm::Vw: mix.pt = mix.pt.add(page_term(factor, page_width)); break;
    case LengthUnitTerm::Vh: mix.pt = mix.pt.add(page_term(factor, page_height)); break;
    case LengthUnitTerm::Vmin: mix.pt = mix.pt.add(page_term(factor, std::min(page_width, page_height))); break;
    case LengthUnitTerm::Vmax: mix.pt = mix.pt.add(page_term(factor, std::max(page_width, page_height))); break;
    case LengthUnitTerm::None: break;
  }
  // A sum that overflows or is NaN drops the whole em part, including em the length had before;
  // the point side is guarded term by term in page_term.
  if (!std::isfinite(mix.em)) mix.em = 0.0f;
  return Length::from_mix(mix);
}

void finish_unit_lengths(ComputedStyle& style, Pt page_width, Pt page_height, const FontUnitSource& fonts) {
  bool any = false;
  bool font_relative = false;
  for_each_length(style, [&](const auto& l) {
    if (!has_unit_term(l)) return;
    any = true;
    const LengthUnitTerm unit = unit_of(l);
    font_relative = font_relative || unit == LengthUnitTerm::Ex || unit == LengthUnitTerm::Ch;
  });
  if (!any) return;
  FontUnitSizes font;
  // An empty std::function tests false and would throw if called; the half-em defaults then stay.
  // The source is asked before the second pass, so it sees the style with its unit terms still in
  // place.
  if (font_relative && fonts) font = fonts(style);
  for_each_length(style, [&](auto& l) {
    if (has_unit_term(l)) finish_in_place(l, font, page_width, page_height);
  });
}

}  // namespace qv::style
