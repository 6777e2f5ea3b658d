/*
 * Reads the counter properties from token lists into entries of name, value and flags.
 * tokens_to_counter_list walks the list by index: it takes a name or reversed(), lets read_integer
 * look ahead for a number, and continues after whatever was consumed. One bad item refuses the
 * whole list, and apply_counter_tokens then stores nothing, whereas an empty list is an accepted
 * value that replaces the field.
 */
#include "style/values/counters.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <string_view>
#include <utility>

#include "style/values/counter_tokens.h"
#include "style/values/token_serialize.h"
#include "style/values/value_text.h"

namespace qv::style {

namespace {

using css::TokenKind;
using css::TokenListItem;
using css::TokenListItemKind;

constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();

bool is_name_item(const TokenListItem& item) {
  return item.is_token(TokenKind::Ident) || item.kind == TokenListItemKind::DashedIdent;
}

// The two kinds of name keep their text in different fields; the view points into the item and
// must not outlive it.
std::string_view name_text(const TokenListItem& item) {
  return item.kind == TokenListItemKind::DashedIdent ? std::string_view(item.name)
                                                     : item.token.text.view();
}

// The integer a number token stands for, in 64 bits so that negation cannot
// overflow; none for a number that is not integral. Floats within 2^-23 of
// an integer count as that integer (halves away from zero); the result is
// saturated to the signed 32-bit range at both ends.
std::optional<std::int64_t> integral_value(const css::Token& t) {
  if (t.is_integer) return t.int_value;
  const float v = t.value;
  if (std::isnan(v)) return 0;
  const float n = std::round(v);
  // 2.5 rounds to 3, differs by 0.5 and is refused. Infinity is refused as well: its difference
  // from its own rounding is NaN, which fails the <= test.
  if (!(std::fabs(v - n) <= 1.1920929e-7f)) return std::nullopt;
  // 2147483648.0f is exactly 2^31, one above the largest 32-bit integer, so equality must
  // saturate; -2^31 itself fits, hence the strict test below.
  if (n >= 2147483648.0f) return kMax;
  if (n < -2147483648.0f) return kMin;
  return static_cast<std::int64_t>(n);
}

std::int32_t saturate(std::int64_t v) { return static_cast<std::int32_t>(v < kMin ? kMin : v > kMax ? kMax : v); }

std::size_t skip_white_space(const css::TokenList& tokens, std::size_t i) {
  while (i < tokens.size() && tokens[i].is_token(TokenKind::Whitespace)) ++i;
  return i;
}

// The integer after the item at `after` (white space passed over): its
// value and the index after the number; none leaves the walk where it was.
std::optional<std::pair<std::int32_t, std::size_t>> read_integer(const css::TokenList& tokens, std::size_t after) {
  std::size_t i = skip_white_space(tokens, after);
  if (i >= tokens.size()) return std::nullopt;
  bool negate = false;
  // A minus sign may stand as its own token with white space behind it: - 5 gives -5.
  if (tokens[i].is_token(TokenKind::Delim) && tokens[i].token.delim == U'-') {
    negate = true;
    i = skip_white_space(tokens, i + 1);
    if (i >= tokens.size()) return std::nullopt;
  }
  if (!tokens[i].is_token(TokenKind::Number)) return std::nullopt;
  const std::optional<std::int64_t> v = integral_value(tokens[i].token);
  if (!v) return std::nullopt;
  // Saturation comes after the sign: negating -2147483648 gives 2147483648, which becomes
  // 2147483647.
  return std::pair{saturate(negate ? -*v : *v), i + 1};
}

}  // namespace

std::optional<std::string> first_name_lowercase(const css::TokenList& tokens) {
  for (const TokenListItem& item : tokens) {
    if (is_name_item(item)) return ascii_lowercase(name_text(item));
  }
  return std::nullopt;
}

std::optional<std::vector<CounterEntry>> tokens_to_counter_list(const css::TokenList& tokens,
                                                                std::int32_t default_value) {
  // Only a value that consists of one such keyword gives the empty list; the same word beside
  // other names reaches is_counter_name and is refused.
  const std::string whole = ascii_lowercase(trim_value(serialize_tokens(tokens, false)));
  if (whole == "none" || whole == "unset" || whole == "revert" || whole == "initial" || whole == "revert-layer") {
    return std::vector<CounterEntry>{};
  }
  std::vector<CounterEntry> entries;
  std::size_t i = 0;
  while (i < tokens.size()) {
    const TokenListItem& item = tokens[i];
    if (item.is_token(TokenKind::Whitespace) || item.is_token(TokenKind::Comma)) {
      ++i;
      continue;
    }
    CounterEntry entry;
    if (is_name_item(item)) {
      entry.name = name_text(item);
    } else if (item.kind == TokenListItemKind::Function && ascii_equals_ignoring_case(item.name, "reversed")) {
      std::optional<std::string> name = first_name_lowercase(item.args);
      if (!name) return std::nullopt;
      entry.name = std::move(*name);
      entry.reversed = true;
    } else {
      return std::nullopt;
    }
    if (!is_counter_name(entry.name)) return std::nullopt;
    // When no integer is found the walk resumes right after the name. For a 1.5 the number is then
    // met as an item of its own and refuses the list.
    if (const auto integer = read_integer(tokens, i + 1)) {
      entry.value = integer->first;
      i = integer->second;
    } else {
      entry.value = default_value;
      // Set for a reversed() entry without an integer; a plain name gets false even though the
      // default stands in there too.
      entry.implicit_value = entry.reversed;
      ++i;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<CounterEntry> keep_last_counter_entries(std::vector<CounterEntry> entries) {
  // The last index of each name, so that a long list costs n log n.
  std::map<std::string_view, std::size_t> last;
  // The map's keys are views into entries, so the names must stay in place until the second loop
  // ends; that is why it copies. For a 1, b 2, a 3 the map holds a at 2 and b at 1, and b 2, a 3
  // remain.
  for (std::size_t i = 0; i < entries.size(); ++i) last.insert_or_assign(entries[i].name, i);
  std::vector<CounterEntry> kept;
  kept.reserve(last.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (last.find(entries[i].name)->second == i) kept.push_back(entries[i]);
  }
  return kept;
}

void apply_counter_tokens(DeclaredStyle& d, std::string_view property, const css::TokenList& tokens) {
  if (property == "counter-reset") {
    // Only counter-reset drops repeated names; the other two lists keep them in order.
    if (auto list = tokens_to_counter_list(tokens, 0)) d.counter_reset = keep_last_counter_entries(std::move(*list));
  } else if (property == "counter-increment") {
    if (auto list = tokens_to_counter_list(tokens, 1)) d.counter_increment = std::move(*list);
  } else if (property == "counter-set") {
    if (auto list = tokens_to_counter_list(tokens, 0)) d.counter_set = std::move(*list);
  }
}

}  // namespace qv::style
