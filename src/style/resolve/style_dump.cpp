// ComputedStyle::dump_json: the finished style of one element as one compact
// JSON object of 116 keys in a fixed order (115 when the style holds no
// background paint). Keys and values are written straight into one buffer;
// texts that may carry outside characters go through the JSON escaper, the
// texts built here from numbers and keywords need none.

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "canvas/debug_text.h"
#include "style/record/computed_style.h"
#include "style/record/text_style.h"
#include "style/resolve/clip_path_text.h"
#include "style/resolve/text_forms.h"
#include "style/resolve/trace_text.h"

namespace qv::style {

namespace {

// About the size of a default style's object, so most dumps allocate once.
constexpr std::size_t kTypicalDumpSize = 3072;

// Appends one flat JSON object to a buffer owned by the caller. The constructor opens it, each
// entry adds its own separator and key, and finish closes it. Methods that take a value write a
// complete entry; after a bare key() the caller must write exactly one JSON value before starting
// the next entry.
class DumpWriter {
 public:
  // The buffer is not cleared, so the object is added after whatever it already holds.
  explicit DumpWriter(std::string& out) : out_(out) { out_ += '{'; }
  // Must be called once, after the last entry; without it the object stays open.
  void finish() { out_ += '}'; }

  // Starts an entry: the separator, the quoted key and ":"; the caller
  // writes the value into out().
  std::string& key(std::string_view name) {
    // The comma goes in front of every entry but the first, so no entry has to know whether it is
    // the last.
    if (!first_) out_ += ',';
    first_ = false;
    out_ += '"';
    out_ += name;
    out_ += "\":";
    return out_;
  }

  template <class E>
  void name(std::string_view k, E value) {
    // The printed name goes between the quotes without escaping, which holds as long as the names
    // are plain words.
    key(k) += '"';
    out_ += printed_name(value);
    out_ += '"';
  }
  // For keywords known to need no escaping; a string that may carry quotes or backslashes belongs
  // in text().
  void word(std::string_view k, std::string_view text) {
    key(k) += '"';
    out_ += text;
    out_ += '"';
  }
  // No quote is added after the key here, unlike in word(): the helper receives the bare value
  // position and writes the whole JSON string.
  void text(std::string_view k, std::string_view text) { append_json_string(key(k), text); }
  void optional_text(std::string_view k, const std::optional<std::string>& text) {
    append_json_quote(key(k), text);
  }
  void optional_text(std::string_view k, const ComputedStyle::OptText& text) {
    // Passes a view of the stored text, so nothing is copied; the style must stay alive and
    // unchanged during the call.
    append_json_quote(key(k), text ? std::optional<std::string_view>(*text) : std::nullopt);
  }
  void points(std::string_view k, Pt value) { append_points(key(k), value); }
  // A non-finite float would make the line invalid JSON; it is written null.
  void number(std::string_view k, float value) {
    if (std::isfinite(value)) {
      append_number(key(k), value, 3);
    } else {
      key(k) += "null";
    }
  }
  template <class Int>
  void integer(std::string_view k, Int value) {
    // The longest 64-bit integer takes 20 characters, sign included, so 24 are enough and the
    // conversion cannot run out of room. The digits are not null-terminated, hence the append by
    // range.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    key(k).append(buf, r.ptr);
  }
  template <class Int>
  void optional_integer(std::string_view k, const std::optional<Int>& value) {
    if (value) {
      integer(k, *value);
    } else {
      key(k) += "null";
    }
  }
  void boolean(std::string_view k, bool value) { key(k) += value ? "true" : "false"; }
  void color(std::string_view k, const Color& c) {
    key(k) += '"';
    append_hex_color(out_, c);
    out_ += '"';
  }
  void optional_color(std::string_view k, const std::optional<Color>& c) {
    if (c) {
      color(k, *c);
    } else {
      key(k) += "null";
    }
  }
  // Lengths are written as quoted CSS text because they need not be plain numbers, whereas
  // points() writes its value without quotes.
  void length(std::string_view k, const Length& l) {
    key(k) += '"';
    append_length_css(out_, l);
    out_ += '"';
  }
  void length_quad(std::string_view k, const LengthQuad& q) {
    key(k) += '"';
    append_length_quad(out_, q);
    out_ += '"';
  }

