/*
 * Turns typed property values back into CSS text. serialize_value() visits the variant and hands
 * its content to a serializer for that type; compound values such as backgrounds and fonts call
 * the smaller serializers and join the results. An empty Text means the value cannot be written,
 * and it spreads upwards, so a broken part yields no text at all rather than a partial
 * declaration. The written flags in the structs decide which optional parts appear.
 */
#include "css/values/value.h"

#include "css/serialize.h"
#include "css/values/detail/readers.h"

namespace qv::css::values {
namespace {

using Text = std::optional<std::string>;

// Joins the parts with the separator; absent when one part is.
Text join(const std::vector<Text>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!parts[i]) return std::nullopt;
    if (i) out += sep;
    out += *parts[i];
  }
  return out;
}

// Serializes the items in order and joins them. An empty list gives no text, unlike join(), which
// gives an empty string; types whose empty list means none must therefore test for that before
// calling.
template <typename T, typename F>
Text join_each(const std::vector<T>& items, std::string_view sep, F&& f) {
  std::vector<Text> parts;
  parts.reserve(items.size());
  for (const T& item : items) parts.push_back(f(item));
  if (parts.empty()) return std::nullopt;
  return join(parts, sep);
}

Text serialize_lines(const GridLines& g) {
  return join_each(g.lines, " / ", [](const ComponentValues& v) -> Text {
    // A line without tokens would leave a gap around the slash, so it makes the whole value
    // absent.
    if (v.empty()) return std::nullopt;
    return serialize_component_values(v);
  });
}

Text serialize_display(const DisplayValue& d) {
  if (d.written.empty()) return std::nullopt;
  return join_each(d.written, " ", [](const std::string& s) -> Text { return s; });
}

// Parts come out as width, style, color, whatever order they were written in, and unwritten ones
// are skipped. With none written there is nothing valid to output.
Text serialize_border(const BorderValue& b) {
  std::vector<Text> parts;
  if (b.width_written) parts.push_back(serialize_amount(b.width));
  if (b.style_written) parts.push_back(b.style);
  if (b.color_written) parts.push_back(serialize_color(b.color));
  if (parts.empty()) return std::nullopt;
  return join(parts, " ");
}

// A keyword takes precedence over the numbers. Otherwise grow, shrink and basis are all written,
// including any that hold defaults.
Text serialize_flex(const FlexValue& f) {
  if (!f.keyword.empty()) return f.keyword;
  return join({serialize_number(f.grow), serialize_number(f.shrink), serialize_amount(f.basis)}, " ");
}

// The modifiers come before the keyword: baseline "last" with keyword "baseline" gives "last
// baseline", and overflow "safe" with "center" gives "safe center". Modifiers without a keyword
// give no text.
Text serialize_alignment(const Alignment& a) {
  std::string out;
  if (!a.baseline.empty()) out = a.baseline + " ";
  if (!a.overflow.empty()) out += a.overflow + " ";
  if (a.keyword.empty()) return std::nullopt;
  return out + a.keyword;
}

Text serialize_font_style(const FontStyleValue& s) {
  if (s.keyword.empty()) return std::nullopt;
  // The angle belongs to oblique alone; for other keywords it is ignored even if angle_written is
  // set.
  if (s.keyword != "oblique" || !s.angle_written) return s.keyword;
  auto a = serialize_angle_value(s.angle);
  if (!a) return std::nullopt;
  return "oblique " + *a;
}

// Leaves out style, caps, weight and stretch when they are normal, but always adds size and
// family, in that order at the end as the font shorthand requires. An empty caps string is
// skipped, whereas an empty style keyword makes the whole font absent.
Text serialize_font(const FontValue& f) {
  std::vector<Text> parts;
  if (f.style.keyword != "normal") parts.push_back(serialize_font_style(f.style));
  if (f.variant_caps != "normal" && !f.variant_caps.empty()) parts.push_back(f.variant_caps);
  if (!f.weight.is_keyword("normal")) parts.push_back(serialize_amount(f.weight));
  if (!f.stretch.is_keyword("normal")) parts.push_back(serialize_amount(f.stretch));
  Text size = serialize_amount(f.size);
  // The line height is glued to the size as in "16px/1.5", so it must be added before the size
  // becomes a part of its own. If the size is absent, it is pushed as such and join() fails.
  if (size && f.line_height_written) {
    Text lh = serialize_amount(f.line_height);
    if (!lh) return std::nullopt;
    *size += "/" + *lh;
  }
  parts.push_back(size);
  parts.push_back(serialize_font_family_list(f.family));
  return join(parts, " ");
}

// The keywords follow the length in a fixed order, so values with the same flags give the same
// text.
Text serialize_text_indent(const TextIndent& t) {
  Text out = serialize_length_percentage(t.length);
  if (!out) return std::nullopt;
  if (t.hanging) *out += " hanging";
  if (t.each_line) *out += " each-line";
  return out;
}

