/*
 * Turns parsed component values into a flat list of typed items and writes some of those items
 * back as CSS text. build_token_list hands an empty list to build, which walks the values in order
 * and appends what each one makes, calling itself for function arguments, fallbacks and block
 * contents. A shape that the var(), env(), url() or colour readers don't accept drops to a plain
 * Function or Token item, so odd input is kept rather than rejected. The serialize functions at
 * the end share no state with the builder and choose the unit or quoting that each value is
 * written in.
 */
#include "css/token_list.h"

#include <cmath>

#include "css/detail/preludes.h"
#include "css/serialize.h"

namespace qv::css {

namespace {

// Two bytes are enough, so a bare "--" counts as dashed.
bool is_dashed(std::string_view s) { return s.size() >= 2 && s[0] == '-' && s[1] == '-'; }

// A dimension passes whatever its unit, so hsl(120deg ...) qualifies, while a calc() or a keyword
// as a channel does not.
bool is_numeric_token(const ComponentValue& v) {
  return v.kind() == TokenKind::Number || v.kind() == TokenKind::Percentage ||
         v.kind() == TokenKind::Dimension;
}

// rgb(), rgba(), hsl() and hsla() whose three channels are written out and
// whose alpha holds a var() or env(): a colour that is known up to its alpha.
bool is_unresolved_color(const ComponentValue& f) {
  if (!(f.is_function("rgb") || f.is_function("rgba") || f.is_function("hsl") ||
        f.is_function("hsla"))) {
    return false;
  }
  // Whitespace is dropped first so that the positions below count only meaningful values.
  std::vector<const ComponentValue*> items;
  for (const ComponentValue& c : f.children) {
    if (!c.is_whitespace()) items.push_back(&c);
  }
  std::size_t i = 0;
  // The value after the first channel decides the syntax for the whole function: a comma there
  // makes commas required between all channels and before the alpha, otherwise the alpha must
  // follow a slash. In rgb(1 2 3 / var(--a)) the index stands at 3 after the loop, on the slash,
  // and the var() is found at 4.
  bool commas = items.size() > 1 && items[1]->kind() == TokenKind::Comma;
  for (int channel = 0; channel < 3; ++channel) {
    if (channel > 0 && commas) {
      if (i >= items.size() || items[i]->kind() != TokenKind::Comma) return false;
      ++i;
    }
    if (i >= items.size() || !is_numeric_token(*items[i])) return false;
    ++i;
  }
  // Three channels with no alpha are not unresolved; if the colour reader did not take them, they
  // stay a Function.
  if (i >= items.size()) return false;
  bool separator = commas ? items[i]->kind() == TokenKind::Comma : items[i]->token.is_delim('/');
  if (!separator) return false;
  ++i;
  if (i >= items.size()) return false;
  // Only direct arguments are looked at, so a var() nested in a calc() alpha does not count and
  // the colour becomes a Function item.
  for (; i < items.size(); ++i) {
    if (items[i]->is_function("var") || items[i]->is_function("env")) return true;
  }
  return false;
}

// Declared ahead because var_item and env_item build their fallback lists with it, while build
// itself calls them.
void build(ComponentSpan values, const TokenListOptions& options, TokenList& out);

TokenListItem token_item(const Token& t) {
  TokenListItem item;
  item.kind = TokenListItemKind::Token;
  item.token = t;
  return item;
}

// var(--name [, fallback]); absent when the first argument is no dashed ident.
std::optional<TokenListItem> var_item(const ComponentValue& f, const TokenListOptions& options) {
  ComponentSpan args = f.children;
  std::size_t i = 0;
  while (i < args.size() && args[i].is_whitespace()) ++i;
  if (i >= args.size() || args[i].kind() != TokenKind::Ident || !is_dashed(args[i].token.text)) {
    return std::nullopt;
  }
  TokenListItem item;
  item.kind = TokenListItemKind::Var;
  item.name = args[i].token.text;
  ++i;
  while (i < args.size() && args[i].is_whitespace()) ++i;
  if (i < args.size()) {
    // Anything but a comma after the name makes the result absent, and build then keeps the whole
    // call as a Function item.
    if (args[i].kind() != TokenKind::Comma) return std::nullopt;
    // Set apart from args because var(--a,) has a fallback that is empty, which args alone could
    // not tell from var(--a).
    item.has_fallback = true;
    build(trim_whitespace(args.subspan(i + 1)), options, item.args);
  }
  return item;
}

// env(name [integer*] [, fallback]).
std::optional<TokenListItem> env_item(const ComponentValue& f, const TokenListOptions& options) {
  ComponentSpan args = f.children;
  std::size_t i = 0;
  auto skip_ws = [&]() {
    while (i < args.size() && args[i].is_whitespace()) ++i;
  };
  skip_ws();
  if (i >= args.size() || args[i].kind() != TokenKind::Ident) return std::nullopt;
  TokenListItem item;
  item.kind = TokenListItemKind::Env;
  item.name = args[i].token.text;
  ++i;
  skip_ws();
  while (i < args.size() && args[i].kind() == TokenKind::Number && args[i].token.is_integer) {
    // Created at the first integer, so an absent vector means that no index was written. A
    // non-integer number ends the loop and then fails the comma test.
    if (!item.env_indices) item.env_indices = std::vector<std::int32_t>();
    item.env_indices->push_back(args[i].token.int_value);
    ++i;
    skip_ws();
  }
  if (i < args.size()) {
    if (args[i].kind() != TokenKind::Comma) return std::nullopt;
    item.has_fallback = true;
    build(trim_whitespace(args.subspan(i + 1)), options, item.args);
  }
  return item;
}

// Takes a url() whose only argument, apart from surrounding whitespace, is a string. With further
// arguments the result is absent and build keeps a Function item.
std::optional<TokenListItem> url_function_item(const ComponentValue& f) {
  ComponentSpan args = trim_whitespace(f.children);
  if (args.size() != 1 || args[0].kind() != TokenKind::String) return std::nullopt;
  TokenListItem item;
  item.kind = TokenListItemKind::Url;
  item.name = args[0].token.text;
  return item;
}

TokenListItem dimension_item(const Token& t) {
  TokenListItem item;
  item.value = t.value;
  if (auto u = length_unit_from_name(t.text)) {
    item.kind = TokenListItemKind::Length;
    item.length_unit = *u;
  } else if (auto a = angle_unit_from_name(t.text)) {
    item.kind = TokenListItemKind::Angle;
    item.angle_unit = *a;
  } else if (auto tm = time_unit_from_name(t.text)) {
    item.kind = TokenListItemKind::Time;
    item.time_unit = *tm;
  } else if (auto r = resolution_unit_from_name(t.text)) {
    item.kind = TokenListItemKind::Resolution;
    item.resolution_unit = *r;
  } else {
    // An unknown unit keeps the original token, so its text survives.
    return token_item(t);
  }
  return item;
}

// The number of items the values make: one each, none for a comment, and a
// block's opener, contents and closer (blocks are flattened into the list).
std::size_t item_count(ComponentSpan values) {
  // A function counts as one because its arguments go into its own args list. For "(a b) c" the
  // count is 2 + 3 for the block, then the space and c: 7.
  std::size_t n = 0;
  for (const ComponentValue& v : values) {
    if (v.kind() == TokenKind::Comment) continue;
    n += v.is_block() ? 2 + item_count(v.children) : 1;
  }
  return n;
}

// Appends to out and never clears it. Block contents arrive with their opener already in out, so
// the reservation is made only at the start of a list and already covers them.
void build(ComponentSpan values, const TokenListOptions& options, TokenList& out) {
  // A list is made at its exact size: a long value has one item per token.
  if (out.empty()) out.reserve(item_count(values));
  for (const ComponentValue& v : values) {
    const Token& t = v.token;
    switch (t.kind) {
      case TokenKind::Comment:
        continue;
      case TokenKind::Ident:
        // Tested before the animation names, so a dashed name is a DashedIdent even when
        // animation_names is set.
        if (is_dashed(t.text)) {
          TokenListItem item;
          item.kind = TokenListItemKind::DashedIdent;
          item.name = t.text;
          out.push_back(std::move(item));
        } else if (options.animation_names && !t.is_ident("none") &&
                   !detail::is_css_wide_keyword(t.text)) {
          TokenListItem item;
          item.kind = TokenListItemKind::AnimationName;
          item.name = t.text;
          out.push_back(std::move(item));
        } else {
          out.push_back(token_item(t));
        }
        continue;
      case TokenKind::String:
        if (options.animation_names) {
          TokenListItem item;
          item.kind = TokenListItemKind::AnimationName;
          item.name = t.text;
          // Remembers the quotes, since the string "none" is a name while the identifier none is a
          // keyword.
          item.name_is_string = true;
          out.push_back(std::move(item));
        } else {
          out.push_back(token_item(t));
        }
        continue;
      case TokenKind::HashId:
      case TokenKind::HashUnrestricted:
        // The reader may be unset, and calling an empty std::function throws.
        if (options.read_color) {
          if (auto color = options.read_color(v)) {
            TokenListItem item;
            item.kind = TokenListItemKind::Color;
            item.color = *color;
            out.push_back(std::move(item));
            continue;
          }
        }
        out.push_back(token_item(t));
        continue;
      case TokenKind::Url: {
        TokenListItem item;
        item.kind = TokenListItemKind::Url;
        item.name = t.text;
        out.push_back(std::move(item));
        continue;
      }
      case TokenKind::Dimension:
        out.push_back(dimension_item(t));
        continue;
      case TokenKind::Function: {
        // The reader goes first, so a colour it can resolve becomes a Color, and the unresolved
        // test further down sees only what it declined.
        if (options.read_color) {
          if (auto color = options.read_color(v)) {
            TokenListItem item;
            item.kind = TokenListItemKind::Color;
            item.color = *color;
            out.push_back(std::move(item));
            continue;
          }
        }
        std::optional<TokenListItem> special;
        if (v.is_function("var")) {
          special = var_item(v, options);
        } else if (v.is_function("env")) {
          special = env_item(v, options);
        } else if (v.is_function("url")) {
          special = url_function_item(v);
        } else if (is_unresolved_color(v)) {
          TokenListItem item;
          item.kind = TokenListItemKind::UnresolvedColor;
          item.name = t.text;
          build(v.children, options, item.args);
          special = std::move(item);
        }
        if (special) {
          out.push_back(std::move(*special));
          continue;
        }
        TokenListItem item;
        item.kind = TokenListItemKind::Function;
        item.name = t.text;
        build(v.children, options, item.args);
        out.push_back(std::move(item));
        continue;
      }
      case TokenKind::ParenthesisBlock:
      case TokenKind::SquareBracketBlock:
      case TokenKind::CurlyBracketBlock: {
        out.push_back(token_item(t));
        // The contents go into the same list as the opener, not into args, so readers must match
        // openers and closers themselves.
        build(v.children, options, out);
        Token close;
        close.kind = closing_kind(t.kind);
        out.push_back(token_item(close));
        continue;
      }
      // Whitespace, commas, numbers and percentages come through here as plain tokens, so the
      // spacing of the value is kept.
      default:
        out.push_back(token_item(t));
        continue;
    }
  }
}

}  // namespace

TokenList build_token_list(ComponentSpan values, const TokenListOptions& options) {
  TokenList out;
  build(values, options, out);
  return out;
}

bool contains_var_or_env(ComponentSpan values) {
  for (const ComponentValue& v : values) {
    if (v.is_function("var") || v.is_function("env")) return true;
    // Children are searched for functions and blocks alike, so calc(1px + var(--a)) is found.
    if (!v.children.empty() && contains_var_or_env(v.children)) return true;
  }
  return false;
}

// Always the quoted form, which reads back as a url function with one string, the shape
// url_function_item accepts.
std::string serialize_url(std::string_view url) {
  std::string out = "url(";
  out += serialize_string(url);
  out.push_back(')');
  return out;
}

std::string serialize_angle(float value, AngleUnit unit) {
  if (unit == AngleUnit::Rad) {
    // One radian becomes about 57.295776 degrees. When the degrees times 100000 no longer fit a
    // float, from roughly 3.4e33 degrees up, the value stays in radians.
    float degrees = value * 57.295776f;
    if (std::isfinite(std::round(degrees * 100000.0f))) return serialize_dimension(degrees, "deg");
    return serialize_dimension(value, "rad");
  }
  return serialize_dimension(value, unit_name(unit));
}

std::string serialize_time(float value, TimeUnit unit) {
  if (unit == TimeUnit::S) {
    // Short positive times go to milliseconds, so 0.05s becomes 50ms. Zero, negative values and
    // 0.1 upwards stay in seconds.
    if (value > 0.0f && value < 0.1f) return serialize_dimension(value * 1000.0f, "ms");
    return serialize_dimension(value, "s");
  }
  // Meets the seconds branch at the same point: 100ms is written as .1s and 50ms stays as it is.
  // Zero becomes 0s, and negative milliseconds keep their unit.
  if (value == 0.0f || value >= 100.0f) return serialize_dimension(value / 1000.0f, "s");
  return serialize_dimension(value, "ms");
}

std::string serialize_resolution(float value, ResolutionUnit unit) {
  return serialize_dimension(value, unit_name(unit));
}

std::string serialize_animation_name(std::string_view name, bool is_string) {
  if (!is_string) return serialize_identifier(name);
  bool keyword = ascii_iequals(name, "none") || detail::is_css_wide_keyword(name);
  // Without quotes these would read back as a keyword or as nothing at all.
  if (name.empty() || keyword) return serialize_string(name);
  // A string that reads back as the same identifier is written as one.
  std::string ident = serialize_identifier(name);
  // If the identifier form needed escapes it differs from the name, and the quoted string is used:
  // fade loses its quotes, "fade in" keeps them.
  return ident == name ? ident : serialize_string(name);
}

}  // namespace qv::css
