/*
 * Collects the Meta values of laid-out pages and writes them into text placeholders.
 * aggregate_page_data groups a page's values by key, page_value turns each group into one variant,
 * and fold_into adds it to the document totals. substitute_page_placeholders then reads the
 * finished PageData through resolve_token. Sums are 64-bit integers in units of 10^-scale from
 * parse_scaled_decimal to format_scaled_value, so no floating-point rounding enters, and their
 * arithmetic clamps at the limits instead of wrapping.
 */
#include "engine/page_data.h"

#include <limits>
#include <string>
#include <utility>

#include "util/utf8.h"

namespace qv::engine {
namespace {

constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();

// Signed addition overflows only when both operands have the same sign, so the sign of b alone
// tells which limit was passed.
std::int64_t sat_add(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kI64Max : kI64Min;
  return r;
}

// A product that overflows has two nonzero factors, so their signs pick the limit: unlike signs
// clamp to the minimum, like signs to the maximum.
std::int64_t sat_mul(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? kI64Min : kI64Max;
  return r;
}

std::uint64_t sat_add_u64(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r;
  if (__builtin_add_overflow(a, b, &r)) return std::numeric_limits<std::uint64_t>::max();
  return r;
}

// 10^scale, saturating at the largest signed 64-bit value (scales of 19 and
// more). The loop stops once saturated, so any scale costs at most 19 steps.
std::int64_t pow10_saturating(std::uint32_t scale) {
  std::int64_t p = 1;
  for (std::uint32_t i = 0; i < scale && p != kI64Max; ++i) p = sat_mul(p, 10);
  return p;
}

// Digits read as a non-negative number, saturating.
std::int64_t digits_value(const std::string& digits) {
  std::int64_t v = 0;
  for (char d : digits) v = sat_add(sat_mul(v, 10), d - '0');
  return v;
}

// Both values must come from the same operation: std::get throws std::bad_variant_access when the
// page's variant differs from the total's.
void fold_into(PageValue& total, const PageValue& page) {
  if (auto* t = std::get_if<PageValue::Every>(&total.v)) {
    const auto& p = std::get<PageValue::Every>(page.v);
    t->values.insert(t->values.end(), p.values.begin(), p.values.end());
  } else if (auto* c = std::get_if<PageValue::Count>(&total.v)) {
    c->count = sat_add_u64(c->count, std::get<PageValue::Count>(page.v).count);
  } else if (auto* s = std::get_if<PageValue::Sum>(&total.v)) {
    s->total = sat_add(s->total, std::get<PageValue::Sum>(page.v).total);
  }
}

PageValue page_value(const PaginatedContextOp& op, std::vector<std::string> values) {
  switch (op.kind) {
    case PaginatedContextOp::Kind::Every:
      return PageValue{PageValue::Every{std::move(values)}};
    case PaginatedContextOp::Kind::Count:
      return PageValue{PageValue::Count{values.size()}};
    case PaginatedContextOp::Kind::Sum:
      break;
  }
  std::int64_t total = 0;
  for (const std::string& v : values) {
    // A value that does not parse adds nothing. At scale 2, "1.5", "n/a" and "2.25" give 150 + 225
    // = 375.
    if (auto parsed = parse_scaled_decimal(v, op.scale)) total = sat_add(total, *parsed);
  }
  return PageValue{PageValue::Sum{total, op.scale}};
}

std::string join_values(const std::vector<std::string>& values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    out += values[i];
  }
  return out;
}

// The replacement for one placeholder token, or nothing when it does not
// resolve.
std::optional<std::string> resolve_token(std::string_view token, std::uint64_t page, const PageData& data) {
  const std::size_t colon = token.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view name = util::trim_unicode_white_space(token.substr(0, colon));
  const std::string key(util::trim_unicode_white_space(token.substr(colon + 1)));
  if (key.empty()) return std::nullopt;

  // The prefix only picks the map; the exact names are compared further down, so "totals:x"
  // searches the totals and still resolves to nothing.
  const bool total = name.starts_with("total");
  const PageValueMap* map = nullptr;
  if (total) {
    map = &data.totals;
  } else if (page - 1 < data.pages.size()) {
    map = &data.pages[page - 1];
  }
  // The map stays null for a page outside the data. Pages count from 1, and for page 0 the
  // unsigned subtraction wraps to a huge index that fails the bounds test.
  if (map == nullptr) return std::nullopt;
  const auto it = map->find(key);
  if (it == map->end()) return std::nullopt;
  const PageValue& value = it->second;

  if (name == "sum" || name == "total") {
    if (const auto* s = std::get_if<PageValue::Sum>(&value.v)) return format_scaled_value(s->total, s->scale);
  } else if (name == "count" || name == "total_count") {
    if (const auto* c = std::get_if<PageValue::Count>(&value.v)) return std::to_string(c->count);
  } else if (name == "every" || name == "total_every") {
    if (const auto* e = std::get_if<PageValue::Every>(&value.v)) return join_values(e->values);
  }
  return std::nullopt;
}

// The search text must not be empty, or pos would not advance. Inserted text is not searched
// again, as matching goes on in the old text.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  for (std::size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
    out.append(text, pos, hit - pos);
    out += to;
  }
  if (pos == 0) return;
  out.append(text, pos);
  text = std::move(out);
}

}  // namespace

PageValue PageValue::empty_for(const PaginatedContextOp& op) {
  switch (op.kind) {
    case PaginatedContextOp::Kind::Every:
      return PageValue{Every{}};
    case PaginatedContextOp::Kind::Count:
      return PageValue{Count{}};
    case PaginatedContextOp::Kind::Sum:
      break;
  }
  // The empty sum keeps its scale so that it prints with its places: 0 at scale 2 becomes "0.00".
  return PageValue{Sum{0, op.scale}};
}

