#include "style/record/computed_style.h"

#include "style/record/text_style.h"

namespace qv::style {

ComputedStyle ComputedStyle::root(Pt base_font_size) {
  ComputedStyle s;
  s.font_name = helvetica_name();
  s.font_family = {s.font_name};
  s.font_size = base_font_size;
  s.root_font_size = base_font_size;
  return s;
}

ComputedStyle ComputedStyle::child_of(const ComputedStyle& p) {
  // Everything not copied below keeps its child-start value, which is the
  // default of its member.
  ComputedStyle s;
  s.visibility = p.visibility;

  s.font_family = p.font_family;
  s.font_name = p.font_name;
  s.font_size = p.font_size;
  s.root_font_size = p.root_font_size;
  s.line_height = p.line_height;
  s.font_weight = p.font_weight;
  s.font_style = p.font_style;
  s.letter_spacing = p.letter_spacing;
  s.word_spacing = p.word_spacing;
  s.color = p.color;
  s.text_transform = p.text_transform;
  s.text_indent = p.text_indent;
  s.text_indent_hanging = p.text_indent_hanging;
  s.text_indent_each_line = p.text_indent_each_line;
  s.tab_size = p.tab_size;
  s.text_align = p.text_align;
  s.text_align_last = p.text_align_last;
  s.text_justify = p.text_justify;
  s.white_space = p.white_space;
  s.text_wrap_mode = p.text_wrap_mode;
  s.text_wrap_style = p.text_wrap_style;
  s.word_break = p.word_break;
  s.line_break = p.line_break;
  s.hyphens = p.hyphens;
  s.hyphenate_character = p.hyphenate_character;
  s.direction = p.direction;
  s.writing_mode = p.writing_mode;
  s.vertical_align = p.vertical_align;
  s.text_decoration = p.text_decoration;
  // The decoration colour restarts from the parent's text colour, not from
  // the parent's decoration colour.
  s.text_decoration_color = p.color;
  s.text_underline_offset = p.text_underline_offset;
  s.text_underline_position = p.text_underline_position;
  s.text_shadow = p.text_shadow;

  s.list_style_type = p.list_style_type;
  s.list_style_position = p.list_style_position;
  s.list_style_marker = p.list_style_marker;
  s.list_style_symbols = p.list_style_symbols;
  s.list_style_image = p.list_style_image;
  s.list_style_image_paint = p.list_style_image_paint;
  s.quotes = p.quotes;

  s.flex_direction = p.flex_direction;
  s.flex_wrap = p.flex_wrap;
  s.justify_content = p.justify_content;
  s.align_content = p.align_content;
  s.align_items = p.align_items;
  s.flex_grow = p.flex_grow;
  s.flex_shrink = p.flex_shrink;
  s.flex_basis = p.flex_basis;
  s.order = p.order;
  s.gap = p.gap;
  s.object_position = p.object_position;
  s.caption_side = p.caption_side;
  s.empty_cells = p.empty_cells;
  s.orphans = p.orphans;
  s.widows = p.widows;

  s.custom_raw = p.custom_raw;
  s.custom_colors = p.custom_colors;
  s.custom_alphas = p.custom_alphas;
  s.custom_lengths = p.custom_lengths;
  s.custom_font_lists = p.custom_font_lists;
  s.custom_texts = p.custom_texts;
  return s;
}

}  // namespace qv::style
