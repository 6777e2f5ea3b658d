#include "style/resolve/record_apply.h"

#include <cmath>

#include "style/resolve/detail/record_apply_steps.h"

namespace qv::style {

namespace detail {

namespace {

// factor × size in single precision; a non-finite factor or product is 0.
Pt float_product(float factor, Pt size) {
  if (!std::isfinite(factor)) return Pt();
  const float product = size.to_f32() * factor;
  if (!std::isfinite(product)) return Pt();
  return Pt::from_f32(product);
}

Pt resolve_spacing(const Length& l, Pt current, Pt parent_value, Pt font_size, Pt root_font_size) {
  switch (l.kind) {
    case Length::Kind::Auto: return Pt();
    case Length::Kind::Pt: return l.mix.pt;
    case Length::Kind::Percent: return float_product(l.mix.percent, font_size);
    case Length::Kind::Em: return float_product(l.mix.em, font_size);
    case Length::Kind::Rem: return float_product(l.mix.rem, root_font_size);
    case Length::Kind::Calc: return Length::resolve_calc(l.mix, font_size, font_size, root_font_size);
    case Length::Kind::Inherit: return parent_value;
    case Length::Kind::Initial: return Pt();
    case Length::Kind::NotSet: return current;
  }
  return current;
}

std::uint16_t bolder(std::uint16_t p) {
  if (p < 350) return 400;
  if (p < 550) return 700;
  return 900;
}

std::uint16_t lighter(std::uint16_t p) {
  if (p < 550) return 100;
  if (p < 750) return 400;
  return 700;
}

}  // namespace

void apply_font_size(const ApplyContext& c) {
  const FontSizeValue& v = c.d.font_size;
  if (!v.is_set()) {
    // A pending size starts from the parent's until the var() pass.
    if (c.d.font_size_raw) {
      c.t.font_size = c.parent_font_size;
      c.t.font_size_raw = *c.d.font_size_raw;
    }
    return;
  }
  c.t.font_size_raw.reset();
  Pt size;
  switch (v.kind) {
    case FontSizeValue::Kind::Absolute: size = v.size; break;
    // Saturates at the Pt range: a wrapped product could turn a huge factor
    // into a small or negative size.
    case FontSizeValue::Kind::Scale: size = saturating_product(v.factor, c.parent_font_size); break;
    case FontSizeValue::Kind::Sum:
      size = v.terms.to_pt(c.parent_font_size, c.root_font_size, c.viewport_width, c.viewport_height);
      break;
    case FontSizeValue::Kind::Inherit: size = c.parent_font_size; break;
    case FontSizeValue::Kind::Initial: size = c.root_font_size; break;
    case FontSizeValue::Kind::NotSet: return;
  }
  c.t.font_size = size.raw() >= 0 ? size : c.parent_font_size;
}

void apply_line_height(const ApplyContext& c) {
  const LineHeight& v = c.d.line_height;
  if (!v.is_set()) {
    if (c.d.line_height_raw) {
      c.t.line_height = c.parent_line_height;
      c.t.line_height_raw = *c.d.line_height_raw;
    }
    return;
  }
  c.t.line_height_raw.reset();
  switch (v.kind) {
    case LineHeight::Kind::Number:
    case LineHeight::Kind::Length:
    case LineHeight::Kind::Multiple:
    case LineHeight::Kind::Terms:
      c.t.line_height = v;
      break;
    case LineHeight::Kind::Inherit: c.t.line_height = c.parent_line_height; break;
    default: c.t.line_height = LineHeight::normal(); break;
  }
}

void apply_color(const ApplyContext& c) {
  const StyleColor& v = c.d.color;
  switch (v.kind) {
    case StyleColor::Kind::Rgb: c.t.color = v.color; break;
    case StyleColor::Kind::Inherit: c.t.color = c.p.color; break;
    case StyleColor::Kind::Initial: c.t.color = Color{}; break;
    case StyleColor::Kind::CurrentColor:
    case StyleColor::Kind::NotSet:
      break;
  }
  apply_raw(c.t.color_raw, v.is_set(), c.d.color_raw);
  follow_text_color(c.t);
}

void apply_background_color(const ApplyContext& c) {
  const StyleColor& v = c.d.background;
  switch (v.kind) {
    case StyleColor::Kind::Rgb: c.t.background = v.color; break;
    case StyleColor::Kind::Inherit: c.t.background = c.p.background; break;
    case StyleColor::Kind::Initial: c.t.background.reset(); break;
    case StyleColor::Kind::CurrentColor: c.t.background = c.t.color; break;
    case StyleColor::Kind::NotSet: break;
  }
  apply_raw(c.t.background_raw, v.is_set(), c.d.background_raw);
}

void apply_font_weight(const ApplyContext& c) {
  const FontWeightValue& v = c.d.font_weight;
  const std::uint16_t parent = c.p.font_weight;
  switch (v.kind) {
    case FontWeightValue::Kind::Absolute: c.t.font_weight = v.weight; break;
    case FontWeightValue::Kind::Inherit: c.t.font_weight = parent; break;
    case FontWeightValue::Kind::Initial: c.t.font_weight = 400; break;
    case FontWeightValue::Kind::Bolder: c.t.font_weight = bolder(parent); break;
    case FontWeightValue::Kind::Lighter: c.t.font_weight = lighter(parent); break;
    case FontWeightValue::Kind::NotSet: break;
  }
  apply_raw(c.t.font_weight_raw, v.is_set(), c.d.font_weight_raw);
}

void apply_spacing(const ApplyContext& c) {
  c.t.letter_spacing = resolve_spacing(c.d.letter_spacing, c.t.letter_spacing, c.p.letter_spacing,
                                       c.t.font_size, c.root_font_size);
  c.t.word_spacing = resolve_spacing(c.d.word_spacing, c.t.word_spacing, c.p.word_spacing, c.t.font_size,
                                     c.root_font_size);
}

void apply_final_corrections(ComputedStyle& t, Pt root_font_size) {
  if (t.orphans == 0) t.orphans = 1;
  if (t.widows == 0) t.widows = 1;
  if (t.font_size.raw() <= 0) t.font_size = root_font_size;
}

}  // namespace detail

void cascade_from(ComputedStyle& target, const DeclaredStyle& declared, const PropertyRegistrations& registered,
                  const ComputedStyle& parent, Pt parent_font_size, const LineHeight& parent_line_height,
                  Pt root_font_size, const MatchElement& element, Pt viewport_width, Pt viewport_height) {
  const detail::ApplyContext c{target,           declared, registered, parent,         parent_font_size,
                               parent_line_height, root_font_size, element, viewport_width, viewport_height};
  // 1. What every later step reads: the font size (em and spacing), the
  //    colour (currentcolor) and the background colour.
  detail::apply_font_size(c);
  detail::apply_line_height(c);
  detail::apply_color(c);
  detail::apply_background_color(c);
  // 2. Backgrounds and fonts, then the text properties.
  detail::apply_background_and_font_fields(c);
  detail::apply_font_weight(c);
  detail::apply_text_fields(c);
  // 3. Quotes before content, which reads them.
  detail::apply_quotes_content_counters(c);
  // 4. Lists, spacing against the new font size, then direction and
  //    writing mode ahead of the logical sides that map by them.
  detail::apply_list_fields(c);
  detail::apply_spacing(c);
  detail::apply_layout_fields(c);
  detail::follow_text_color(target);
  // 5. Borders, effects, positioning, flex and overflow.
  detail::apply_box_fields(c);
  // 6. Custom properties, then the box shorthands that may reference them.
  detail::apply_custom_properties(c);
  detail::apply_box_shorthand_refs(c);
  // 7.
  detail::apply_final_corrections(target, root_font_size);
}

}  // namespace qv::style
