#pragma once
// Internal to src/pdfread: small text helpers.

#include <string>
#include <string_view>

#include "util/utf8.h"

namespace qv::pdfread::detail {

// Unicode White_Space.
inline bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes bytes as UTF-8, invalid sequences replaced by U+FFFD.
inline std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto c = util::decode_utf8(s, i);
    if (c.code == 0xFFFD && !(s.size() - i >= 3 && s.substr(i, 3) == "\xEF\xBF\xBD")) {
      util::append_utf8(out, 0xFFFD);
    } else {
      out.append(s.substr(i, c.length));
    }
    i += c.length;
  }
  return out;
}

inline bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = util::decode_utf8(s, i);
    if (c.code == 0xFFFD && !(s.size() - i >= 3 && s.substr(i, 3) == "\xEF\xBF\xBD")) return false;
    i += c.length;
  }
  return true;
}

// Trims Unicode white space at both ends of valid UTF-8 text.
inline std::string_view trim_white(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size()) {
    const auto c = util::decode_utf8(s, b);
    if (!is_white_space(c.code)) break;
    b += c.length;
  }
  std::size_t e = s.size();
  while (e > b) {
    std::size_t start = e - 1;
    while (start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    const auto c = util::decode_utf8(s, start);
    if (start + c.length != e || !is_white_space(c.code)) break;
    e = start;
  }
  return s.substr(b, e - b);
}

inline std::string utf8_of(char32_t c) {
  std::string s;
  util::append_utf8(s, c);
  return s;
}

}  // namespace qv::pdfread::detail
