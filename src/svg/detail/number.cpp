/*
 * Number and text helpers for the SVG readers. trim and the two splitters return views into the
 * caller's text, so that text must outlive them. All three rely on space_at, which knows white
 * space by its UTF-8 bytes, so a multi-byte space is removed or skipped whole. parse_float checks
 * the grammar first and converts afterwards; it does not trim, so a number with white space around
 * it is refused.
 */
#include "svg/detail/number.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace qv::svg::detail {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length in bytes of the white-space code point starting at s[i], 0 if none.
std::size_t space_at(std::string_view s, std::size_t i) {
  const auto u = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = u(i);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  // A multi-byte space counts only when its remaining bytes lie inside the view, so a sequence cut
  // off at the end is ordinary text and nothing past the end is read.
  if (c == 0xC2 && i + 1 < s.size() && (u(i + 1) == 0x85 || u(i + 1) == 0xA0)) return 2;
  if (c == 0xE1 && i + 2 < s.size() && u(i + 1) == 0x9A && u(i + 2) == 0x80) return 3;
  if (c == 0xE2 && i + 2 < s.size()) {
    const unsigned char b1 = u(i + 1), b2 = u(i + 2);
    if (b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) return 3;
    if (b1 == 0x81 && b2 == 0x9F) return 3;
  }
  if (c == 0xE3 && i + 2 < s.size() && u(i + 1) == 0x80 && u(i + 2) == 0x80) return 3;
  return 0;
}

// Length of the white-space code point that ends at s[end - 1], 0 if none.
std::size_t space_before(std::string_view s, std::size_t end) {
  for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
    // The match must fill exactly len bytes. For the bytes E2 80 89 lengths 1 and 2 find nothing,
    // as neither 89 nor 80 starts a space, and length 3 matches.
    if (space_at(s, end - len) == len) return len;
  }
  return 0;
}

}  // namespace

std::optional<float> parse_float(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  const std::size_t body = i;
  std::size_t digits = 0;
  while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  }
  // Refuses "", "+" and "." but lets ".5" and "5." through. It also ensures that t[0] exists when
  // the sign is read below.
  if (digits == 0) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;
  // from_chars takes no leading "+"; the sign is put back afterwards.
  const bool negative = t[0] == '-';
  const char* first = t.data() + body;
  const char* last = t.data() + t.size();
  float value = 0.0f;
  auto r = std::from_chars(first, last, value);
  // Out of range can mean too large or too small, so a double decides: 1e39 exceeds the float
  // maximum and is refused, while 1e-50 fits a double and becomes 0.
  if (r.ec == std::errc::result_out_of_range) {
    double wide = 0.0;
    auto rd = std::from_chars(first, last, wide);
    if (rd.ec != std::errc() || !std::isfinite(wide) || wide > std::numeric_limits<float>::max()) {
      return std::nullopt;
    }
    value = static_cast<float>(wide);
  } else if (r.ec != std::errc() || r.ptr != last) {
    return std::nullopt;
  }
  if (!std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

std::string_view trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e) {
    const std::size_t n = space_at(s, b);
    if (n == 0) break;
    b += n;
  }
  while (e > b) {
    const std::size_t n = space_before(s, e);
    // Keeps e from passing b, so the length e - b cannot wrap around.
    if (n == 0 || e - n < b) break;
    e -= n;
  }
  return s.substr(b, e - b);
}

std::vector<std::string_view> split_list(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t start = 0, i = 0;
  while (i < s.size()) {
    // Runs of separators leave no empty pieces: "1, ,2" gives "1" and "2".
    std::size_t n = s[i] == ',' ? 1 : space_at(s, i);
    if (n == 0) {
      ++i;
      continue;
    }
    if (i > start) out.push_back(s.substr(start, i - start));
    i += n;
    start = i;
  }
  if (i > start) out.push_back(s.substr(start, i - start));
  return out;
}

std::vector<std::string_view> split_spaces(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t start = 0, i = 0;
  while (i < s.size()) {
    const std::size_t n = space_at(s, i);
    if (n == 0) {
      ++i;
      continue;
    }
    if (i > start) out.push_back(s.substr(start, i - start));
    i += n;
    start = i;
  }
  if (i > start) out.push_back(s.substr(start, i - start));
  return out;
}


std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // Only ASCII letters change; bytes of multi-byte characters pass through as they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace qv::svg::detail
