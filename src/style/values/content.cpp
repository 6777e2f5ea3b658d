/*
 * Turns the token lists of the content and quotes properties into record values. tokens_to_content
 * walks the items once, collects pieces and then decides between one joined text and an item list;
 * counter() and counters() take a detour in which their arguments are serialised, split at commas
 * and read again as text. Both apply functions go through is_set(), so a value that came to
 * nothing leaves an earlier declaration in force.
 */
#include "style/values/content.h"

#include <string>
#include <utility>
#include <vector>

#include "css/values/list_style.h"
#include "style/values/counter_tokens.h"
#include "style/values/counters.h"
#include "style/values/list_style.h"
#include "style/values/token_serialize.h"
#include "style/values/value_text.h"
#include "util/utf8.h"

namespace qv::style {

namespace {

using css::TokenKind;
using css::TokenListItem;
using css::TokenListItemKind;

// Gives -1 for a character that is no hexadecimal digit; read_separator tests the sign before it
// uses the value.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The separator of counters(): the text after the opening mark up to the
// next unescaped same mark. A backslash takes the next character literally,
// except that a hexadecimal escape (one to six digits and one optional
// white-space character) stands for its code point: the serialised
// arguments write control characters that way, and reading "\a " as "a "
// would turn a line-feed separator into a letter.
std::optional<std::string> read_separator(std::string_view piece) {
  // A separator without quotation marks is refused, and that makes counter_item drop the whole
  // counters() item.
  if (piece.empty() || (piece[0] != '"' && piece[0] != '\'')) return std::nullopt;
  const char mark = piece[0];
  std::string out;
  std::size_t i = 1;
  while (i < piece.size()) {
    const char c = piece[i];
    // Text after the closing mark is ignored.
    if (c == mark) return out;
    if (c != '\\') {
      out.push_back(c);
      ++i;
      continue;
    }
    ++i;
    if (i >= piece.size()) break;
    if (hex_digit(piece[i]) < 0) {
      out.push_back(piece[i]);
      ++i;
      continue;
    }
    char32_t cp = 0;
    // Six digits give at most 0xFFFFFF, so cp cannot overflow. For "\a " one digit is read, cp
    // becomes 10 and the blank behind it is swallowed below.
    for (int n = 0; n < 6 && i < piece.size() && hex_digit(piece[i]) >= 0; ++n, ++i) {
      cp = cp * 16 + static_cast<char32_t>(hex_digit(piece[i]));
    }
    // One white-space character belongs to the escape; a second one is part of the separator.
    if (i < piece.size() && (piece[i] == ' ' || piece[i] == '\t' || piece[i] == '\n')) ++i;
    // Zero, surrogates and values above 0x10FFFF become U+FFFD, so append_utf8 is handed valid
    // code points here.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    util::append_utf8(out, cp);
  }
  return std::nullopt;  // no closing mark
}

// A missing or unreadable style falls back to decimal and keeps the item, whereas a bad name or
// separator loses it.
ListStyle style_or_decimal(const std::vector<std::string>& pieces, std::size_t index) {
  if (index < pieces.size()) {
    if (auto style = parse_counter_style_text(pieces[index])) return std::move(*style);
  }
  return ListStyle{ListStyleType::Decimal, std::nullopt};
}

// counter() and counters(); none when the item is broken.
std::optional<ContentItem> counter_item(const TokenListItem& fn, bool plural) {
  // Strings have to keep their quotation marks here, because read_separator recognises a separator
  // by its opening mark.
  const std::vector<std::string> pieces = split_top_level_commas(serialize_tokens(fn.args, true));
  if (pieces.empty()) return std::nullopt;
  std::string name(trim_value(pieces[0]));
  if (!is_counter_name(name)) return std::nullopt;
  // The style is piece 1 for counter() but piece 2 for counters(), whose piece 1 is the separator;
  // pieces further on are not looked at.
  if (!plural) return ContentItem{ContentItem::Counter{std::move(name), style_or_decimal(pieces, 1)}};
  if (pieces.size() < 2) return std::nullopt;
  std::optional<std::string> separator = read_separator(trim_value(pieces[1]));
  if (!separator) return std::nullopt;
  return ContentItem{ContentItem::Counters{std::move(name), std::move(*separator), style_or_decimal(pieces, 2)}};
}

ContentValue of_kind(ContentValue::Kind kind) { return ContentValue{kind, {}, {}}; }

}  // namespace

std::optional<ListStyle> parse_counter_style_text(std::string_view text) {
  const std::string_view trimmed = trim_value(text);
  if (trimmed.empty()) return std::nullopt;
  const auto typed = css::values::parse_list_style_type_text(trimmed);
  if (!typed) return std::nullopt;
  ListStyleTypeParts parts = list_style_type_from_css(*typed);
  if (parts.type == ListStyleType::Auto) return ListStyle{ListStyleType::Decimal, std::nullopt};
  return ListStyle{parts.type, std::move(parts.symbols)};
}

ContentValue tokens_to_content(const css::TokenList& tokens) {
  using Kind = ContentValue::Kind;
  std::vector<ContentItem> items;
  for (const TokenListItem& item : tokens) {
    if (item.is_token(TokenKind::Ident)) {
      const std::string word = ascii_lowercase(item.token.text);
      if (word == "normal") return of_kind(Kind::Normal);
      if (word == "none") return of_kind(Kind::None);
      if (word == "inherit") return of_kind(Kind::Inherit);
      if (word == "initial" || word == "unset" || word == "revert" || word == "revert-layer") {
        return of_kind(Kind::Initial);
      }
      // An unknown word matches none of these tests and adds nothing, without spoiling the items
      // around it.
      if (word == "open-quote") items.push_back(ContentItem{ContentItem::OpenQuote{}});
      if (word == "close-quote") items.push_back(ContentItem{ContentItem::CloseQuote{}});
      if (word == "no-open-quote") items.push_back(ContentItem{ContentItem::NoOpenQuote{}});
      if (word == "no-close-quote") items.push_back(ContentItem{ContentItem::NoCloseQuote{}});
    } else if (item.is_token(TokenKind::String)) {
      items.push_back(ContentItem{ContentItem::Text{item.token.text}});
    } else if (item.kind == TokenListItemKind::Function) {
      const std::string fn = ascii_lowercase(item.name);
      if (fn == "attr") {
        if (auto name = first_name_lowercase(item.args)) items.push_back(ContentItem{ContentItem::Attr{std::move(*name)}});
      } else if (fn == "counter" || fn == "counters") {
        if (auto counter = counter_item(item, fn == "counters")) items.push_back(std::move(*counter));
      }
    }
  }
  if (items.empty()) return ContentValue{};
  std::string text;
  // The first item that is not text settles the kind: the text joined so far is discarded and the
  // full list is moved out, strings included. "a" "b" gives the text ab, while "a" open-quote
  // gives two items.
  for (const ContentItem& it : items) {
    const auto* t = std::get_if<ContentItem::Text>(&it.v);
    if (t == nullptr) return ContentValue{Kind::Items, {}, std::move(items)};
    text += t->text;
  }
  return ContentValue{Kind::Text, std::move(text), {}};
}

QuotesValue tokens_to_quotes(const css::TokenList& tokens) {
  std::vector<std::string> strings;
  for (const TokenListItem& item : tokens) {
    if (item.is_token(TokenKind::Ident)) {
      const std::string word = ascii_lowercase(item.token.text);
      if (word == "auto" || word == "initial" || word == "revert" || word == "revert-layer") {
        return QuotesValue::initial();
      }
      // quotes is an inherited property, so unset means inherit here, while tokens_to_content maps
      // it to Initial.
      if (word == "inherit" || word == "unset" || word == "match-parent") return QuotesValue::inherit();
      // An empty list is a set value and replaces earlier quotes; the default value returned below
      // for fewer than two strings does not.
      if (word == "none") return QuotesValue::list({});
    } else if (item.is_token(TokenKind::String)) {
      strings.push_back(item.token.text);
    }
  }
  if (strings.size() < 2) return QuotesValue{};
  std::vector<QuotePair> pairs;
  pairs.reserve(strings.size() / 2);
  // Five strings give the pairs (0, 1) and (2, 3); the bound on i + 1 drops the fifth.
  for (std::size_t i = 0; i + 1 < strings.size(); i += 2) {
    pairs.push_back(QuotePair{std::move(strings[i]), std::move(strings[i + 1])});
  }
  return QuotesValue::list(std::move(pairs));
}

void apply_content_tokens(DeclaredStyle& d, const css::TokenList& tokens) {
  ContentValue value = tokens_to_content(tokens);
  if (value.is_set()) d.content = std::move(value);
}

void apply_quotes_tokens(DeclaredStyle& d, const css::TokenList& tokens) {
  QuotesValue value = tokens_to_quotes(tokens);
  if (value.is_set()) d.quotes = std::move(value);
}

}  // namespace qv::style
