#include "style/record/computed_style.h"

#include "style/record/text_style.h"

namespace qv::style {

ComputedStyle ComputedStyle::root(Pt base_font_size) {
  ComputedStyle s;
  s.font_name = helvetica_name();
  s.font_family = helvetica_family();
  s.font_size = base_font_size;
  s.root_font_size = base_font_size;
  return s;
}

ComputedStyle ComputedStyle::child_of(const ComputedStyle& p) { return ComputedStyle(ChildStart{}, p); }

// Everything not named here keeps its child-start value, which is the
// default of its member. The list follows the order of the members. The
// flex and alignment properties, gap and order are not inherited: a flex
// row inside a column container stays a row.
ComputedStyle::ComputedStyle(ChildStart, const ComputedStyle& p)
    : visibility(p.visibility),
      text_transform(p.text_transform),
      text_indent_hanging(p.text_indent_hanging),
      text_indent_each_line(p.text_indent_each_line),
      font_weight(p.font_weight),
      font_style(p.font_style),
      font_size(p.font_size),
      root_font_size(p.root_font_size),
      line_height(p.line_height),
      letter_spacing(p.letter_spacing),
      word_spacing(p.word_spacing),
      color(p.color),
      text_align(p.text_align),
      text_align_last(p.text_align_last),
      text_justify(p.text_justify),
      white_space(p.white_space),
      text_indent(p.text_indent),
      tab_size(p.tab_size),
      text_wrap_mode(p.text_wrap_mode),
      text_wrap_style(p.text_wrap_style),
      word_break(p.word_break),
      line_break(p.line_break),
      hyphens(p.hyphens),
      direction(p.direction),
      writing_mode(p.writing_mode),
      vertical_align(p.vertical_align),
      vertical_align_length(p.vertical_align_length),
      text_decoration(p.text_decoration),
      text_underline_position(p.text_underline_position),
      list_style_type(p.list_style_type),
      list_style_position(p.list_style_position),
      // The decoration colour restarts from the parent's text colour, not
      // from the parent's decoration colour.
      text_decoration_color(p.color),
      text_underline_offset(p.text_underline_offset),
      caption_side(p.caption_side),
      empty_cells(p.empty_cells),
      object_position(p.object_position),
      orphans(p.orphans),
      widows(p.widows),
      font_family(p.font_family),
      font_name(p.font_name),
      hyphenate_character(p.hyphenate_character),
      text_shadow(p.text_shadow),
      list_style_marker(p.list_style_marker),
      list_style_symbols(p.list_style_symbols),
      list_style_image(p.list_style_image),
      list_style_image_paint(p.list_style_image_paint),
      quotes(p.quotes),
      custom_raw(p.custom_raw),
      custom_colors(p.custom_colors),
      custom_alphas(p.custom_alphas),
      custom_lengths(p.custom_lengths),
      custom_font_lists(p.custom_font_lists),
      custom_texts(p.custom_texts) {}

}  // namespace qv::style
