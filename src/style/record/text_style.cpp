/*
 * Builds the style of a text run from a computed style. Most fields are copied as they are; the
 * font family is split into a first name and fallbacks, visibility becomes a bool, and the line
 * height is resolved to points by resolve_line_height, which also reports whether it came from a
 * keyword.
 */
#include "style/record/text_style.h"

#include <cmath>

#include "style/record/computed_style.h"
#include "style/record/length_terms.h"

namespace qv::style {

Pt resolve_line_height(const LineHeight& lh, Pt font_size, Pt root_font_size, bool* normal) {
  // Written on each call with a non-null pointer, true or false, so an old value never survives.
  // NotSet counts as normal too.
  if (normal != nullptr) {
    *normal = lh.kind == LineHeight::Kind::Normal || lh.kind == LineHeight::Kind::Inherit ||
              lh.kind == LineHeight::Kind::Initial || lh.kind == LineHeight::Kind::NotSet;
  }
  switch (lh.kind) {
    case LineHeight::Kind::Number: {
      if (!std::isfinite(lh.number)) return Pt();
      // Two finite operands can still overflow a float, hence the second check.
      const float p = font_size.to_f32() * lh.number;
      if (!std::isfinite(p)) return Pt();
      return Pt::from_f32(p);
    }
    case LineHeight::Kind::Length:
      return lh.length;
    case LineHeight::Kind::Multiple:
      return saturating_product(lh.factor, font_size);
    case LineHeight::Kind::Terms:
      // Zero viewport sides make the four viewport products zero.
      return lh.terms.to_pt(font_size, root_font_size, Pt(), Pt());
    case LineHeight::Kind::Normal:
    case LineHeight::Kind::Inherit:
    case LineHeight::Kind::Initial:
    case LineHeight::Kind::NotSet:
      break;
  }
  // 1.2 × the font size in whole thousandths, rounded to the nearest.
  const __int128 m = font_size.to_milli();
  // Adding 2 before dividing by 5 rounds to nearest: 12003 gives 72020 / 5 = 14404 for an exact
  // 14403.6. Division truncates toward zero, so negatives are mirrored.
  const __int128 milli = m >= 0 ? (6 * m + 2) / 5 : -((2 - 6 * m) / 5);
  return Pt::from_milli(milli);
}

TextStyle ComputedStyle::text_style() const {
  TextStyle t;
  // front() and begin() + 1 need at least one name; an empty family keeps the TextStyle default.
  if (!font_family.empty()) {
    t.font_name = font_family.front();
    t.fallback_font_names.assign(font_family.begin() + 1, font_family.end());
  }
  t.font_size = font_size;
  t.line_height = resolve_line_height(line_height, font_size, root_font_size, &t.line_height_normal);
  t.root_font_size = root_font_size;
  t.letter_spacing = letter_spacing;
  t.word_spacing = word_spacing;
  t.font_weight = font_weight;
  t.font_style = font_style;
  t.color = color;
  t.text_decoration = text_decoration;
  t.text_decoration_color = text_decoration_color;
  t.text_decoration_style = text_decoration_style;
  t.text_decoration_thickness = text_decoration_thickness;
  t.text_underline_offset = text_underline_offset;
  t.text_underline_position = text_underline_position;
  t.text_shadow = text_shadow;
  t.text_overflow = text_overflow;
  t.text_indent = text_indent;
  t.text_indent_hanging = text_indent_hanging;
  t.text_indent_each_line = text_indent_each_line;
  t.tab_size = tab_size;
  t.word_break = word_break;
  t.line_break = line_break;
  t.text_justify = text_justify;
  t.hyphens = hyphens;
  t.hyphenate_character = hyphenate_character;
  t.writing_mode = writing_mode;
  t.direction = direction;
  t.visible = visibility == Visibility::Visible;
  return t;
}

}  // namespace qv::style
