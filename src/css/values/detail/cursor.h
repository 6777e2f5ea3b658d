#pragma once
// A read position over component values, skipping whitespace between the
// pieces of a value grammar. Every typed-value reader takes one.

#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "css/token.h"

namespace qv::css::values::detail {

// Nesting of functions and blocks inside one value that the readers follow
// (calc() inside calc(), gradients inside functions, ...). The syntax layer
// caps nesting already; this keeps the recursive readers bounded on their own.
inline constexpr int kMaxValueDepth = 32;

// Operands one math function may hold, its nested functions and blocks
// included. A sum of n terms is a tree n nodes deep, which every walk of it
// (folding, serialising, comparing, copying, freeing) follows recursively:
// the cap keeps those walks within any thread's stack. An expression with
// more operands is invalid, like any other unreadable value.
inline constexpr std::size_t kMaxCalcTerms = 1024;

class Cursor {
 public:
  explicit Cursor(ComponentSpan values) : values_(values) { skip_ws(); }

  bool at_end() const { return pos_ >= values_.size(); }
  const ComponentValue* peek() const { return at_end() ? nullptr : &values_[pos_]; }
  const ComponentValue* next() {
    if (at_end()) return nullptr;
    const ComponentValue* v = &values_[pos_++];
    skip_ws();
    return v;
  }
  std::size_t position() const { return pos_; }
  void reset(std::size_t pos) { pos_ = pos; }

  // The next value is an identifier equal (ASCII case-insensitively) to name.
  bool peek_ident(std::string_view name) const {
    const ComponentValue* v = peek();
    return v && v->token.is_ident(name);
  }
  bool consume_ident(std::string_view name) {
    if (!peek_ident(name)) return false;
    next();
    return true;
  }
  // The next value's identifier, lower-cased; nothing when it is no identifier.
  std::optional<std::string> peek_ident_lower() const {
    const ComponentValue* v = peek();
    if (!v || v->kind() != TokenKind::Ident) return std::nullopt;
    return ascii_lower(v->token.text);
  }
  bool peek_kind(TokenKind k) const {
    const ComponentValue* v = peek();
    return v && v->kind() == k;
  }
  bool consume_comma() {
    if (!peek_kind(TokenKind::Comma)) return false;
    next();
    return true;
  }
  bool peek_delim(char32_t c) const {
    const ComponentValue* v = peek();
    return v && v->token.is_delim(c);
  }
  bool consume_delim(char32_t c) {
    if (!peek_delim(c)) return false;
    next();
    return true;
  }
  ComponentSpan rest() const { return values_.subspan(pos_ < values_.size() ? pos_ : values_.size()); }

 private:
  void skip_ws() {
    while (pos_ < values_.size() && (values_[pos_].kind() == TokenKind::Whitespace ||
                                     values_[pos_].kind() == TokenKind::Comment)) {
      ++pos_;
    }
  }

  ComponentSpan values_;
  std::size_t pos_ = 0;
};

inline ComponentSpan children_of(const ComponentValue& v) {
  return ComponentSpan(v.children.data(), v.children.size());
}

// The pieces between top-level commas; no comma gives the whole span.
inline std::vector<ComponentSpan> split_commas(ComponentSpan span) {
  std::vector<ComponentSpan> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < span.size(); ++i) {
    if (span[i].kind() == TokenKind::Comma) {
      out.push_back(span.subspan(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(span.subspan(start));
  return out;
}

inline bool finite(float f) { return std::isfinite(f); }

}  // namespace qv::css::values::detail