PageData aggregate_page_data(const canvas::Document& document, const PaginatedContext& context) {
  PageData data;
  for (const auto& [key, op] : context) data.totals.emplace(key, PageValue::empty_for(op));
  data.pages.reserve(document.pages.size());
  for (const canvas::Page& page : document.pages) {
    std::map<std::string_view, std::vector<std::string>> found;
    for (const canvas::Command& command : page.commands) {
      const auto* meta = command.get_if<canvas::cmd::Meta>();
      if (meta == nullptr || !context.contains(meta->key)) continue;
      found[meta->key].push_back(meta->value);
    }
    PageValueMap values;
    for (const auto& [key, op] : context) {
      auto it = found.find(key);
      PageValue value = page_value(op, it != found.end() ? std::move(it->second) : std::vector<std::string>{});
      // The fold has to come before the next line, which moves the value away.
      fold_into(data.totals.at(key), value);
      values.emplace(key, std::move(value));
    }
    data.pages.push_back(std::move(values));
  }
  data.page_count = document.pages.size();
  return data;
}

std::optional<std::int64_t> parse_scaled_decimal(std::string_view text, std::uint32_t scale) {
  std::int64_t sign = 1;
  bool sign_seen = false;
  bool in_fraction = false;
  bool any_digit = false;
  std::string int_digits;
  std::string frac_digits;
  for (char c : text) {
    if (c == '.') {
      in_fraction = true;
    } else if (c == '+' || c == '-') {
      // The first sign counts wherever it stands, so "5-" and "-+5" both read as -5.
      if (!sign_seen) {
        sign_seen = true;
        if (c == '-') sign = -1;
      }
    } else if (c >= '0' && c <= '9') {
      any_digit = true;
      // Fraction digits past the scale are cut off, so they need no storage.
      if (!in_fraction) {
        int_digits.push_back(c);
      } else if (frac_digits.size() < scale) {
        // This bound also keeps the later subtraction of frac_digits.size() from scale from
        // wrapping.
        frac_digits.push_back(c);
      }
    }
  }
  if (!any_digit) return std::nullopt;

  const std::int64_t int_part = digits_value(int_digits);
  std::int64_t frac_part = 0;
  if (scale > 0) {
    frac_part = digits_value(frac_digits);
    // The missing places are zeros; a zero part stays zero however many.
    const std::uint64_t missing = scale - frac_digits.size();
    for (std::uint64_t i = 0; i < missing && frac_part != 0 && frac_part != kI64Max; ++i)
      frac_part = sat_mul(frac_part, 10);
  }
  // "1,234.5" at scale 2 has int_part 1234 and frac_part 5, padded to 50, which gives 1234 * 100 +
  // 50 = 123450. The magnitude is capped before the sign is applied, so the lowest result is
  // -kI64Max.
  const std::int64_t magnitude = sat_add(sat_mul(int_part, pow10_saturating(scale)), frac_part);
  return sat_mul(magnitude, sign);
}

std::string format_scaled_value(std::int64_t value, std::uint32_t scale) {
  if (scale == 0) return std::to_string(value);
  const bool negative = value < 0;
  // Negating in unsigned arithmetic also works for the smallest signed value, whose positive
  // counterpart does not fit a signed 64-bit integer.
  const std::uint64_t m =
      negative ? static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  const auto d = static_cast<std::uint64_t>(pow10_saturating(scale));
  std::string out;
  if (negative) out += '-';
  out += std::to_string(m / d);
  out += '.';
  const std::string frac = std::to_string(m % d);
  // m % d has at most 19 digits; padding beyond that would only grow the
  // text (to gigabytes for huge scales) without telling anything.
  const std::size_t width = scale < 19 ? scale : 19;
  // For -1007 at scale 3, m % d is 7; two zeros bring it to width 3, and the text is "-1.007".
  if (frac.size() < width) out.append(width - frac.size(), '0');
  out += frac;
  return out;
}

std::string substitute_page_placeholders(std::string_view text, std::uint64_t page, std::uint64_t page_count,
                                         const PageData* page_data) {
  std::string replaced(text);
  // Page numbers go in before the tokens are read, so they can be part of a key: on page 3,
  // "{sum:{page}}" becomes "{sum:3}".
  replace_all(replaced, "{page}", std::to_string(page));
  replace_all(replaced, "{pages}", std::to_string(page_count));

  std::string out;
  out.reserve(replaced.size());
  std::size_t pos = 0;
  while (pos < replaced.size()) {
    const std::size_t open = replaced.find('{', pos);
    if (open == std::string::npos) break;
    out.append(replaced, pos, open - pos);
    const std::size_t close = replaced.find('}', open + 1);
    if (close == std::string::npos) {
      pos = open;
      break;
    }
    const std::string_view token = std::string_view(replaced).substr(open + 1, close - open - 1);
    std::optional<std::string> value;
    // Without page data, or for page 0, even the total tokens stay as written.
    if (page_data != nullptr && page >= 1) value = resolve_token(token, page, *page_data);
    if (value) {
      // The value goes straight to the output and is not scanned again, so braces inside it stay
      // plain text.
      out += *value;
    } else {
      out.append(replaced, open, close - open + 1);
    }
    pos = close + 1;
  }
  if (pos < replaced.size()) out.append(replaced, pos);
  return out;
}

}  // namespace qv::engine
