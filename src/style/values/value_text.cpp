/*
 * Reads the basic elements of CSS value text that property parsers build on: trimmed and
 * case-folded words, decimal numbers, top-level pieces, function arguments, var() names and quoted
 * strings. The splitters on white space or on one character share split_plain and differ only in
 * the callback that recognises a separator; the comma splitter has its own loop because it must
 * also follow quotes. Functions that look for a name search a lower-cased copy and cut the result
 * from the original text, which works because ascii_lowercase keeps every byte offset.
 */
#include "style/values/value_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "util/utf8.h"

namespace qv::style {

namespace {

// Plain range tests keep this independent of the locale and leave the bytes of multi-byte UTF-8
// characters unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_ascii_white_space(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The shared walk of the white-space and separator splitters: no quotes,
// `is_separator` tells how many bytes at a position end the piece (0: none).
template <class Sep>
std::vector<std::string> split_plain(std::string_view text, Sep&& separator_length,
                                     bool keep_empty_separated) {
  std::vector<std::string> out;
  std::string piece;
  int depth = 0;
  auto finish = [&](bool by_separator) {
    std::string_view t = trim_value(piece);
    // With keep_empty_separated, "a//b" split on "/" gives "a", "" and "b", but "a/" gives only
    // "a", because the last piece is not ended by a separator.
    if (!t.empty() || (by_separator && keep_empty_separated)) out.emplace_back(t);
    piece.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    // Separators count only outside parentheses, so "rgb(1 2 3) 50%" splits at white space into
    // two pieces. An unclosed "(" keeps the rest of the text in one piece.
    if (depth == 0) {
      const std::size_t n = separator_length(text, i);
      if (n > 0) {
        finish(true);
        // The callback returns a length in bytes, so a multi-byte white-space character is skipped
        // whole.
        i += n;
        continue;
      }
    }
    if (c == '(') {
      ++depth;
    } else if (c == ')' && depth > 0) {
      --depth;
    }
    piece.push_back(c);
    ++i;
  }
  finish(false);
  return out;
}

}  // namespace

std::string_view trim_value(std::string_view text) { return util::trim_unicode_white_space(text); }

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

bool ascii_equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool ascii_starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ascii_equals_ignoring_case(text.substr(0, prefix.size()), prefix);
}

bool ascii_ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  // The size test must come first: the subtraction is unsigned and would wrap for a suffix longer
  // than the text, and substr would then throw.
  return text.size() >= suffix.size() &&
         ascii_equals_ignoring_case(text.substr(text.size() - suffix.size()), suffix);
}

bool contains_var(std::string_view text) {
  return ascii_lowercase(text).find("var(") != std::string::npos;
}

