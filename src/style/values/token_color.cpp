/*
 * Finds a colour in a token list, or reads one from three comma-separated numbers. The token
 * search walks the items in order and passes hexadecimal texts and rgb() functions on to the
 * shared colour parsers, while ready-made colour items are clamped here. Some items end the search
 * even without a colour; others that fail let it go on.
 */
#include "style/values/token_color.h"

#include <cmath>
#include <string>

#include "css/serialize.h"
#include "style/values/color.h"
#include "style/values/token_serialize.h"
#include "style/values/value_text.h"

namespace qv::style {

namespace {

using css::TokenKind;
using css::TokenListItem;
using css::TokenListItemKind;

// The text of a number token after "#": integers as their integer value,
// other values in the shortest decimal form (whole values without a point).
std::string hex_number_text(const css::Token& t) {
  if (t.is_integer) return std::to_string(t.int_value);
  return css::format_number(t.value);
}

// The colour spelled by the items after a "#" delim at `hash` (white space
// aside), when they read as hexadecimal.
std::optional<Color> color_after_hash(std::span<const TokenListItem> items, std::size_t hash) {
  std::size_t j = hash + 1;
  while (j < items.size() && items[j].is_token(TokenKind::Whitespace)) ++j;
  if (j >= items.size()) return std::nullopt;
  if (items[j].is_token(TokenKind::Number)) return parse_hex_color(hex_number_text(items[j].token));
  if (items[j].is_token(TokenKind::Ident)) return parse_hex_color(items[j].token.text);
  return std::nullopt;
}

std::optional<Color> color_item(const css::ColorValue& color) {
  // A colour without fixed sRGB components cannot be settled here, so the search moves on to later
  // items.
  if (!color.srgba) return std::nullopt;
  // Limits a component to 0..1: 1.2 becomes 1 and -0.1 becomes 0. NaN fails the first comparison
  // and also becomes 0.
  auto clamp01 = [](float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; };
  const auto& s = *color.srgba;
  return kept_color(Rgba{clamp01(s[0]), clamp01(s[1]), clamp01(s[2]), clamp01(s[3])});
}

std::optional<Color> rgb_function(const TokenListItem& f) {
  // Rebuilds the function as text so that parse_color can read it and no second rgb() grammar is
  // needed.
  std::string text = ascii_lowercase(f.name);
  text.push_back('(');
  append_serialized_tokens(text, f.args, false);
  text.push_back(')');
  if (auto c = parse_color(text)) return kept_color(*c);
  return std::nullopt;
}

}  // namespace

std::optional<Color> color_from_tokens(std::span<const TokenListItem> items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TokenListItem& item = items[i];
    switch (item.kind) {
      case TokenListItemKind::Token: {
        const css::Token& t = item.token;
        if (t.kind == TokenKind::Ident) {
          if (t.is_ident("white")) return Color{1.0f, 1.0f, 1.0f};
          if (t.is_ident("black")) return Color{0.0f, 0.0f, 0.0f};
          if (t.is_ident("transparent") || t.is_ident("currentcolor")) return std::nullopt;
        } else if (t.kind == TokenKind::HashId || t.kind == TokenKind::HashUnrestricted) {
          return parse_hex_color(t.text);
        } else if (t.is_delim(U'#')) {
          // On failure `i` still points at the "#", so the next item gets its own turn: in "#
          // white" the hexadecimal reading fails and white then decides.
          if (auto c = color_after_hash(items, i)) return c;
        }
        break;
      }
      case TokenListItemKind::Color:
        if (auto c = color_item(*item.color)) return c;
        break;
      case TokenListItemKind::Function:
        if (ascii_equals_ignoring_case(item.name, "rgb") || ascii_equals_ignoring_case(item.name, "rgba")) {
          if (auto c = rgb_function(item)) return c;
        }
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

std::optional<Color> parse_rgb_triple(std::string_view text) {
  float channel[3];
  int count = 0;
  std::size_t start = 0;
  // The <= admits a last empty piece after a trailing comma; `start` then becomes size + 1 and the
  // loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = trim_value(text.substr(start, end - start));
    if (!piece.empty()) {
      // Must come before the store below, since a fourth number would write past the end of
      // `channel`.
      if (count == 3) return std::nullopt;
      // Finite only: a channel of inf would reach the PDF as a colour.
      const auto n = parse_finite_decimal(piece);
      if (!n) return std::nullopt;
      // Maps 255 to 1 and 51 to 0.2.
      channel[count++] = *n / 255.0f;
    }
    start = end + 1;
  }
  if (count != 3) return std::nullopt;
  return Color{channel[0], channel[1], channel[2]};
}

}  // namespace qv::style
