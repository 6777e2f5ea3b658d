#include "style/values/grid.h"

#include <limits>

#include "style/values/value_text.h"
#include "util/utf8.h"

namespace qv::style {

namespace {

constexpr std::uint64_t kMaxCount = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > kMaxCount - b ? kMaxCount : a + b; }

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  return p > kMaxCount ? kMaxCount : static_cast<std::uint64_t>(p);
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// An optional "+" and decimal digits that fit in 64 bits.
std::optional<std::uint64_t> parse_repeat_count(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (!all_digits(s)) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (v > (kMaxCount - digit) / 10) return std::nullopt;
    v = v * 10 + digit;
  }
  return v;
}

// An optional sign and decimal digits within the signed 32-bit range.
std::optional<std::int32_t> parse_int32(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (!all_digits(s)) return std::nullopt;
  const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
  std::int64_t v = 0;
  for (char c : s) {
    v = v * 10 + (c - '0');
    if (v > limit) return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -v : v);
}

// The first comma outside () and [].
std::size_t top_level_comma(std::string_view s) {
  int parens = 0;
  int brackets = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '(') ++parens;
    else if (c == ')' && parens > 0) --parens;
    else if (c == '[') ++brackets;
    else if (c == ']' && brackets > 0) --brackets;
    else if (c == ',' && parens == 0 && brackets == 0) return i;
  }
  return std::string_view::npos;
}

// count × tracks of its list, or 1 when the repeat() cannot be expanded.
std::uint64_t repeat_tracks(std::string_view inner, int depth) {
  const std::size_t comma = top_level_comma(inner);
  if (comma == std::string_view::npos) return 1;
  const std::string_view count_text = trim_value(inner.substr(0, comma));
  const std::string_view list = trim_value(inner.substr(comma + 1));
  if (count_text.empty() || list.empty()) return 1;
  const auto count = parse_repeat_count(count_text);
  if (!count || *count == 0) return 1;
  const std::uint64_t per_repeat = count_grid_tracks(list, depth + 1);
  if (per_repeat == 0) return 1;
  return saturating_mul(*count, per_repeat);
}

// The part before the first "/", trimmed; the whole text without one.
std::string_view before_slash(std::string_view s) {
  const std::size_t slash = s.find('/');
  return slash == std::string_view::npos ? s : trim_value(s.substr(0, slash));
}

}  // namespace

std::vector<std::string> split_grid_tokens(std::string_view text) {
  std::vector<std::string> out;
  std::string token;
  int parens = 0;
  int brackets = 0;
  auto finish = [&] {
    const std::string_view t = trim_value(token);
    if (!t.empty()) out.emplace_back(t);
    token.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    const util::Utf8Char c = util::decode_utf8(text, i);
    if (parens == 0 && brackets == 0 && util::is_unicode_white_space(c.code)) {
      finish();
    } else {
      const char b = text[i];
      if (b == '(') ++parens;
      else if (b == ')' && parens > 0) --parens;
      else if (b == '[') ++brackets;
      else if (b == ']' && brackets > 0) --brackets;
      token.append(text.substr(i, c.length));
    }
    i += c.length;
  }
  finish();
  return out;
}

std::uint64_t count_grid_tracks(std::string_view text, int depth) {
  if (depth > kMaxGridTrackDepth) return 0;
  depth = depth < 0 ? 0 : depth;  // a negative start must not lift the bound
  std::uint64_t total = 0;
  for (const std::string& token : split_grid_tokens(text)) {
    std::uint64_t tracks = 1;
    if (token.front() == '[' && token.back() == ']') {
      tracks = 0;  // a group of line names
    } else if (token.size() >= 8 && ascii_starts_with_ignoring_case(token, "repeat(") && token.back() == ')') {
      tracks = repeat_tracks(std::string_view(token).substr(7, token.size() - 8), depth);
    }
    total = saturating_add(total, tracks);
  }
  return total;
}

std::optional<std::uint64_t> parse_grid_template_tracks(std::string_view text) {
  const std::string lowered = ascii_lowercase(trim_value(text));
  if (lowered.empty()) return std::nullopt;
  const std::string_view part = before_slash(lowered);
  if (part.empty() || part == "none") return std::nullopt;
  const std::uint64_t count = count_grid_tracks(part, 0);
  if (count == 0) return std::nullopt;
  return count;
}

std::optional<std::int32_t> parse_grid_line(std::string_view text) {
  const std::string lowered = ascii_lowercase(trim_value(text));
  if (lowered.empty() || lowered == "auto") return std::nullopt;
  const std::string_view part = before_slash(lowered);
  if (part.empty() || part == "auto") return std::nullopt;
  const std::vector<std::string> tokens = split_grid_tokens(part);
  if (tokens.empty()) return std::nullopt;
  const auto line = parse_int32(tokens.front());
  if (!line || *line <= 0) return std::nullopt;
  return line;
}

std::pair<std::optional<std::int32_t>, std::optional<std::int32_t>> parse_grid_line_pair(std::string_view text) {
  const std::size_t first = text.find('/');
  if (first == std::string_view::npos) return {parse_grid_line(text), std::nullopt};
  const std::string_view rest = text.substr(first + 1);
  return {parse_grid_line(text.substr(0, first)), parse_grid_line(rest.substr(0, rest.find('/')))};
}

}  // namespace qv::style