// Takes the sign off, checks the grammar by hand, lets from_chars convert the unsigned body and
// puts the sign back at the end. The sign is handled here because from_chars does not accept a
// leading "+".
std::optional<float> parse_decimal_number(std::string_view text, bool allow_words) {
  if (text.empty()) return std::nullopt;
  bool negative = false;
  std::string_view body = text;
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (body.empty()) return std::nullopt;
  if (allow_words) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    if (ascii_equals_ignoring_case(body, "inf") || ascii_equals_ignoring_case(body, "infinity")) {
      return negative ? -kInf : kInf;
    }
    if (ascii_equals_ignoring_case(body, "nan")) {
      const float nan = std::numeric_limits<float>::quiet_NaN();
      return negative ? -nan : nan;
    }
  }
  // Validate the grammar ourselves: from_chars alone would also take
  // "inf", "nan(...)" and partial texts.
  std::size_t i = 0;
  std::size_t int_digits = 0;
  while (i < body.size() && is_digit(body[i])) ++i, ++int_digits;
  std::size_t frac_digits = 0;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && is_digit(body[i])) ++i, ++frac_digits;
  }
  // "5." and ".5" pass, while "." and ".e5" have no mantissa digit and are refused.
  if (int_digits + frac_digits == 0) return std::nullopt;
  const std::size_t mantissa_end = i;
  long exponent = 0;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    bool negative_exponent = false;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
      negative_exponent = body[i] == '-';
      ++i;
    }
    std::size_t exp_digits = 0;
    for (; i < body.size() && is_digit(body[i]); ++i, ++exp_digits) {
      // The cap lets the exponent reach at most 999999999, which fits a 32-bit long. Further
      // digits are still consumed, so a very long exponent remains valid grammar.
      if (exponent < 100000000) exponent = exponent * 10 + (body[i] - '0');
    }
    // "1e" and "1e+" are refused, and so is "1em", whose "e" is taken as the start of an exponent.
    if (exp_digits == 0) return std::nullopt;
    if (negative_exponent) exponent = -exponent;
  }
  if (i != body.size()) return std::nullopt;
  float value = 0.0f;
  const auto res = std::from_chars(body.data(), body.data() + body.size(), value);
  // from_chars leaves `value` unmodified in this case, so the result has to be worked out from the
  // text.
  if (res.ec == std::errc::result_out_of_range) {
    // Beyond single precision: an overflow is an infinity, an underflow a
    // zero, told apart by the decimal magnitude of the first non-zero digit.
    long magnitude = exponent;
    // Skips to the first non-zero digit. "1e39" has one integer digit from there, so the magnitude
    // is 39 + 1 = 40 and the result is infinity. "0.001e-50" has k = 4 and int_end = 1, so it is
    // -50 - 2 = -52 and the result is zero.
    std::size_t k = 0;
    while (k < mantissa_end && (body[k] == '0' || body[k] == '.')) ++k;
    const std::size_t point = body.substr(0, mantissa_end).find('.');
    const std::size_t int_end = point == std::string_view::npos ? mantissa_end : point;
    if (k < int_end) {
      magnitude += static_cast<long>(int_end - k);
    } else {
      magnitude -= static_cast<long>(k - int_end - 1);
    }
    value = magnitude > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
  } else if (res.ec != std::errc{} || res.ptr != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// Overflow is refused along with bad grammar, since "1e39" reads as infinity. A literal too small
// for a float is accepted as zero.
std::optional<float> parse_finite_decimal(std::string_view text) {
  auto v = parse_decimal_number(text, false);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

std::vector<std::string> split_top_level_commas(std::string_view text) {
  std::vector<std::string> out;
  std::string piece;
  int depth = 0;
  char quote = 0;
  bool escape = false;
  auto finish = [&] {
    std::string_view t = trim_value(piece);
    if (!t.empty()) out.emplace_back(t);
    piece.clear();
  };
  for (const char c : text) {
    // Inside quotes, commas and parentheses are plain text. Quotes and backslashes stay in the
    // piece, so a later parse_css_string_literal can still read it. An unclosed quote takes
    // everything to the end.
    if (quote != 0) {
      piece.push_back(c);
      // The flag covers exactly one character: an escaped quote does not end the string, and a
      // doubled backslash does not hide the quote after it.
      if (escape) {
        escape = false;
      } else if (c == '\\') {
        escape = true;
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth > 0) --depth;
    } else if (c == ',' && depth == 0) {
      // Empty pieces are dropped, so "a,,b" and "a,b" give the same result and a caller cannot
      // detect a missing item from the count.
      finish();
      continue;
    }
    piece.push_back(c);
  }
  finish();
  return out;
}

std::vector<std::string> split_top_level_whitespace(std::string_view text) {
  return split_plain(
      text,
      [](std::string_view t, std::size_t i) -> std::size_t {
        const util::Utf8Char c = util::decode_utf8(t, i);
        return util::is_unicode_white_space(c.code) ? c.length : 0;
      },
      false);
}

std::vector<std::string> split_top_level_ascii_whitespace(std::string_view text) {
  return split_plain(
      text, [](std::string_view t, std::size_t i) -> std::size_t { return is_ascii_white_space(t[i]) ? 1 : 0; },
      false);
}

std::vector<std::string> split_top_level_on(std::string_view text, char separator) {
  return split_plain(
      text, [separator](std::string_view t, std::size_t i) -> std::size_t { return t[i] == separator ? 1 : 0; },
      true);
}

std::optional<std::string> find_function_args(std::string_view text, std::string_view name) {
  if (name.empty()) return std::nullopt;
  const std::string lowered = ascii_lowercase(text);
  const std::size_t at = lowered.find(name);
  if (at == std::string::npos) return std::nullopt;
  // Index of the "(" itself: "calc(" found at 0 gives 4. Depth then starts at 1 for this
  // parenthesis.
  const std::size_t open = at + name.size() - 1;  // the name ends in "("
  int depth = 1;
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '(') {
      ++depth;
    } else if (text[i] == ')') {
      // A ")" at depth 1 closes the call, so "calc((1 + 2) * 3)" gives "(1 + 2) * 3"; the inner
      // pair only raises and lowers the depth.
      if (depth == 1) return std::string(trim_value(text.substr(open + 1, i - open - 1)));
      --depth;
    }
  }
  return std::nullopt;
}

