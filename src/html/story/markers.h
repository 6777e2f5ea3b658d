#pragma once
// List markers and counter styles: a counter value and a list style into
// text. `format_list_marker` gives a list item's marker with its suffix;
// `format_counter` gives the text of counter() and counters() in generated
// content, never with a suffix. Pure functions over embedded tables.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "style/record/computed_style.h"
#include "style/record/enums.h"
#include "style/record/values.h"

namespace qv::html {

// A counter style as counter() and counters() carry it. Borrows its marker
// text and symbols from the style record or content item it was made from.
struct CounterStyle {
  style::ListStyleType type = style::ListStyleType::Decimal;
  std::optional<std::string_view> marker;                 // CustomString
  const style::AnonymousListStyleSymbols* symbols = nullptr;  // may be null

  static CounterStyle of(const style::ListStyle& list_style);
  static CounterStyle of(const style::ComputedStyle& style);
};

// A Symbolic system repeats its symbol once per round; past this many
// repetitions the value is written in decimal instead, so a huge value
// cannot make a huge text.
inline constexpr std::uint64_t kMaxSymbolicRepetitions = 60;

// The marker text of a list item, suffix included, or none. `ordered` is
// true for the items of an `ol` and numbers Auto. `value` is 1 or more.
std::optional<std::string> format_list_marker(const style::ComputedStyle& style, bool ordered, std::uint64_t value);

// The text of one counter value in a counter style, without suffix.
std::string format_counter(const CounterStyle& style, std::int32_t value);
std::string format_counter(const style::ListStyle& style, std::int32_t value);

// One text per counter instance, outermost first, in the given style.
std::vector<std::string> format_counter_values(std::span<const std::int32_t> instances, const CounterStyle& style);
std::vector<std::string> format_counter_values(std::span<const std::int32_t> instances,
                                               const style::ListStyle& style);

// The numbering routines both operations share, without suffix unless said.
// Values are unsigned here; callers deal with zero and negatives.
std::string format_decimal(std::uint64_t value);
std::string format_digits(std::uint64_t value, std::span<const std::string_view, 10> digits);
std::string format_latin_alpha(std::uint64_t value, bool upper);
std::string format_alphabetic(std::uint64_t value, std::span<const std::string_view> table);
std::string format_roman(std::uint64_t value, bool upper);
std::string format_ethiopic(std::uint64_t value);
// The symbols() and @counter-style systems, and the same with the suffix.
std::string format_symbols(std::uint64_t value, const style::AnonymousListStyleSymbols& symbols);
std::string format_symbols_with_suffix(std::uint64_t value, const style::AnonymousListStyleSymbols& symbols);

}  // namespace qv::html
