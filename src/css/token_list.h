#pragma once
// Token lists: the form in which a declaration value that is not typed (a
// custom property, a value holding var() or env(), a value outside its
// property's grammar) reaches the style code. A token list is the value's
// component values read once more into thirteen item kinds: plain tokens
// plus the recognisable typed pieces (colours, urls, var() and env()
// references, functions with nested lists, lengths, angles, times,
// resolutions, dashed identifiers and animation names).
//
// build_token_list makes one from component values. Colour recognition
// belongs to the typed value layer: it hands a ColorReader in
// TokenListOptions; without one, colours stay hash tokens and functions.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "css/token.h"
#include "css/units.h"
#include "util/heap_optional.h"

namespace qv::css {

enum class TokenListItemKind : std::uint8_t {
  Token,            // token (never a Function or block opener: those become Function items
                    // or a Token item of the opener followed by the contents and the closer)
  Color,            // color
  UnresolvedColor,  // name (rgb, rgba, hsl or hsla as written), args: the arguments
  Url,              // name: the url
  Var,              // name: the custom property name with its "--"; args: the fallback
  Env,              // name: the environment variable; env_indices; args: the fallback
  Function,         // name: as written; args: the arguments
  Length,           // value, length_unit
  Angle,            // value, angle_unit
  Time,             // value, time_unit
  Resolution,       // value, resolution_unit
  DashedIdent,      // name: the identifier starting with "--"
  AnimationName,    // name; name_is_string when it was written as a string
};

// A colour as the typed value layer read it.
struct ColorValue {
  // Red, green, blue and alpha in sRGB, each clamped to 0..1; absent for a
  // colour without a fixed value (currentcolor, system colours,
  // light-dark()).
  std::optional<std::array<float, 4>> srgba;
  // The colour is held as four 8-bit channels (hex notation, named colours,
  // rgb() with byte values): srgba is then exactly byte / 255.
  bool rgba8 = false;
  bool current_color = false;

  bool operator==(const ColorValue&) const = default;
};

// One item of a token list. Fields not named for a kind keep their defaults.
// A long value has one item per token, so an item is kept small: names of up
// to 15 bytes stand in place, the rarer colours and env() indices are kept
// apart, and the one-byte fields stand together at the end, so that padding
// is paid once.
struct TokenListItem {
  Token token;
  TokenText name;
  std::vector<TokenListItem> args;
  util::HeapOptional<std::vector<std::int32_t>> env_indices;  // Env: set when indices were written
  util::HeapOptional<ColorValue> color;  // Color: always set
  float value = 0.0f;
  TokenListItemKind kind = TokenListItemKind::Token;
  // Var, Env: a fallback was written (it may still be empty: var(--a,)).
  bool has_fallback = false;
  LengthUnit length_unit = LengthUnit::Px;
  AngleUnit angle_unit = AngleUnit::Deg;
  TimeUnit time_unit = TimeUnit::S;
  ResolutionUnit resolution_unit = ResolutionUnit::Dppx;
  bool name_is_string = false;

  bool operator==(const TokenListItem&) const = default;

  bool is_token(TokenKind k) const {
    return kind == TokenListItemKind::Token && token.kind == k;
  }
};

using TokenList = std::vector<TokenListItem>;

// Reads one component value as a colour; absent when it is not one. The
// builder asks it about every hash token and every function (identifiers
// stay tokens, so that named colours and keywords keep their text).
using ColorReader = std::function<std::optional<ColorValue>(const ComponentValue&)>;

struct TokenListOptions {
  ColorReader read_color;
  // Identifiers and strings become AnimationName items (for the values of
  // animation-name and the animation shorthand); "none" and the CSS-wide
  // keywords stay identifiers.
  bool animation_names = false;
};

// Reads component values into a token list. Comments are dropped. Function
// arguments and blocks nest as deeply as the component values do (the parser
// caps that depth). Never fails.
TokenList build_token_list(ComponentSpan values, const TokenListOptions& options = {});

// True when the values hold a var() or env() function at any depth.
bool contains_var_or_env(ComponentSpan values);

// The serialisations that token-list readers rely on, in the forms our own
// parsers read back. Numbers use the dimension form of serialize.h (no
// leading zero below one: .5turn).
std::string serialize_url(std::string_view url);          // url("...")
std::string serialize_angle(float value, AngleUnit unit);  // radians become degrees
std::string serialize_time(float value, TimeUnit unit);
std::string serialize_resolution(float value, ResolutionUnit unit);
std::string serialize_animation_name(std::string_view name, bool is_string);

}  // namespace qv::css
