#pragma once
// CSS tokens and component values: the syntax-level form of every piece of
// CSS the engine reads. The tokenizer (tokenizer.h) turns text into Tokens;
// the parser (parser.h) groups them into ComponentValues (preserved tokens,
// functions and simple blocks), which is the form in which rule preludes,
// declaration values and at-rule descriptors are handed to every consumer.
//
// Texts are UTF-8 with escapes already resolved (a \41 in an identifier is
// the letter A in `text`); serialize.h writes them back with the escapes a
// reader needs. All numbers are finite 32-bit floats: literals beyond the
// float range are clamped to +-FLT_MAX, so no infinity or NaN ever comes out
// of the tokenizer.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::css {

// The 31 token kinds. The hash token is split by its type flag; comments are
// a kind of their own (the tokenizer drops them unless asked to keep them);
// the five attribute-match tokens of earlier CSS levels are kept as tokens.
enum class TokenKind : std::uint8_t {
  Ident,               // text: the name
  AtKeyword,           // text: the name after "@"
  HashUnrestricted,    // text: the name after "#"; not a valid identifier start (#123)
  HashId,              // text: the name after "#"; would start an identifier (#main)
  String,              // text: the contents, without the quotes
  Url,                 // text: the url of an unquoted url(...) token
  Delim,               // text: the one character as UTF-8; delim: its code point
  Number,              // value, is_integer, int_value, has_sign
  Percentage,          // value: the fraction (50% carries 0.5); has_sign
  Dimension,           // value, is_integer, int_value, has_sign; text: the unit as written
  Whitespace,          // text: the run as written
  Comment,             // text: the body between "/*" and "*/"
  Colon,
  Semicolon,
  Comma,
  IncludeMatch,        // ~=
  DashMatch,           // |=
  PrefixMatch,         // ^=
  SuffixMatch,         // $=
  SubstringMatch,      // *=
  Cdo,                 // <!--
  Cdc,                 // -->
  Function,            // text: the function name (without "(")
  ParenthesisBlock,    // (
  SquareBracketBlock,  // [
  CurlyBracketBlock,   // {
  BadUrl,              // text: the raw characters of the broken url(...)
  BadString,           // text: the contents read before the line break
  CloseParenthesis,    // )
  CloseSquareBracket,  // ]
  CloseCurlyBracket,   // }
};

inline constexpr int kTokenKindCount = 31;

// One token. Fields not named for a kind above keep their defaults. The
// small fields stand last so that no padding lies between them (a token is
// 56 bytes; texts of up to 15 bytes need no allocation of their own).
struct Token {
  TokenKind kind = TokenKind::Whitespace;
  std::string text;
  // Number, Percentage, Dimension: the value as a 32-bit float.
  float value = 0.0f;
  // Number, Dimension: the value saturated to 32 bits (see is_integer).
  std::int32_t int_value = 0;
  // Delim: the code point.
  char32_t delim = 0;
  // Number, Dimension: written without a fraction and without an exponent
  // ("12", "-3", "+4").
  bool is_integer = false;
  // Number, Percentage, Dimension: a "+" or "-" was written.
  bool has_sign = false;

  bool operator==(const Token&) const = default;

  bool is(TokenKind k) const { return kind == k; }
  bool is_delim(char32_t c) const { return kind == TokenKind::Delim && delim == c; }
  // Ident whose text equals `name` ignoring ASCII case.
  bool is_ident(std::string_view name) const;
};

// A component value: a preserved token, a function, or a simple block.
//
// - Function: token.kind == Function, token.text is the name, children are
//   the arguments (everything up to the matching ")").
// - Simple block: token.kind is ParenthesisBlock, SquareBracketBlock or
//   CurlyBracketBlock (the opening token); children are the contents.
// - Anything else is a preserved token and has no children.
//
// `closed` is false only for a function or block that ran to the end of the
// input without its closing token (the serialiser writes the closer anyway).
struct ComponentValue {
  Token token;
  std::vector<ComponentValue> children;
  bool closed = true;

  bool operator==(const ComponentValue&) const = default;

  TokenKind kind() const { return token.kind; }
  bool is_function() const { return token.kind == TokenKind::Function; }
  // Function named `name` ignoring ASCII case.
  bool is_function(std::string_view name) const;
  bool is_block() const {
    return token.kind == TokenKind::ParenthesisBlock ||
           token.kind == TokenKind::SquareBracketBlock ||
           token.kind == TokenKind::CurlyBracketBlock;
  }
  bool is_whitespace() const { return token.kind == TokenKind::Whitespace; }
};

using ComponentValues = std::vector<ComponentValue>;
using ComponentSpan = std::span<const ComponentValue>;

// The closing token kind of an opening block or function token.
TokenKind closing_kind(TokenKind open);

// ASCII-case-insensitive comparison (A to Z only); the helpers every reader
// of names uses.
bool ascii_iequals(std::string_view a, std::string_view b);
std::string ascii_lower(std::string_view s);

// The span without leading and trailing whitespace (and comment) tokens.
ComponentSpan trim_whitespace(ComponentSpan values);

}  // namespace qv::css