// none wins over the other flags. The lines are written in a fixed order, and a value with no flag
// set gives no text, since it is not the same as none.
Text serialize_decoration_line(const TextDecorationLine& d) {
  if (d.none) return std::string("none");
  std::vector<Text> parts;
  if (d.underline) parts.emplace_back("underline");
  if (d.overline) parts.emplace_back("overline");
  if (d.line_through) parts.emplace_back("line-through");
  if (d.blink) parts.emplace_back("blink");
  if (d.spelling_error) parts.emplace_back("spelling-error");
  if (d.grammar_error) parts.emplace_back("grammar-error");
  if (parts.empty()) return std::nullopt;
  return join(parts, " ");
}

// z is appended only when it was written, so a two-value origin does not gain a third value.
Text serialize_transform_origin(const TransformOrigin& t) {
  Text pos = serialize_position(Position{t.x, t.y});
  if (!pos) return std::nullopt;
  if (!t.z_written) return pos;
  Text z = serialize_length_percentage(t.z);
  if (!z) return std::nullopt;
  return *pos + " " + *z;
}

// Type, image and position are all written out, defaults included, so the shorthand text spells
// out its full state.
Text serialize_list_style(const ListStyle& l) {
  return join({serialize_list_style_type(l.type), serialize_image(l.image), Text(l.position)}, " ");
}

Text serialize_clip_path(const ClipPath& c) {
  if (c.kind == ClipPath::Kind::None) return std::string("none");
  if (c.values.empty()) return std::nullopt;
  return serialize_component_values(c.values);
}

Text serialize_background(const BackgroundValue& bg) {
  std::vector<Text> layers;
  for (std::size_t i = 0; i < bg.layers.size(); ++i) {
    Text layer = serialize_background_layer(bg.layers[i]);
    // The color belongs to the whole background but is written in the final layer. If that layer
    // wrote nothing, its text is the placeholder "none" and the color replaces it, giving "red";
    // if none was written as its image, the result is "none red". An absent layer skips this and
    // makes join() fail.
    if (layer && i + 1 == bg.layers.size() && bg.color_written) {
      Text col = serialize_color(bg.color);
      if (!col) return std::nullopt;
      *layer = *layer == "none" && !bg.layers[i].image_written ? *col : *layer + " " + *col;
    }
    layers.push_back(layer);
  }
  if (layers.empty()) return std::nullopt;
  return join(layers, ", ");
}

Text serialize_shadows(const ShadowList& s) {
  // An empty list is the none value here, and join_each() would report it as absent.
  if (s.shadows.empty()) return std::string("none");
  return join_each(s.shadows, ", ", [](const Shadow& sh) { return serialize_shadow(sh); });
}

Text serialize_idents(const CustomIdents& c) {
  if (c.names.empty()) return std::string("none");
  // Names are author-defined, so they pass through serialize_identifier rather than being copied
  // as they are.
  return join_each(c.names, " ", [](const std::string& n) -> Text { return serialize_identifier(n); });
}

}  // namespace

Text serialize_amount(const Amount& a) {
  switch (a.kind) {
    case Amount::Kind::Keyword: {
      if (a.keyword.empty()) return std::nullopt;
      // A keyword with an argument is written as a function: "fit-content" with 10px gives
      // "fit-content(10px)".
      if (!a.argument) return a.keyword;
      Text arg = serialize_length_percentage(*a.argument);
      if (!arg) return std::nullopt;
      return a.keyword + "(" + *arg + ")";
    }
    case Amount::Kind::Number: return serialize_number(a.number);
    case Amount::Kind::Length: return serialize_length_percentage(a.length);
  }
  return std::nullopt;
}

Text serialize_background_size(const BackgroundSize& s) {
  if (!s.keyword.empty()) return s.keyword;
  Text w = serialize_amount(s.width);
  // Returns the width alone when no height was written; an absent width takes the same path out.
  if (!w || !s.height_written) return w;
  Text h = serialize_amount(s.height);
  if (!h) return std::nullopt;
  return *w + " " + *h;
}

// A single keyword such as repeat-x stands for both axes and takes precedence over x and y.
Text serialize_background_repeat(const BackgroundRepeat& r) {
  if (!r.single.empty()) return r.single;
  if (r.x.empty()) return std::nullopt;
  if (!r.y_written) return r.x;
  return r.x + " " + r.y;
}