  // Gives direct access for values put together from several pieces. It is the same buffer key()
  // returns, so text added here lands right after the last key or quote.
  std::string& out() { return out_; }

 private:
  // Held by reference: the string must outlive the writer.
  std::string& out_;
  bool first_ = true;
};

void append_font_style(std::string& out, const FontStyleValue& style) {
  switch (style.kind) {
    case FontStyleValue::Kind::Italic:
      out += "Italic";
      return;
    case FontStyleValue::Kind::Oblique:
      out += "Oblique(";
      // The angle is stored in hundredths of a degree, so 1250 is written as 12.5 degrees.
      append_number(out, static_cast<float>(style.angle) / 100.0f, 2);
      out += "deg)";
      return;
    default:
      out += "Normal";
      return;
  }
}

// A length is tested first, then the tag tells a number of spaces from the keywords. Any tag not
// named here prints as initial.
void append_tab_size(std::string& out, const TabSize& tab) {
  if (tab.is_length()) {
    append_length_css(out, tab.length);
  } else if (tab.tag == TabSize::kSpaces) {
    append_number(out, tab.spaces, 3);
  } else if (tab.tag == TabSize::kInherit) {
    out += "inherit";
  } else {
    out += "initial";
  }
}

void append_decoration_lines(std::string& out, const TextDecorationLine& lines) {
  // The buffer already holds earlier keys, so emptiness is judged against this starting size.
  // Underline plus line-through gives "underline line-through"; if nothing was added, the size is
  // unchanged and "none" is written.
  const std::size_t start = out.size();
  auto put = [&](bool on, std::string_view word) {
    if (!on) return;
    if (out.size() != start) out += ' ';
    out += word;
  };
  // Only the value 1 counts as on; a field holding any other value prints as if the line were
  // absent.
  put(lines.underline == 1, "underline");
  put(lines.overline == 1, "overline");
  put(lines.line_through == 1, "line-through");
  if (out.size() == start) out += "none";
}

std::string_view decoration_style_word(std::uint8_t code) {
  switch (code) {
    case text_decoration_style::kDouble: return "double";
    case text_decoration_style::kDotted: return "dotted";
    case text_decoration_style::kDashed: return "dashed";
    case text_decoration_style::kWavy: return "wavy";
    // Solid stands for its own code and for any code not listed.
    default: return "solid";
  }
}

// Placement and side are independent: under with left gives "under left", left alone gives "left",
// and neither gives "auto".
void append_underline_position(std::string& out, const TextUnderlinePosition& p) {
  const std::size_t start = out.size();
  if (p.placement == TextUnderlinePosition::kFromFont) out += "from-font";
  if (p.placement == TextUnderlinePosition::kUnder) out += "under";
  if (p.side == TextUnderlinePosition::kLeft || p.side == TextUnderlinePosition::kRight) {
    if (out.size() != start) out += ' ';
    out += p.side == TextUnderlinePosition::kLeft ? "left" : "right";
  }
  if (out.size() == start) out += "auto";
}

std::string_view border_style_word(std::uint8_t code) {
  // Codes below the number of LineStyle enumerators are those enumerators, so the cast is valid
  // only after this test. Codes beyond them are either the hidden code or read as None.
  if (code < variant_count<LineStyle>) return printed_name(static_cast<LineStyle>(code));
  return code == border_style_code::kHidden ? "Hidden" : "None";
}

std::string_view geometry_box_word(GeometryBox box) {
  switch (box) {
    case GeometryBox::MarginBox: return "margin-box";
    case GeometryBox::HalfBorderBox: return "half-border-box";
    case GeometryBox::PaddingBox: return "padding-box";
    case GeometryBox::ContentBox: return "content-box";
    default: return "border-box";
  }
}

// Writes the first part of the object, from display to list_style_position. Here out is the
// writer's own buffer, so a value opened with a quote after key() is filled by direct appends and
// has to be closed by hand before the next key.
void write_text_keys(DumpWriter& w, const ComputedStyle& s) {
  std::string& out = w.out();
  w.name("display", s.display);
  w.name("visibility", s.visibility);
  w.name("position", s.position);
  // A style without a font name gives an empty string, not null.
  w.text("font_name", s.font_name ? std::string_view(*s.font_name) : std::string_view());
  w.points("font_size", s.font_size);
  // Shows the line height resolved to points against the element's and the root's font size, not
  // the form it was declared in.
  w.points("line_height", resolve_line_height(s.line_height, s.font_size, s.root_font_size));
  w.integer("font_weight", s.font_weight);
  w.key("font_style") += '"';
  append_font_style(out, s.font_style);
  out += '"';
  w.name("text_transform", s.text_transform);
  w.points("letter_spacing", s.letter_spacing);
  w.points("word_spacing", s.word_spacing);
  w.key("tab_size") += '"';
  append_tab_size(out, s.tab_size);
  out += '"';
  w.length("text_indent", s.text_indent);
  w.boolean("text_indent_hanging", s.text_indent_hanging);
  w.boolean("text_indent_each_line", s.text_indent_each_line);

  w.key("transform") += '"';
  if (s.transform.empty()) {
    out += "none";
  } else {
    // Transforms keep their list order, which matters because applying them in another order gives
    // another result.
    for (std::size_t i = 0; i < s.transform.size(); ++i) {
      if (i != 0) out += ' ';
      append_transform(out, s.transform[i]);
    }
  }
  out += '"';
  w.key("transform_origin") += '"';
  append_length_css(out, s.transform_origin[0]);
  out += ' ';
  append_length_css(out, s.transform_origin[1]);
  out += '"';

  w.key("text_decoration") += '"';
  append_decoration_lines(out, s.text_decoration);
  out += '"';
  w.color("text_decoration_color", s.text_decoration_color);
  w.key("text_decoration_thickness") += '"';
  if (s.text_decoration_thickness.is_length()) {
    append_length_css(out, s.text_decoration_thickness.length);
  } else {
    // Only the from-font tag is told apart; any other tag that is not a length prints as auto.
    out += s.text_decoration_thickness.tag == DecorationThickness::kFromFont ? "from-font" : "auto";
  }
  out += '"';
  w.word("text_decoration_style", decoration_style_word(s.text_decoration_style));
  w.key("text_underline_offset") += '"';
  if (s.text_underline_offset.is_length()) {
    append_length_css(out, s.text_underline_offset.length);
  } else {
    out += "auto";
  }
  out += '"';
  w.key("text_underline_position") += '"';
  append_underline_position(out, s.text_underline_position);
  out += '"';
  w.key("text_shadow") += '"';
  if (s.text_shadow.empty()) {
    out += "none";
  } else {
    for (std::size_t i = 0; i < s.text_shadow.size(); ++i) {
      if (i != 0) out += ", ";
      append_text_shadow(out, s.text_shadow[i]);
    }
  }
  out += '"';

  w.name("text_overflow", s.text_overflow);
  w.name("word_break", s.word_break);
  w.name("line_break", s.line_break);
  w.name("object_fit", s.object_fit);
  w.key("object_position") += '"';
  append_position_component(out, s.object_position.x, "left", "right");
  out += ' ';
  append_position_component(out, s.object_position.y, "top", "bottom");
  out += '"';
  w.name("text_align", s.text_align);
  w.name("text_align_last", s.text_align_last);
  w.name("text_justify", s.text_justify);
  w.name("hyphens", s.hyphens);
  // An unset character is written as "auto", so it looks the same as a stored text of that
  // spelling.
  w.text("hyphenate_character", s.hyphenate_character ? std::string_view(*s.hyphenate_character)
                                                      : std::string_view("auto"));
  w.name("direction", s.direction);
  w.name("writing_mode", s.writing_mode);
  w.name("vertical_align", s.vertical_align);
  w.name("white_space", s.white_space);
  w.name("text_wrap_mode", s.text_wrap_mode);
  w.name("text_wrap_style", s.text_wrap_style);
  w.name("list_style_type", s.list_style_type);
  w.optional_text("list_style_marker", s.list_style_marker);
  if (s.list_style_symbols) {
    // The debug form is built in a string of its own because it must pass the escaper; written
    // straight into the buffer, a quote in it would end the JSON string early.
    std::string debug;
    s.list_style_symbols->fmt_debug(debug);
    w.text("list_style_symbols", debug);
  } else {
    w.key("list_style_symbols") += "null";
  }
  w.optional_text("list_style_image", s.list_style_image);
  w.name("list_style_position", s.list_style_position);
}

// Writes the remaining keys, from color to widows, into the same open object. It has to follow
// write_text_keys, since the key order is fixed.
void write_paint_box_layout_keys(DumpWriter& w, const ComputedStyle& s) {
  std::string& out = w.out();
  w.color("color", s.color);
  w.optional_color("background", s.background);
  // This key is left out when there is no paint, while other unset values are written as null;
  // that accounts for the one missing key.
  if (s.background_paint) w.text("background_paint", canvas::debug_text(*s.background_paint));
  // For the background lists only the sizes are written. Changing an entry without changing the
  // length of its list does not show in these counts.
  w.integer("background_paint_count", s.background_layers.size());
  w.integer("background_size_count", s.background_sizes.size());
  w.integer("background_position_count", s.background_positions.size());
  w.integer("background_repeat_count", s.background_repeats.size());
  w.integer("background_blend_mode_count", s.background_blend_modes.size());
  w.integer("background_origin_count", s.background_origins.size());
  w.integer("background_clip_count", s.background_clips.size());

  if (s.clip_path_inset) {
    w.key("clip_path_inset") += '"';
    append_inset(out, *s.clip_path_inset);
    out += '"';
  } else {
    w.key("clip_path_inset") += "null";
  }
  // There are three forms: null without a clip path, the box name alone when no shape is given,
  // and otherwise the shape, with its box in front if that is not the border box.
  if (!s.clip_path) {
    w.key("clip_path") += "null";
  } else if (std::holds_alternative<ClipPathShape::BoxOnly>(s.clip_path->v)) {
    w.word("clip_path", geometry_box_word(s.clip_path_box));
  } else {
    // Path data may hold quotes and backslashes: escape the whole text.
    std::string text;
    // The border box is left unsaid before a shape; with the content box the text starts with
    // "content-box " and the shape follows.
    if (s.clip_path_box != GeometryBox::BorderBox) {
      text += geometry_box_word(s.clip_path_box);
      text += ' ';
    }
    append_clip_path(text, *s.clip_path);
    w.text("clip_path", text);
  }
  // The pair holds pointers to the two optional filters so one body serves both without copying
  // them. One star reaches the optional, the second its filter.
  for (auto [k, filter] : {std::pair{"paint_filter", &s.paint_filter},
                           std::pair{"backdrop_filter", &s.backdrop_filter}}) {
    if (*filter) {
      w.key(k) += '"';
      append_filter(out, **filter);
      out += '"';
    } else {
      w.key(k) += "null";
    }
  }
  w.boolean("will_change_backdrop_root", s.will_change_backdrop_root);
  w.boolean("mask_backdrop_root", s.mask_backdrop_root);
  w.name("mix_blend_mode", s.mix_blend_mode);
  w.boolean("isolation", s.isolation);
  w.number("opacity", s.opacity);

  w.length_quad("border_width", s.border_width);
  w.key("border_style") += '"';
  for (std::size_t i = 0; i < s.border_style.size(); ++i) {
    if (i != 0) out += ' ';
    out += border_style_word(s.border_style[i]);
  }
  out += '"';
  // Unset border colours stay null here, so the dump shows which were given; the fallback to the
  // text colour is not applied.
  w.optional_color("border_color", s.border_color);
  w.optional_color("border_top_color", s.border_top_color);
  w.optional_color("border_right_color", s.border_right_color);
  w.optional_color("border_bottom_color", s.border_bottom_color);
  w.optional_color("border_left_color", s.border_left_color);
  w.word("border_collapse", border_collapse_name(s.border_collapse));
  w.name("caption_side", s.caption_side);
  w.key("border_spacing") += '"';
  append_length_css(out, s.border_spacing[0]);
  out += ' ';
  append_length_css(out, s.border_spacing[1]);
  out += '"';
  w.word("table_layout", table_layout_name(s.table_layout));
  w.word("empty_cells", s.empty_cells == 0 ? "Show" : "Hide");
  // All four texts of each half: the dump does not shorten the radii.
  w.key("border_radius") += '"';
  append_length_quad(out, s.border_radius.horizontal);
  // The vertical radii are added after a slash only if they differ from the horizontal ones, so
  // equal halves print a single group of four.
  if (!(s.border_radius.horizontal == s.border_radius.vertical)) {
    out += " / ";
    append_length_quad(out, s.border_radius.vertical);
  }
  out += '"';
  w.length("outline_width", s.outline_width);
  w.length("outline_offset", s.outline_offset);
  w.word("outline_style", border_style_word(s.outline_style));
  // Unlike the border colours, an unset outline colour is written as the text colour, so the dump
  // does not tell the two cases apart.
  w.color("outline_color", s.outline_color ? *s.outline_color : s.color);
  w.boolean("outline_visible", s.outline_visible);

  w.length_quad("margin", s.margin);
  w.length_quad("padding", s.padding);
  w.length("width", s.width);
  w.length("max_width", s.max_width);
  w.length("min_width", s.min_width);
  w.length("height", s.height);
  w.length("min_height", s.min_height);
  w.length("max_height", s.max_height);
  w.name("box_sizing", s.box_sizing);
  w.length("inset_left", s.inset_left);
  w.length("inset_top", s.inset_top);
  w.length("inset_right", s.inset_right);
  w.length("inset_bottom", s.inset_bottom);
  w.length("gap", s.gap);
  // Grid counts and starts are optional: null means unset, which stays distinct from any number.
  w.optional_integer("grid_columns", s.grid_columns);
  w.optional_integer("grid_rows", s.grid_rows);
  w.optional_integer("grid_column_start", s.grid_column_start);
  w.optional_integer("grid_row_start", s.grid_row_start);
  w.name("flex_direction", s.flex_direction);
  w.name("flex_wrap", s.flex_wrap);
  w.name("justify_content", s.justify_content);
  w.name("align_items", s.align_items);
  w.name("align_self", s.align_self);
  w.name("align_content", s.align_content);
  w.length("flex_basis", s.flex_basis);
  w.integer("order", s.order);
  w.number("flex_grow", s.flex_grow);
  w.number("flex_shrink", s.flex_shrink);
  w.name("overflow", s.overflow);
  w.name("break_before", s.break_before);
  w.name("break_after", s.break_after);
  w.name("break_inside", s.break_inside);
  w.integer("orphans", s.orphans);
  w.integer("widows", s.widows);
}

}  // namespace

// Builds the whole object in one string: the two writers run in key order, then finish closes the
// brace. The style itself is only read.
std::string ComputedStyle::dump_json() const {
  std::string out;
  // The reservation is just a starting size; a longer dump makes the string grow as usual.
  out.reserve(kTypicalDumpSize);
  DumpWriter w(out);
  write_text_keys(w, *this);
  write_paint_box_layout_keys(w, *this);
  w.finish();
  return out;
}

}  // namespace qv::style
