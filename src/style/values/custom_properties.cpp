/*
 * Stores a declared custom property by trying one reader after another on its tokens and text,
 * each hit ending the function. The order of the tests is part of the behaviour, since a value
 * that suits several readers is filed under the first. The six maps on the record are the shared
 * state, and removal before storing keeps a name from staying in a map its new value does not use.
 */
#include "style/values/custom_properties.h"

#include <optional>
#include <string>
#include <utility>

#include "style/values/color.h"
#include "style/values/font_family_tokens.h"
#include "style/values/token_color.h"
#include "style/values/token_length.h"
#include "style/values/token_serialize.h"
#include "style/values/value_text.h"

namespace qv::style {

namespace {

template <class T>
void erase_name(CustomMap<T>& map, std::string_view name) {
  if (const auto it = map.find(name); it != map.end()) map.erase(it);
}

// Writes both maps, so a stored colour has its alpha beside it.
void put_color(DeclaredStyle& d, const std::string& name, Color color, float alpha) {
  d.custom_colors.insert_or_assign(name, color);
  d.custom_alphas.insert_or_assign(name, alpha);
}

}  // namespace

// Has to cover each map that apply_custom_property_tokens writes; one left out would keep the form
// of an older declaration.
void remove_custom_property(DeclaredStyle& d, std::string_view name) {
  erase_name(d.custom_lengths, name);
  erase_name(d.custom_colors, name);
  erase_name(d.custom_alphas, name);
  erase_name(d.custom_raw, name);
  erase_name(d.custom_texts, name);
  erase_name(d.custom_font_lists, name);
}

void apply_custom_property_tokens(DeclaredStyle& d, std::string_view name, const css::TokenList& tokens) {
  remove_custom_property(d, name);
  const std::string key(name);
  const std::string serialized = serialize_tokens(tokens, true);
  const std::string text(trim_value(serialized));
  d.custom_raw.insert_or_assign(key, text);

  if (const auto c = color_from_tokens(tokens)) {
    put_color(d, key, c->over_white(), 1.0f);
    return;
  }
  if (const auto c = parse_color(text)) {
    // parse_color keeps its numbers finite; the limit guards the map's 0..1.
    const float alpha = c->a > 0.0f ? (c->a < 1.0f ? c->a : 1.0f) : 0.0f;
    put_color(d, key, blend_over_white(Rgba{c->r, c->g, c->b, alpha}), alpha);
    return;
  }
  if (const auto c = parse_rgb_triple(text)) {
    put_color(d, key, *c, 1.0f);
    return;
  }
  // Comes before the length and font-list readers, so a text with a reference is kept whole rather
  // than read as either.
  if (contains_var(text)) {
    d.custom_texts.insert_or_assign(key, text);
    return;
  }
  if (auto referenced = first_var_name(tokens)) {
    d.custom_texts.insert_or_assign(key, std::move(*referenced));
    return;
  }
  if (const Length length = tokens_to_length(tokens); length.is_set()) {
    d.custom_lengths.insert_or_assign(key, length);
    return;
  }
  if (auto families = font_families_from_tokens(tokens)) {
    d.custom_font_lists.insert_or_assign(key, std::move(*families));
    return;
  }
  d.custom_texts.insert_or_assign(key, text);
}

}  // namespace qv::style