// Writes the parts that were present in the input, in a fixed order. The size is looked at only
// inside the position branch, because the slash needs a position before it. A layer with no parts
// gives "none", which serialize_background() tells from a written none by image_written.
Text serialize_background_layer(const BackgroundLayer& l) {
  std::vector<Text> parts;
  if (l.image_written) parts.push_back(serialize_image(l.image));
  if (l.position_written) {
    Text pos = serialize_position(l.position);
    if (pos && l.size_written) {
      Text size = serialize_background_size(l.size);
      if (!size) return std::nullopt;
      *pos += " / " + *size;
    }
    parts.push_back(pos);
  }
  if (l.repeat_written) parts.push_back(serialize_background_repeat(l.repeat));
  if (l.attachment_written) parts.push_back(l.attachment);
  if (l.origin_written) parts.push_back(l.origin);
  if (l.clip_written) parts.push_back(l.clip);
  if (parts.empty()) return std::string("none");
  return join(parts, " ");
}

Text serialize_shadow(const Shadow& s) {
  std::vector<Text> parts;
  if (s.inset) parts.emplace_back("inset");
  for (const auto& l : s.lengths) parts.push_back(serialize_length_percentage(l));
  if (s.color) parts.push_back(serialize_color(*s.color));
  // A shadow needs at least its two offsets, so fewer than two lengths void whatever parts were
  // gathered.
  if (s.lengths.size() < 2) return std::nullopt;
  return join(parts, " ");
}

// std::visit requires the visitor to accept every alternative and to return one type throughout,
// so a new alternative in PropertyValue needs an overload here that returns Text.
Text serialize_value(const PropertyValue& value) {
  struct Visitor {
    Text operator()(const Tokens& t) const {
      if (t.values.empty()) return std::nullopt;
      return serialize_component_values(t.values);
    }
    Text operator()(const Keyword& k) const {
      if (k.name.empty()) return std::nullopt;
      return k.name;
    }
    Text operator()(const Keywords& k) const {
      // The separator is part of the value, because some keyword lists use commas and others
      // spaces.
      return join_each(k.names, k.comma_separated ? ", " : " ", [](const std::string& s) -> Text { return s; });
    }
    Text operator()(const Number& n) const { return serialize_number(n.value); }
    Text operator()(const Integer& n) const { return std::to_string(n.value); }
    Text operator()(const Amount& a) const { return serialize_amount(a); }
    Text operator()(const Amounts& a) const {
      return join_each(a.values, " ", [](const Amount& x) { return serialize_amount(x); });
    }
    Text operator()(const CssColor& c) const { return serialize_color(c); }
    Text operator()(const Colors& c) const {
      return join_each(c.values, " ", [](const CssColor& x) { return serialize_color(x); });
    }
    Text operator()(const DisplayValue& d) const { return serialize_display(d); }
    Text operator()(const BorderValue& b) const { return serialize_border(b); }
    Text operator()(const FlexValue& f) const { return serialize_flex(f); }
    Text operator()(const Alignment& a) const { return serialize_alignment(a); }
    Text operator()(const FontStyleValue& s) const { return serialize_font_style(s); }
    Text operator()(const FontValue& f) const { return serialize_font(f); }
    Text operator()(const FontFamilyList& f) const { return serialize_font_family_list(f); }
    Text operator()(const TextIndent& t) const { return serialize_text_indent(t); }
    Text operator()(const TextDecorationLine& d) const { return serialize_decoration_line(d); }
    Text operator()(const TransformList& t) const { return serialize_transform_list(t); }
    Text operator()(const TranslateValue& t) const { return serialize_translate(t); }
    Text operator()(const RotateValue& r) const { return serialize_rotate(r); }
    Text operator()(const ScaleValue& s) const { return serialize_scale(s); }
    Text operator()(const TransformOrigin& t) const { return serialize_transform_origin(t); }
    Text operator()(const ListStyleType& l) const { return serialize_list_style_type(l); }
    Text operator()(const Image& i) const { return serialize_image(i); }
    Text operator()(const ListStyle& l) const { return serialize_list_style(l); }
    Text operator()(const ClipPath& c) const { return serialize_clip_path(c); }
    Text operator()(const BackgroundValue& b) const { return serialize_background(b); }
    // The list types from here on join with commas, one entry per layer, while Amounts and Colors
    // above join with spaces. One absent entry voids the list, so entries never shift to another
    // layer.
    Text operator()(const ImageList& l) const {
      return join_each(l.images, ", ", [](const Image& i) { return serialize_image(i); });
    }
    Text operator()(const PositionList& l) const {
      return join_each(l.positions, ", ", [](const Position& p) { return serialize_position(p); });
    }
    Text operator()(const BackgroundSizeList& l) const {
      return join_each(l.sizes, ", ", [](const BackgroundSize& s) { return serialize_background_size(s); });
    }
    Text operator()(const BackgroundRepeatList& l) const {
      return join_each(l.repeats, ", ", [](const BackgroundRepeat& r) { return serialize_background_repeat(r); });
    }
    Text operator()(const ShadowList& s) const { return serialize_shadows(s); }
    Text operator()(const CustomIdents& c) const { return serialize_idents(c); }
    Text operator()(const GridLines& g) const { return serialize_lines(g); }
  };
  return std::visit(Visitor{}, value);
}

}  // namespace qv::css::values
