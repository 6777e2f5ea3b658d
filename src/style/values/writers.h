#pragma once
// The rules every declared-value writer shares.
//
// A property's declared value, its pending text and its revert-layer flag
// always describe one declaration, written in one of three ways: a value
// (pending text cleared, flag 0), a pending text (value not set, flag 0), or
// revert-layer (value not set, pending text cleared, flag 1).
//
// Writers trim the value text and match keywords, units and function names
// without regard to ASCII case. A pending text keeps the author's text
// (trimmed, letter case kept), since custom property names and urls are
// case-sensitive; the style resolution re-reads it with the same parser.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "css/token_list.h"
#include "style/values/value_text.h"
#include "util/heap_optional.h"

namespace qv::style {

enum class CssWideKeyword : std::uint8_t { Inherit, Initial, Unset, Revert, RevertLayer };

// The keyword a whole, already lower-cased text names; none for any other text.
std::optional<CssWideKeyword> css_wide_keyword(std::string_view lowered);

// The text of the first plain identifier token of a token list (not --name
// items, functions, strings or var() items), ASCII-lower-cased and not
// trimmed; none without one.
std::optional<std::string> first_ident_lowercase(const css::TokenList& tokens);

// The three parts of one property in a declared record. `pending` is null
// for a property that never keeps a pending text.
template <class T>
struct WriterSlot {
  T& value;
  util::HeapOptional<std::string>* pending;
  std::uint8_t& flag;
  T not_set;

  void write(T v) const {
    value = std::move(v);
    if (pending) pending->reset();
    flag = 0;
  }
  void keep_pending(std::string text) const {
    value = not_set;
    if (pending) *pending = std::move(text);
    flag = 0;
  }
  void mark_revert_layer() const {
    value = not_set;
    if (pending) pending->reset();
    flag = 1;
  }
};

// What inherit, initial, unset and revert store for a property.
template <class T>
struct WideKeywordValues {
  T inherit;
  T initial;
  T unset;
  T revert;

  const T& of(CssWideKeyword k) const {
    switch (k) {
      case CssWideKeyword::Inherit: return inherit;
      case CssWideKeyword::Initial: return initial;
      case CssWideKeyword::Unset: return unset;
      default: return revert;
    }
  }
};

// The common text writer: a CSS-wide keyword stores its value (revert-layer
// marks the flag); otherwise `parse` (given the lower-cased text, returning
// an optional T) decides; otherwise a text holding var() becomes the pending
// text when the slot keeps one. True when the value was used; false leaves
// the three parts as they were.
template <class T, class Parser>
bool apply_text_writer(const WriterSlot<T>& slot, std::string_view text, const WideKeywordValues<T>& wide,
                       Parser&& parse) {
  const std::string_view trimmed = trim_value(text);
  const std::string lowered = ascii_lowercase(trimmed);
  if (const auto k = css_wide_keyword(lowered)) {
    if (*k == CssWideKeyword::RevertLayer) {
      slot.mark_revert_layer();
    } else {
      slot.write(wide.of(*k));
    }
    return true;
  }
  if (auto v = parse(std::string_view(lowered))) {
    slot.write(std::move(*v));
    return true;
  }
  if (slot.pending && lowered.find("var(") != std::string::npos) {
    slot.keep_pending(std::string(trimmed));
    return true;
  }
  return false;
}

}  // namespace qv::style
