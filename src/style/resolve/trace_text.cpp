/*
 * Writes text in two quoting styles: JSON strings, whose escaping is left to diag::json_escape,
 * and debug strings, which turn invisible or malformed input into ASCII escapes. The debug path
 * walks the bytes, checks a non-ASCII sequence with utf8_sequence_length, decodes it and asks ICU
 * whether the character may appear as it is. The debug form of the list-style symbols is built on
 * that path. No state is kept between calls.
 */
#include "style/resolve/trace_text.h"

#include <unicode/uchar.h>

#include <charconv>
#include <cstdint>

#include "diag/diag_log.h"
#include "style/record/values.h"

namespace qv::style {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Has to flag at least the bytes that json_escape would change, since unflagged text is copied as
// it is.
bool needs_json_escape(std::string_view text) {
  for (char ch : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would be taken for control
    // characters below.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == '"' || c == '\\') return true;
  }
  return false;
}

bool needs_debug_escape(UChar32 c) {
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_SURROGATE:
      return true;
    case U_SPACE_SEPARATOR:
      return c != U' ';
    default:
      break;
  }
  return u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) != 0;
}

void append_hex_code(std::string& out, std::uint32_t cp) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, cp, 16);
  out.append(buf, r.ptr);
}

// The length of the well-formed UTF-8 sequence starting at `i` (shortest
// form, no surrogates, at most U+10FFFF), or 0.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  const auto at = [&s](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t c0 = at(i);
  std::size_t len;
  std::uint32_t cp;
  std::uint32_t min;
  if (c0 < 0x80) return 1;
  // 0xc0 and 0xc1 could only start overlong forms, and bytes above 0xf4 only values past U+10FFFF,
  // so none of them is accepted as a lead byte.
  if (c0 >= 0xc2 && c0 <= 0xdf) {
    len = 2, cp = c0 & 0x1fu, min = 0x80;
  } else if ((c0 & 0xf0) == 0xe0) {
    len = 3, cp = c0 & 0x0fu, min = 0x800;
  } else if (c0 >= 0xf0 && c0 <= 0xf4) {
    len = 4, cp = c0 & 0x07u, min = 0x10000;
  } else {
    return 0;
  }
  // The index must be below s.size(), which also keeps this subtraction from wrapping.
  if (len > s.size() - i) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((at(i + k) & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (at(i + k) & 0x3fu);
  }
  // The minimum rejects overlong forms: e0 80 80 decodes to 0, below 0x800. The other tests reject
  // ed a0 80 (U+D800) and f4 90 80 80 (0x110000).
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  return len;
}

// The code point of a sequence that utf8_sequence_length accepted.
UChar32 decode_utf8(std::string_view seq) {
  // Indexed by sequence length, with slot 0 as filler. For c3 a9 the lead byte gives 3, and 3 << 6
  // | 0x29 is U+00E9.
  static constexpr std::uint8_t kLeadMask[] = {0, 0x7f, 0x1f, 0x0f, 0x07};
  std::uint32_t cp = static_cast<std::uint8_t>(seq[0]) & kLeadMask[seq.size()];
  for (std::size_t k = 1; k < seq.size(); ++k) cp = (cp << 6) | (static_cast<std::uint8_t>(seq[k]) & 0x3fu);
  return static_cast<UChar32>(cp);
}

template <class Int>
void append_integer(std::string& out, Int value) {
  // A 64-bit integer takes at most 20 characters with its sign.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  // Most texts hold nothing to escape; skip the escaper's copy for them.
  if (needs_json_escape(text)) {
    out += diag::json_escape(text);
  } else {
    out += text;
  }
  out += '"';
}

void append_json_quote(std::string& out, std::optional<std::string_view> text) {
  // Absent and empty stay distinct: null against a bare pair of quotes.
  if (!text) {
    out += "null";
    return;
  }
  append_json_string(out, *text);
}

std::string json_quote(std::optional<std::string_view> text) {
  std::string out;
  append_json_quote(out, text);
  return out;
}

std::string element_path_step(const MatchElement& element) {
  std::string out(element.tag);
  if (element.id) {
    out += '#';
    out += *element.id;
  }
  for (const std::string& cls : element.classes) {
    out += '.';
    out += cls;
  }
  if (element.sibling_count != 0) {
    out += ":nth-child(";
    append_integer(out, element.position);
    out += ')';
  }
  return out;
}

void append_debug_string(std::string& out, std::string_view text) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    // Each continue resumes the while loop and so skips the UTF-8 path. Escaping the backslash
    // itself keeps a literal backslash followed by n distinct from a newline.
    switch (b) {
      case '"': out += "\\\""; ++i; continue;
      case '\\': out += "\\\\"; ++i; continue;
      case '\t': out += "\\t"; ++i; continue;
      case '\r': out += "\\r"; ++i; continue;
      case '\n': out += "\\n"; ++i; continue;
      case '\0': out += "\\0"; ++i; continue;
      default: break;
    }
    if (b >= 0x20 && b < 0x7f) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    const std::size_t len = utf8_sequence_length(text, i);
    if (len == 0) {
      // A byte that starts no well-formed sequence prints on its own, so
      // distinct inputs keep distinct texts.
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xf];
      // Steps over one byte only, so a valid character right after a broken lead is still read: e2
      // 28 prints \xe2 and then an opening bracket.
      ++i;
      continue;
    }
    const UChar32 c = decode_utf8(text.substr(i, len));
    if (needs_debug_escape(c)) {
      out += "\\u{";
      append_hex_code(out, static_cast<std::uint32_t>(c));
      out += '}';
    } else {
      out.append(text.substr(i, len));
    }
    i += len;
  }
  out += '"';
}

// Symbols and suffix are quoted and escaped, so a comma or quote inside them cannot be mistaken
// for the punctuation of the list.
void AnonymousListStyleSymbols::fmt_debug(std::string& sink) const {
  sink += "AnonymousListStyleSymbols { system: ";
  sink += printed_name(system);
  sink += ", symbols: [";
  for (std::size_t k = 0; k < symbols.size(); ++k) {
    if (k != 0) sink += ", ";
    append_debug_string(sink, symbols[k]);
  }
  sink += "], suffix: ";
  append_debug_string(sink, suffix);
  sink += ", fixed_start: ";
  append_integer(sink, fixed_start);
  sink += " }";
}

}  // namespace qv::style
