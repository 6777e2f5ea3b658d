#include "css/token.h"

namespace qv::css {

namespace {

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
  }
  return true;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower_ascii(c);
  return out;
}

bool Token::is_ident(std::string_view name) const {
  return kind == TokenKind::Ident && ascii_iequals(text, name);
}

bool ComponentValue::is_function(std::string_view name) const {
  return token.kind == TokenKind::Function && ascii_iequals(token.text, name);
}

TokenKind closing_kind(TokenKind open) {
  switch (open) {
    case TokenKind::Function:
    case TokenKind::ParenthesisBlock:
      return TokenKind::CloseParenthesis;
    case TokenKind::SquareBracketBlock:
      return TokenKind::CloseSquareBracket;
    case TokenKind::CurlyBracketBlock:
      return TokenKind::CloseCurlyBracket;
    default:
      return open;
  }
}

ComponentSpan trim_whitespace(ComponentSpan values) {
  std::size_t begin = 0;
  std::size_t end = values.size();
  auto blank = [](const ComponentValue& v) {
    return v.token.kind == TokenKind::Whitespace || v.token.kind == TokenKind::Comment;
  };
  while (begin < end && blank(values[begin])) ++begin;
  while (end > begin && blank(values[end - 1])) --end;
  return values.subspan(begin, end - begin);
}

}  // namespace qv::css
