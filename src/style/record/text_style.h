#pragma once
// TextStyle: the run style of text that paragraphs, list markers and table
// cells carry, made from a ComputedStyle by ComputedStyle::text_style.
// White-space, text alignment and wrapping are not part of it.
//
// A TextStyle owns its fallback list buffer, its shadow list and its
// hyphenate character; the font name strings are shared between all copies
// (atomic reference counts), so copies may be used and dropped on any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "style/record/enums.h"
#include "style/record/values.h"

namespace qv::style {

struct TextStyle {
  SharedString font_name = helvetica_name();
  FontFamilyList fallback_font_names;
  Pt font_size = Pt::from_milli(12000);
  Pt line_height = Pt::from_milli(14400);
  // The line height came from normal (or inherit/initial of it): a reader
  // that knows the font's own line spacing may use that instead.
  bool line_height_normal = true;
  Pt root_font_size = Pt::from_milli(12000);  // the rem base of the Length fields
  Pt letter_spacing;
  Pt word_spacing;
  std::uint16_t font_weight = 400;
  FontStyleValue font_style = FontStyleValue::normal();
  Color color;
  TextDecorationLine text_decoration = TextDecorationLine::none();
  Color text_decoration_color;
  std::uint8_t text_decoration_style = text_decoration_style::kSolid;
  DecorationThickness text_decoration_thickness = DecorationThickness::of(DecorationThickness::kAuto);
  UnderlineOffset text_underline_offset = UnderlineOffset::of(UnderlineOffset::kAuto);
  TextUnderlinePosition text_underline_position = TextUnderlinePosition::auto_();
  std::vector<ShadowSpec> text_shadow;
  TextOverflow text_overflow = TextOverflow::Clip;
  Length text_indent = Length::zero();
  bool text_indent_hanging = false;
  bool text_indent_each_line = false;
  // A length kind or Spaces; Inherit and Initial read as 8 spaces.
  TabSize tab_size = TabSize::of_spaces(8.0f);
  WordBreak word_break = WordBreak::Normal;
  LineBreak line_break = LineBreak::Auto;
  TextJustify text_justify = TextJustify::Auto;
  Hyphens hyphens = Hyphens::Manual;
  std::optional<std::string> hyphenate_character;  // none = the default
  WritingMode writing_mode = WritingMode::HorizontalTb;
  // The paragraph level its lines are ordered with.
  Direction direction = Direction::Ltr;
  bool visible = true;

  // Helvetica 12 pt on 14.4 pt (normal), black, no decoration.
  static TextStyle default_style() { return TextStyle{}; }
  TextStyle clone() const { return *this; }

  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// A line height in points for `font_size` and `root_font_size` (the viewport
// terms of a Terms value contribute nothing here). Normal, Inherit and
// Initial give 1.2 × font size on the thousandth grid; a non-finite Number
// or product gives 0; Multiple saturates at the Pt range. Negative results
// are kept. `normal` is set for Normal, Inherit and Initial.
Pt resolve_line_height(const LineHeight& lh, Pt font_size, Pt root_font_size, bool* normal = nullptr);

}  // namespace qv::style