std::optional<std::string> var_reference_name(std::string_view text) {
  const std::size_t at = ascii_lowercase(text).find("var(");
  if (at == std::string::npos) return std::nullopt;
  const std::size_t start = at + 4;
  // Takes the first ")" without counting nesting. For "var(--a, calc(1px))" the inner text is
  // "--a, calc(1px", which still holds the whole name.
  const std::size_t close = text.find(')', start);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view inner = text.substr(start, close - start);
  while (true) {
    const std::size_t comma = inner.find(',');
    // Without a comma, find returns npos and substr takes all that is left, so the last piece
    // needs no special case.
    const std::string_view piece = trim_value(inner.substr(0, comma));
    if (piece.size() >= 2 && piece[0] == '-' && piece[1] == '-') return std::string(piece);
    if (comma == std::string_view::npos) return std::nullopt;
    inner.remove_prefix(comma + 1);
  }
}

bool needs_color_resolution(std::string_view text) {
  const std::string l = ascii_lowercase(text);
  return l.find("var(") != std::string::npos || l.find("currentcolor") != std::string::npos ||
         l.find("color-mix(") != std::string::npos;
}

std::optional<std::pair<std::string, std::string>> parse_css_string_literal(std::string_view text) {
  text = util::trim_unicode_white_space_front(text);
  if (text.empty() || (text[0] != '"' && text[0] != '\'')) return std::nullopt;
  const char quote = text[0];
  std::string content;
  bool escape = false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (escape) {
      content.push_back(c);
      escape = false;
    } else if (c == '\\') {
      escape = true;
    } else if (c == quote) {
      // The rest begins just after the closing quote and keeps its white space: 'a' b gives the
      // content a and a rest that starts with a space.
      return std::make_pair(std::move(content), std::string(text.substr(i + 1)));
    } else {
      content.push_back(c);
    }
  }
  return std::nullopt;
}

std::vector<std::string> collect_split_pieces(const std::vector<std::string>& pieces) {
  std::vector<std::string> out;
  for (const std::string& p : pieces) {
    std::string_view t = trim_value(p);
    if (!t.empty()) out.emplace_back(t);
  }
  return out;
}

std::vector<std::string> collect_trimmed_strings(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  std::size_t i = 0;
  auto flush = [&](std::size_t end) {
    // The test drops the empty span between two adjacent white-space characters and at either end
    // of the text.
    if (end > start) out.emplace_back(text.substr(start, end - start));
  };
  while (i < text.size()) {
    const util::Utf8Char c = util::decode_utf8(text, i);
    if (util::is_unicode_white_space(c.code)) {
      flush(i);
      start = i + c.length;
    }
    // Steps by whole characters, so the loop ends only if decode_utf8 reports a length of at least
    // one byte.
    i += c.length;
  }
  flush(text.size());
  return out;
}

}  // namespace qv::style
