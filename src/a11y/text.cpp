/*
 * Breaks UTF-8 text into white-space tokens, words and characters, and builds an escaped form for
 * messages. The scans decode one character at a time and move on by its byte length. The word
 * functions share one lower-casing step and one test for ASCII letters and digits, so
 * append_words, word_spans and append_edge_words agree on what a word is, and token_set sorts what
 * append_words finds. White-space tokens are views into the caller's text and must not outlive it.
 * No state is kept between calls.
 */
#include "a11y/text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <charconv>

#include "util/utf8.h"

namespace qv::a11y {
namespace {

bool is_ascii_alnum(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The full lower-case mapping of one character, without context (so a
// capital sigma maps to the medial form wherever it stands; both forms lie
// outside ASCII and end a word alike).
void append_full_lower(char32_t c, std::u32string& out) {
  // ASCII is mapped directly, which spares the common case the UTF-16 conversion and the ICU call.
  if (c < 0x80) {
    out.push_back(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return;
  }
  UChar src[2];
  int32_t src_len = 0;
  U16_APPEND_UNSAFE(src, src_len, static_cast<UChar32>(c));
  UChar dst[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = u_strToLower(dst, 8, src, src_len, "", &status);
  // On failure the character is kept as it is rather than dropped. A result of exactly eight units
  // only sets a warning about the missing terminator, so it is still used.
  if (U_FAILURE(status) || n > 8) {
    out.push_back(c);
    return;
  }
  // One character can lower to several: U+0130 becomes "i" followed by the combining dot U+0307.
  // Callers therefore loop over the result instead of expecting one character.
  for (int32_t i = 0; i < n;) {
    UChar32 cp;
    U16_NEXT(dst, i, n, cp);
    out.push_back(static_cast<char32_t>(cp));
  }
}

bool is_printable(char32_t c) {
  // The plain space must be let through first, since it belongs to U_SPACE_SEPARATOR, which is
  // refused below. Other separators, such as U+00A0, do count as unprintable.
  if (c == ' ') return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

}  // namespace

std::string_view trim(std::string_view text) { return util::trim_unicode_white_space(text); }

bool is_blank(std::string_view text) { return trim(text).empty(); }

// Bytes of multi-byte characters are outside A to Z, so UTF-8 sequences and the text length stay
// unchanged.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}


std::vector<std::string_view> whitespace_tokens(std::string_view text) {
  std::vector<std::string_view> out;
  // npos means that no token is open; any other value is the byte offset where the open token
  // began.
  std::size_t start = std::string_view::npos;
  for (std::size_t pos = 0; pos < text.size();) {
    const util::Utf8Char c = util::decode_utf8(text, pos);
    if (util::is_unicode_white_space(c.code)) {
      if (start != std::string_view::npos) out.push_back(text.substr(start, pos - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = pos;
    }
    pos += c.length;
  }
  if (start != std::string_view::npos) out.push_back(text.substr(start));
  return out;
}

// A space is added only before a token that follows another, so "  a \t b " becomes "a b" with
// nothing at either end.
std::string normalize_whitespace(std::string_view text) {
  std::string out;
  for (std::string_view token : whitespace_tokens(text)) {
    if (!out.empty()) out.push_back(' ');
    out.append(token);
  }
  return out;
}

// The end of the text closes a word, so words never join across two calls that append to the same
// list.
void append_words(std::string_view text, std::vector<std::string>& out) {
  std::string word;
  std::u32string lowered;
  for (std::size_t pos = 0; pos < text.size();) {
    const util::Utf8Char c = util::decode_utf8(text, pos);
    pos += c.length;
    lowered.clear();
    append_full_lower(c.code, lowered);
    // The test runs on the lowered forms, so non-ASCII input can add ASCII letters. U+0130 adds
    // "i", and its combining dot then ends the word.
    for (char32_t l : lowered) {
      if (is_ascii_alnum(l)) {
        word.push_back(static_cast<char>(l));
      } else if (!word.empty()) {
        out.push_back(std::move(word));
        // A moved-from string has unspecified content, so it must be cleared before the next word
        // starts.
        word.clear();
      }
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
}

// Offsets are bytes of the original text, not of the lowered word: "Ab-c" gives "ab" at 0 to 2 and
// "c" at 3 to 4.
std::vector<WordSpan> word_spans(std::string_view text) {
  std::vector<WordSpan> out;
  WordSpan current{0, 0, {}};
  std::u32string lowered;
  for (std::size_t pos = 0; pos < text.size();) {
    const util::Utf8Char c = util::decode_utf8(text, pos);
    lowered.clear();
    append_full_lower(c.code, lowered);
    for (char32_t l : lowered) {
      if (is_ascii_alnum(l)) {
        if (current.word.empty()) current.begin = pos;
        current.word.push_back(static_cast<char>(l));
        current.end = pos + c.length;
      } else if (!current.word.empty()) {
        out.push_back(std::move(current));
        current = WordSpan{0, 0, {}};
      }
    }
    // The position moves only after the inner loop, because begin and end are both computed from
    // the start of the current character.
    pos += c.length;
  }
  if (!current.word.empty()) out.push_back(std::move(current));
  return out;
}

// Reads only as far in from each end as the edge word reaches: "alpha beta gamma" adds "alpha" and
// "gamma", while " beta " adds nothing. The result may hold the same word twice.
void append_edge_words(std::string_view text, std::vector<std::string>& out) {
  std::u32string lowered;
  // Leading word: lowered forms up to the first character that ends it.
  std::string first;
  bool closed = false;
  for (std::size_t pos = 0; pos < text.size() && !closed;) {
    const util::Utf8Char c = util::decode_utf8(text, pos);
    pos += c.length;
    lowered.clear();
    append_full_lower(c.code, lowered);
    for (char32_t l : lowered) {
      if (!is_ascii_alnum(l)) {
        closed = true;
        break;
      }
      first.push_back(static_cast<char>(l));
    }
  }
  if (!first.empty()) out.push_back(first);
  if (!closed) return;  // no separator: one word or none, taken above

  // Trailing word, read backwards one character at a time.
  std::string last;
  for (std::size_t end = text.size(); end > 0;) {
    std::size_t start = end - 1;
    // A UTF-8 character has at most three continuation bytes, so stepping back stops there even in
    // malformed text.
    for (int back = 0; back < 3 && start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80; ++back)
      --start;
    util::Utf8Char c = util::decode_utf8(text, start);
    if (start + c.length != end) {  // a stray continuation byte stands alone
      start = end - 1;
      c = util::decode_utf8(text, start);
    }
    end = start;
    lowered.clear();
    append_full_lower(c.code, lowered);
    // The lowered forms are walked in reverse too, so that last holds the whole word back to
    // front; it is turned round when added.
    for (auto it = lowered.rbegin(); it != lowered.rend(); ++it) {
      if (!is_ascii_alnum(*it)) {
        if (!last.empty()) out.emplace_back(last.rbegin(), last.rend());
        return;
      }
      last.push_back(static_cast<char>(*it));
    }
  }
}

std::vector<std::string> token_set(std::string_view text) {
  std::vector<std::string> words;
  append_words(text, words);
  // std::unique removes only neighbouring repeats, so the sort has to come first: "B a b" gives b,
  // a, b, then a, b.
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); ++n) pos += util::decode_utf8(text, pos).length;
  return n;
}

std::string quoted_form(std::string_view text) {
  std::string out = "\"";
  for (std::size_t pos = 0; pos < text.size();) {
    const util::Utf8Char c = util::decode_utf8(text, pos);
    pos += c.length;
    // Here continue goes on to the next character of the text, while break leaves the switch for
    // the general handling below.
    switch (c.code) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case 0:
        out += "\\0";
        continue;
      default:
        break;
    }
    const auto cp = static_cast<UChar32>(c.code);
    if (!is_printable(c.code) || u_hasBinaryProperty(cp, UCHAR_GRAPHEME_EXTEND)) {
      char hex[8];
      const auto res = std::to_chars(hex, hex + sizeof hex, static_cast<std::uint32_t>(c.code), 16);
      out += "\\u{";
      out.append(hex, res.ptr);
      out += '}';
    } else {
      util::append_utf8(out, c.code);
    }
  }
  out += '"';
  return out;
}

}  // namespace qv::a11y
