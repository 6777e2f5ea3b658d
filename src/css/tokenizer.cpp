/*
 * Turns CSS text into Tokens one at a time. TokenStream::next writes the commonest tokens itself
 * and hands the rest to a short-lived Tokenizer, which works on the same text and moves the
 * stream's own position through a reference. Both must give the same token for the same text, so a
 * change to one may need its match in the other. Within Tokenizer, read deals with comments and
 * next picks a consume method by the first character, looking ahead with starts_number,
 * starts_ident and valid_escape, which do not move. read_number turns a number's text into its
 * value for the tokenizer and for outside callers.
 */
#include "css/tokenizer.h"

#include <cfloat>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "css/detail/utf8.h"

namespace qv::css {

namespace {

using detail::append_utf8;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Takes a character that is_hex has accepted: whatever is not a digit or a to f is computed as an
// upper-case letter.
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Lead and continuation bytes of UTF-8 are all 0x80 or above, so byte-wise tests built on this
// keep a multi-byte character whole inside an identifier.
bool is_non_ascii(char c) { return static_cast<unsigned char>(c) >= 0x80; }
bool is_ident_start(char c) { return is_letter(c) || is_non_ascii(c) || c == '_'; }

// The identifier characters as a table: the runs of them are the commonest
// thing the tokenizer reads.
constexpr auto kIdentChars = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[static_cast<std::size_t>(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                         (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                                         c >= 0x80;
  }
  return table;
}();
// The cast matters where char is signed: a byte such as 0xC3 would otherwise index the table with
// a negative number.
bool is_ident_char(char c) { return kIdentChars[static_cast<unsigned char>(c)]; }

// The end of the run of identifier characters of `text` from `from`.
std::size_t ident_run_end(std::string_view text, std::size_t from) {
  while (from < text.size() && is_ident_char(text[from])) ++from;
  return from;
}
// Three characters are enough, because CSS input preprocessing has turned carriage returns and
// form feeds into newlines before this runs.
bool is_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n'; }
// Control characters that make an unquoted url() bad. Tab (0x09) and newline (0x0A) are left out,
// as consume_url takes them as whitespace.
bool is_non_printable(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u <= 0x08 || u == 0x0B || (u >= 0x0E && u <= 0x1F) || u == 0x7F;
}

// Clamps a parsed double into the finite float range.
float to_finite_float(double d) {
  // NaN has to be caught first, since both comparisons below are false for it. The range is tested
  // in double because casting a double beyond the float range is undefined.
  if (std::isnan(d)) return 0.0f;
  if (d > static_cast<double>(FLT_MAX)) return FLT_MAX;
  if (d < -static_cast<double>(FLT_MAX)) return -FLT_MAX;
  return static_cast<float>(d);
}

// The tokenizer proper, over the preprocessed text of a TokenStream.
class Tokenizer {
 public:
  // Keeps references to the position and the options, so it must not outlive either. Advancing p_
  // advances the caller's position directly.
  Tokenizer(std::string_view text, std::size_t& pos, const TokenizeOptions& options)
      : s_(text), options_(options), p_(pos) {}

  // Passes over dropped comments in the loop until there is a token to give. False means the input
  // ended, possibly just after a dropped comment, and `out` is then untouched.
  bool read(Token& out) {
    while (p_ < s_.size()) {
      if (at(0) == '/' && at(1) == '*') {
        std::size_t start = p_ + 2;
        std::size_t end = s_.find("*/", start);
        // An unterminated comment runs to the end of the input and is not an error; its body is
        // then everything after the opening.
        std::size_t body_end = end == std::string::npos ? s_.size() : end;
        p_ = end == std::string::npos ? s_.size() : end + 2;
        if (options_.keep_comments) {
          out = Token{};
          out.kind = TokenKind::Comment;
          out.text = s_.substr(start, body_end - start);
          return true;
        }
        continue;
      }
      out = next();
      return true;
    }
    return false;
  }

 private:
  // Looks ahead without a bounds check at the call site: past the end it gives a NUL, which has()
  // tells apart from a NUL in the text.
  char at(std::size_t offset) const {
    std::size_t i = p_ + offset;
    return i < s_.size() ? s_[i] : '\0';
  }
  bool has(std::size_t offset) const { return p_ + offset < s_.size(); }

  // Whether the code points at offset and offset+1 form a valid escape.
  bool valid_escape(std::size_t offset) const {
    // A backslash that is the last character counts as valid, since at() gives NUL there and not a
    // newline. The consume methods therefore handle an escape with nothing after it.
    return has(offset) && at(offset) == '\\' && at(offset + 1) != '\n';
  }
  // Tells whether an identifier begins at the offset, without moving. A lone hyphen does not start
  // one: "-a", "--" and a hyphen before an escape do, "-1" does not.
  bool starts_ident(std::size_t offset) const {
    if (!has(offset)) return false;
    char c = at(offset);
    if (c == '-') {
      char d = at(offset + 1);
      return (has(offset + 1) && (is_ident_start(d) || d == '-')) || valid_escape(offset + 1);
    }
    if (is_ident_start(c)) return true;
    return valid_escape(offset);
  }
  // Tells whether a number begins at the offset, so that '+', '-' and '.' can fall back to Delim.
  // "+.5" and "-3" start a number; "+." and "-a" do not.
  bool starts_number(std::size_t offset) const {
    char c = at(offset);
    if (!has(offset)) return false;
    if (c == '+' || c == '-') {
      if (is_digit(at(offset + 1)) && has(offset + 1)) return true;
      return at(offset + 1) == '.' && has(offset + 2) && is_digit(at(offset + 2));
    }
    if (c == '.') return has(offset + 1) && is_digit(at(offset + 1));
    return is_digit(c);
  }

  static Token simple(TokenKind kind) {
    Token t;
    t.kind = kind;
    return t;
  }
  Token delim(char c) {
    Token t;
    t.kind = TokenKind::Delim;
    t.delim = static_cast<unsigned char>(c);
    t.text = std::string_view(&c, 1);
    ++p_;
    return t;
  }

  // Consumes an escape; p_ is just after the backslash.
  void consume_escape(std::string& out) {
    // Reached when the backslash ended the input: it stands for the replacement character U+FFFD.
    if (p_ >= s_.size()) {
      append_utf8(out, 0xFFFD);
      return;
    }
    if (is_hex(s_[p_])) {
      char32_t cp = 0;
      int n = 0;
      // At most six digits are read, so cp stays at or below 0xFFFFFF and cannot overflow. A
      // seventh hex digit is an ordinary character of the text.
      while (n < 6 && p_ < s_.size() && is_hex(s_[p_])) {
        cp = cp * 16 + static_cast<char32_t>(hex_value(s_[p_]));
        ++p_;
        ++n;
      }
      // One whitespace character after the digits belongs to the escape and separates it from what
      // follows: "\41 b" gives "Ab", while "\41b" is the single code point 0x41B.
      if (p_ < s_.size() && is_whitespace(s_[p_])) ++p_;
      // Zero, surrogates and values above 0x10FFFF are not characters that UTF-8 can carry here,
      // so they become U+FFFD before encoding.
      if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
      append_utf8(out, cp);
      return;
    }
    // Any other code point stands for itself (copy its whole UTF-8 sequence).
    std::size_t len = detail::utf8_length(s_[p_]);
    out.append(s_, p_, len);
    p_ += len;
  }

  // The identifier sequence at p_: a view into the text when it holds no
  // escape, else the sequence built in `buf`.
  std::string_view consume_ident_sequence(std::string& buf) {
    // Moves p_ past the sequence. The result may refer to `buf`, so the caller must use it while
    // its buffer is alive. Whether an identifier starts here is for the caller to check; otherwise
    // the result can be empty.
    const std::size_t first = p_;
    while (p_ < s_.size() && is_ident_char(s_[p_])) ++p_;
    if (!valid_escape(0)) return s_.substr(first, p_ - first);
    // The first escape forces a copy, as the decoded name no longer matches the text. From here
    // plain runs are appended whole and escapes are decoded between them.
    buf.assign(s_.data() + first, p_ - first);
    while (p_ < s_.size()) {
      char c = s_[p_];
      if (is_ident_char(c)) {
        std::size_t start = p_;
        while (p_ < s_.size() && is_ident_char(s_[p_])) ++p_;
        buf.append(s_.data() + start, p_ - start);
      } else if (valid_escape(0)) {
        ++p_;
        consume_escape(buf);
      } else {
        break;
      }
    }
    return buf;
  }

  // Starts on the opening quote. The first scan looks for the quote, a newline or a backslash;
  // only a backslash sends the string down the slower path that builds a decoded copy.
  Token consume_string(char quote) {
    ++p_;
    Token t;
    t.kind = TokenKind::String;
    const std::size_t first = p_;
    while (p_ < s_.size() && s_[p_] != quote && s_[p_] != '\n' && s_[p_] != '\\') ++p_;
    if (p_ >= s_.size() || s_[p_] != '\\') {
      // No escape: the contents are one piece of the text.
      t.text = s_.substr(first, p_ - first);
      if (p_ >= s_.size()) return t;  // unterminated at the end of input: still a string
      if (s_[p_] == quote) {
        ++p_;
      } else {
        // The newline is not consumed, so it comes out as part of the next Whitespace token and
        // tokenizing resumes on the following line.
        t.kind = TokenKind::BadString;
      }
      return t;
    }
    std::string text(s_.data() + first, p_ - first);
    while (p_ < s_.size()) {
      char c = s_[p_];
      if (c == quote) {
        ++p_;
        t.text = text;
        return t;
      }
      if (c == '\n') {
        t.kind = TokenKind::BadString;
        t.text = text;
        return t;
      }
      if (c == '\\') {
        // A backslash that ends the input adds nothing to a string, unlike in an identifier, so
        // consume_escape must not see it.
        if (p_ + 1 >= s_.size()) {
          ++p_;
          continue;
        }
        // An escaped newline continues the string on the next line and leaves no character in the
        // value. It has to be handled here, because consume_escape would copy the newline.
        if (s_[p_ + 1] == '\n') {
          p_ += 2;
          continue;
        }
        ++p_;
        consume_escape(text);
        continue;
      }
      std::size_t start = p_;
      while (p_ < s_.size() && s_[p_] != quote && s_[p_] != '\n' && s_[p_] != '\\') ++p_;
      text.append(s_.data() + start, p_ - start);
    }
    t.text = text;
    return t;  // unterminated at the end of input: still a string
  }

  // Finds the extent of the number first, leaves the value to read_number, then looks at what
  // follows to choose Dimension, Percentage or Number.
  Token consume_numeric() {
    std::size_t start = p_;
    Token t;
    bool integer = true;
    if (at(0) == '+' || at(0) == '-') {
      t.has_sign = true;
      ++p_;
    }
    while (p_ < s_.size() && is_digit(s_[p_])) ++p_;
    // The dot belongs to the number only when a digit follows: "1.5" is one token, while "1." is
    // the number 1 and then a dot.
    if (at(0) == '.' && has(1) && is_digit(at(1))) {
      integer = false;
      p_ += 1;
      while (p_ < s_.size() && is_digit(s_[p_])) ++p_;
    }
    // An e opens an exponent only when digits follow, with or without a sign. "1e3" is a number,
    // whereas in "1em" the e is left to become part of the unit.
    if ((at(0) == 'e' || at(0) == 'E') &&
        ((has(1) && is_digit(at(1))) ||
         ((at(1) == '+' || at(1) == '-') && has(2) && is_digit(at(2))))) {
      integer = false;
      p_ += (at(1) == '+' || at(1) == '-') ? 2 : 1;
      while (p_ < s_.size() && is_digit(s_[p_])) ++p_;
    }
    std::string_view repr(s_.data() + start, p_ - start);
    auto number = read_number(repr);
    t.value = number ? number->value : 0.0f;
    t.is_integer = integer;
    t.int_value = number ? number->int_value : 0;

    // The unit test comes after the exponent test, so an e that was not an exponent can start the
    // unit here.
    if (starts_ident(0)) {
      t.kind = TokenKind::Dimension;
      std::string buf;
      t.text = consume_ident_sequence(buf);
    } else if (at(0) == '%') {
      ++p_;
      t.kind = TokenKind::Percentage;
      // A percentage is never reported as an integer, even when written "50%", and plain_integer
      // gives the same.
      t.is_integer = false;
      t.int_value = 0;
      double d = 0.0;
      std::string_view digits = repr;
      // std::from_chars takes a leading minus but not a plus, so the plus is removed.
      if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
      std::from_chars(digits.data(), digits.data() + digits.size(), d);
      // The digits are parsed again as a double so that the division by 100 is rounded to float
      // once. "50%" is stored as 0.5, not 50.
      t.value = to_finite_float(d / 100.0);
    } else {
      t.kind = TokenKind::Number;
    }
    return t;
  }

  // Called after "url(" and the whitespace that follows it.
  Token consume_url() {
    Token t;
    t.kind = TokenKind::Url;
    std::string text;
    auto done = [&]() {
      t.text = text;
      return t;
    };
    // Taken before the leading whitespace is skipped, so the text of a BadUrl keeps that
    // whitespace.
    std::size_t raw_start = p_;
    while (p_ < s_.size() && is_whitespace(s_[p_])) ++p_;
    while (true) {
      if (p_ >= s_.size()) return done();  // unterminated at the end of input: still a url
      char c = s_[p_];
      if (c == ')') {
        ++p_;
        return done();
      }
      // Whitespace may only come before the closing parenthesis. "url( a )" gives "a"; "url( a b
      // )" turns bad at the b.
      if (is_whitespace(c)) {
        while (p_ < s_.size() && is_whitespace(s_[p_])) ++p_;
        if (p_ >= s_.size()) return done();
        if (s_[p_] == ')') {
          ++p_;
          return done();
        }
        return bad_url(raw_start);
      }
      if (c == '"' || c == '\'' || c == '(' || is_non_printable(c)) return bad_url(raw_start);
      if (c == '\\') {
        if (valid_escape(0)) {
          ++p_;
          consume_escape(text);
          continue;
        }
        return bad_url(raw_start);
      }
      text.push_back(c);
      ++p_;
    }
  }

  // Skips to the closing parenthesis so that the rest of a broken url() is not read as other
  // tokens. The text is the raw input from raw_start, with escapes not decoded and the parenthesis
  // left out.
  Token bad_url(std::size_t raw_start) {
    std::size_t raw_end = s_.size();
    while (p_ < s_.size()) {
      if (s_[p_] == ')') {
        raw_end = p_;
        ++p_;
        break;
      }
      if (valid_escape(0)) {
        if (p_ + 1 >= s_.size()) {
          // A backslash at the end of the input stands for nothing.
          raw_end = p_;
          p_ = s_.size();
          break;
        }
        // The escaped character is stepped over whole, so an escaped ")" does not end the url.
        p_ += 1 + detail::utf8_length(at(1));
        continue;
      }
      ++p_;
    }
    Token t;
    t.kind = TokenKind::BadUrl;
    t.text = s_.substr(raw_start, std::min(raw_end, s_.size()) - raw_start);
    return t;
  }

  Token consume_ident_like() {
    std::string buf;
    std::string_view name = consume_ident_sequence(buf);
    if (at(0) == '(') {
      ++p_;
      // The name is compared after its escapes are decoded, so "u\72l(" is also a url.
      if (ascii_iequals(name, "url")) {
        std::size_t q = p_;
        while (q < s_.size() && is_whitespace(s_[q])) ++q;
        // Looks past the whitespace with its own index, so consume_url still finds p_ right after
        // the parenthesis. For a quoted url only the Function token is made here; the quoted text
        // follows as a String token.
        bool quoted = q < s_.size() && (s_[q] == '"' || s_[q] == '\'');
        if (!quoted) return consume_url();
        // A quoted url is a function; keep at most one whitespace before the quote.
        while (p_ + 1 < q) ++p_;
      }
      Token t;
      t.kind = TokenKind::Function;
      t.text = name;
      return t;
    }
    Token t;
    t.kind = TokenKind::Ident;
    t.text = name;
    return t;
  }

  // Needs at least one character left, which read has checked, and consumes at least one, so a
  // caller's loop makes progress.
  Token next() {
    char c = s_[p_];
    if (is_whitespace(c)) {
      std::size_t start = p_;
      while (p_ < s_.size() && is_whitespace(s_[p_])) ++p_;
      Token t;
      t.kind = TokenKind::Whitespace;
      t.text = s_.substr(start, p_ - start);
      return t;
    }
    switch (c) {
      case '"':
      case '\'':
        return consume_string(c);
      case '#':
        if ((has(1) && is_ident_char(at(1))) || valid_escape(1)) {
          Token t;
          // HashId means that the name could stand alone as an identifier: "#a1" is one, "#1a" is
          // HashUnrestricted. The test must run before p_ moves past the '#'.
          t.kind = starts_ident(1) ? TokenKind::HashId : TokenKind::HashUnrestricted;
          ++p_;
          std::string buf;
          t.text = consume_ident_sequence(buf);
          return t;
        }
        return delim(c);
      case '(':
        ++p_;
        return simple(TokenKind::ParenthesisBlock);
      case ')':
        ++p_;
        return simple(TokenKind::CloseParenthesis);
      case '[':
        ++p_;
        return simple(TokenKind::SquareBracketBlock);
      case ']':
        ++p_;
        return simple(TokenKind::CloseSquareBracket);
      case '{':
        ++p_;
        return simple(TokenKind::CurlyBracketBlock);
      case '}':
        ++p_;
        return simple(TokenKind::CloseCurlyBracket);
      case ',':
        ++p_;
        return simple(TokenKind::Comma);
      case ':':
        ++p_;
        return simple(TokenKind::Colon);
      case ';':
        ++p_;
        return simple(TokenKind::Semicolon);
      case '+':
        if (starts_number(0)) return consume_numeric();
        return delim(c);
      case '-':
        if (starts_number(0)) return consume_numeric();
        // "-->" has to be tested before the identifier, because "--" is itself enough to start
        // one. The number test comes earlier still, for text such as "-5".
        if (at(1) == '-' && at(2) == '>') {
          p_ += 3;
          return simple(TokenKind::Cdc);
        }
        if (starts_ident(0)) return consume_ident_like();
        return delim(c);
      case '.':
        if (starts_number(0)) return consume_numeric();
        return delim(c);
      case '<':
        if (at(1) == '!' && at(2) == '-' && at(3) == '-') {
          p_ += 4;
          return simple(TokenKind::Cdo);
        }
        return delim(c);
      case '@':
        if (starts_ident(1)) {
          ++p_;
          Token t;
          t.kind = TokenKind::AtKeyword;
          std::string buf;
          t.text = consume_ident_sequence(buf);
          return t;
        }
        return delim(c);
      case '\\':
        // A backslash before a newline is no escape and becomes a Delim; any other one starts an
        // identifier.
        if (valid_escape(0)) return consume_ident_like();
        return delim(c);
      case '~':
      case '|':
      case '^':
      case '$':
      case '*':
        if (at(1) == '=') {
          p_ += 2;
          switch (c) {
            case '~': return simple(TokenKind::IncludeMatch);
            case '|': return simple(TokenKind::DashMatch);
            case '^': return simple(TokenKind::PrefixMatch);
            case '$': return simple(TokenKind::SuffixMatch);
            default: return simple(TokenKind::SubstringMatch);
          }
        }
        return delim(c);
      default:
        break;
    }
    if (is_digit(c)) return consume_numeric();
    if (is_ident_start(c)) return consume_ident_like();
    return delim(c);
  }

  std::string_view s_;
  const TokenizeOptions& options_;
  std::size_t& p_;
};

}  // namespace

std::optional<NumberText> read_number(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  // One sign is removed here and applied at the end. A second sign, as in "+-5", then fails the
  // digit checks.
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // Up to nine plain digits: exact in 32 bits, and the float conversion
  // rounds as from_chars does.
  if (!digits.empty() && digits.size() <= 9 &&
      std::all_of(digits.begin(), digits.end(), [](char c) { return is_digit(c); })) {
    std::int32_t acc = 0;
    // Nine digits reach at most 999999999, below the 32-bit limit of 2147483647, so the sum cannot
    // overflow.
    for (char c : digits) acc = acc * 10 + (c - '0');
    NumberText out;
    out.is_integer = true;
    const float f = static_cast<float>(acc);
    out.value = negative ? -f : f;
    out.int_value = negative ? -acc : acc;
    return out;
  }
  // digits* [ "." digits+ ] [ ("e" | "E") [sign] digits+ ], at least one mantissa digit.
  {
    // The form is checked by hand because std::from_chars is looser: it would accept "inf", "nan"
    // and "1.", none of which is a CSS number.
    std::size_t i = 0;
    std::size_t n = digits.size();
    std::size_t mantissa = 0;
    while (i < n && is_digit(digits[i])) ++i, ++mantissa;
    if (i < n && digits[i] == '.') {
      ++i;
      std::size_t frac = 0;
      while (i < n && is_digit(digits[i])) ++i, ++frac;
      if (frac == 0) return std::nullopt;
      mantissa += frac;
    }
    if (mantissa == 0) return std::nullopt;
    if (i < n && (digits[i] == 'e' || digits[i] == 'E')) {
      ++i;
      if (i < n && (digits[i] == '+' || digits[i] == '-')) ++i;
      std::size_t exp = 0;
      while (i < n && is_digit(digits[i])) ++i, ++exp;
      if (exp == 0) return std::nullopt;
    }
    if (i != n) return std::nullopt;
  }
  bool integer = true;
  for (char c : digits) {
    // A dot or an exponent makes the number a non-integer whatever its value, so "1e3" is 1000
    // with is_integer false.
    if (!is_digit(c)) integer = false;
  }
  NumberText out;
  out.is_integer = integer;
  const char* first = digits.data();
  const char* last = digits.data() + digits.size();
  float f = 0.0f;
  auto [ptr, ec] = std::from_chars(first, last, f, std::chars_format::general);
  if (ptr != last && ec == std::errc()) return std::nullopt;
  // Out of range for float can mean too large or too small, and from_chars leaves f unchanged.
  // Reading again as a double tells them apart: 1e39 becomes FLT_MAX and 1e-50 becomes 0.
  if (ec == std::errc::result_out_of_range) {
    double d = 0.0;
    auto [ptr2, ec2] = std::from_chars(first, last, d, std::chars_format::general);
    if (ptr2 != last) return std::nullopt;
    if (ec2 == std::errc::result_out_of_range) {
      // Beyond even the double range: decide by the sign of the exponent.
      std::size_t e = digits.find_first_of("eE");
      bool tiny = e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-';
      f = tiny ? 0.0f : FLT_MAX;
    } else {
      f = to_finite_float(d);
    }
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  out.value = negative ? -f : f;
  if (integer) {
    std::int64_t acc = 0;
    for (char c : digits) {
      acc = acc * 10 + (c - '0');
      // Stops once the limit is passed, so a long run of digits cannot overflow 64 bits. The
      // allowance of one more lets -2147483648 through exactly, while 2147483648 is clamped below
      // to 2147483647.
      if (acc > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) break;
    }
    if (negative) acc = -acc;
    if (acc > std::numeric_limits<std::int32_t>::max()) acc = std::numeric_limits<std::int32_t>::max();
    if (acc < std::numeric_limits<std::int32_t>::min()) acc = std::numeric_limits<std::int32_t>::min();
    out.int_value = static_cast<std::int32_t>(acc);
  } else {
    double d = out.value;
    if (d > std::numeric_limits<std::int32_t>::max()) d = std::numeric_limits<std::int32_t>::max();
    if (d < std::numeric_limits<std::int32_t>::min()) d = std::numeric_limits<std::int32_t>::min();
    // The cast drops the fraction towards zero, so 2.7 gives 2 and -2.7 gives -2. The clamp before
    // it is needed because casting a value outside the range is undefined.
    out.int_value = static_cast<std::int32_t>(d);
  }
  return out;
}

TokenStream::TokenStream(std::string_view css, const TokenizeOptions& options)
    : options_(options) {
  // Positions from offset() count in text_, so they are positions in the preprocessed copy when
  // one is made, not in `css`. text_ then views owned_, which must stay unchanged while the stream
  // reads.
  if (detail::needs_preprocessing(css)) {
    owned_ = detail::preprocess(css);
    text_ = owned_;
  } else {
    text_ = css;
  }
}

namespace {

// Every token the fast paths of TokenStream::next leave; kept out of line so
// that those paths need no large stack frame.
[[gnu::noinline]] bool read_slow(std::string_view text, std::size_t& pos,
                                 const TokenizeOptions& options, Token& token) {
  return Tokenizer(text, pos, options).read(token);
}

// Every field but the text (which the caller writes) to its default.
void reset_fields(Token& t, TokenKind kind) {
  t.value = 0.0f;
  t.int_value = 0;
  t.kind = kind;
  t.is_integer = false;
  t.has_sign = false;
}

}  // namespace

bool TokenStream::next(Token& token) {
  // The commonest tokens (punctuation, whitespace runs, plain identifiers)
  // are written into `token` in place; all else goes through the tokenizer.
  if (pos_ < text_.size()) {
    const char c = text_[pos_];
    TokenKind kind = TokenKind::Whitespace;
    bool single = true;
    switch (c) {
      case '{': kind = TokenKind::CurlyBracketBlock; break;
      case '}': kind = TokenKind::CloseCurlyBracket; break;
      case '(': kind = TokenKind::ParenthesisBlock; break;
      case ')': kind = TokenKind::CloseParenthesis; break;
      case '[': kind = TokenKind::SquareBracketBlock; break;
      case ']': kind = TokenKind::CloseSquareBracket; break;
      case ':': kind = TokenKind::Colon; break;
      case ';': kind = TokenKind::Semicolon; break;
      case ',': kind = TokenKind::Comma; break;
      default: single = false; break;
    }
    if (single) {
      reset_fields(token, kind);
      // Clearing is needed because the caller may pass the same token again, with the text of the
      // previous one still in it.
      token.text.clear();
      ++pos_;
      return true;
    }
    if (is_whitespace(c)) {
      const std::size_t start = pos_;
      while (pos_ < text_.size() && is_whitespace(text_[pos_])) ++pos_;
      reset_fields(token, TokenKind::Whitespace);
      token.text = text_.substr(start, pos_ - start);
      return true;
    }
    // A leading hyphen is not taken here: it may begin a number, "-->" or an identifier, and the
    // tokenizer tells these apart.
    if (is_ident_start(c)) {
      const std::size_t end = ident_run_end(text_, pos_ + 1);
      // An escape after it, or "url(": the tokenizer decides.
      const bool function = end < text_.size() && text_[end] == '(';
      if ((end >= text_.size() || text_[end] != '\\') &&
          !(function && end - pos_ == 3 && ascii_iequals(text_.substr(pos_, 3), "url"))) {
        reset_fields(token, function ? TokenKind::Function : TokenKind::Ident);
        token.text = text_.substr(pos_, end - pos_);
        // The opening parenthesis is consumed with a function name but is not part of its text.
        pos_ = end + (function ? 1 : 0);
        return true;
      }
    } else if (is_digit(c)) {
      // False leaves the position and the token as they were, so the tokenizer can start on the
      // same digit.
      if (plain_integer(token)) return true;
    } else if (c == '#') {
      // A hash whose name is plain identifier characters.
      const char d = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
      // The name may start with a letter, '_', a non-ASCII byte or a digit. A hyphen needs the
      // fuller starts_ident test and goes to the tokenizer.
      if (is_ident_start(d) || is_digit(d)) {
        const std::size_t end = ident_run_end(text_, pos_ + 2);
        if (end >= text_.size() || text_[end] != '\\') {
          reset_fields(token, is_digit(d) ? TokenKind::HashUnrestricted : TokenKind::HashId);
          token.text = text_.substr(pos_ + 1, end - pos_ - 1);
          pos_ = end;
          return true;
        }
      }
    } else if (c == '.' || c == '>' || c == '!') {
      // A dot before a digit starts a number such as ".5", so it is left to the tokenizer.
      if (c != '.' || pos_ + 1 >= text_.size() || !is_digit(text_[pos_ + 1])) {
        reset_fields(token, TokenKind::Delim);
        token.delim = static_cast<unsigned char>(c);
        token.text = text_.substr(pos_, 1);
        ++pos_;
        return true;
      }
    }
  }
  return read_slow(text_, pos_, options_, token);
}

bool TokenStream::plain_integer(Token& token) {
  // Up to nine digits with no fraction, exponent, sign or escape: the value
  // is exact, as read_number gives it.
  std::size_t end = pos_;
  std::int32_t acc = 0;
  // Stops after nine digits to keep acc within 32 bits; a tenth digit shows up as `next` below and
  // sends the number to read_number.
  while (end < text_.size() && is_digit(text_[end]) && end - pos_ < 9) {
    acc = acc * 10 + (text_[end] - '0');
    ++end;
  }
  auto at = [&](std::size_t i) { return i < text_.size() ? text_[i] : '\0'; };
  const char next = at(end);
  // A dot may begin a fraction, and a backslash or hyphen may begin a unit, as in "12-x". The
  // tokenizer settles these cases.
  if (is_digit(next) || next == '.' || next == '\\' || next == '-') return false;
  // The same exponent test as in consume_numeric: "1e3" is refused here, while "1em" goes on to
  // the unit branch.
  if ((next == 'e' || next == 'E') &&
      (is_digit(at(end + 1)) || ((at(end + 1) == '+' || at(end + 1) == '-') && is_digit(at(end + 2))))) {
    return false;
  }
  if (next == '%') {
    reset_fields(token, TokenKind::Percentage);
    token.text.clear();
    token.value = to_finite_float(static_cast<double>(acc) / 100.0);
    pos_ = end + 1;
    return true;
  }
  if (is_ident_start(next)) {
    const std::size_t unit_end = ident_run_end(text_, end + 1);
    // An escape inside the unit needs decoding. This returns before any field of `token` is
    // written.
    if (unit_end < text_.size() && text_[unit_end] == '\\') return false;
    reset_fields(token, TokenKind::Dimension);
    token.text = text_.substr(end, unit_end - end);
    end = unit_end;
  } else {
    reset_fields(token, TokenKind::Number);
    token.text.clear();
  }
  token.value = static_cast<float>(acc);
  token.int_value = acc;
  token.is_integer = true;
  pos_ = end;
  return true;
}

std::vector<Token> tokenize(std::string_view css, const TokenizeOptions& options) {
  TokenStream stream(css, options);
  std::vector<Token> out;
  // One token is reused for the whole text. It can be moved into the list each time because next
  // clears or assigns its text on every successful read.
  Token t;
  while (stream.next(t)) out.push_back(std::move(t));
  return out;
}

}  // namespace qv::css
