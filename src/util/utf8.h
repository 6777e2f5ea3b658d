#pragma once
// UTF-8 decoding and encoding shared by every text consumer. A byte that does
// not start a valid sequence (overlong forms, surrogates and code points
// beyond U+10FFFF included) decodes as U+FFFD covering that one byte, so every
// byte of the input belongs to exactly one character and runs cut from a text
// give it back whole.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::util {


struct Utf8Char {
  char32_t code = 0;
  std::size_t length = 0;  // bytes taken from the input, at least 1
};

inline Utf8Char decode_utf8(std::string_view s, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len;
  char32_t cp;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {0xFFFD, 1};
  }
  if (s.size() - pos < len) return {0xFFFD, 1};
  for (std::size_t i = 1; i < len; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1};
  return {cp, len};
}

inline void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The bytes as text, each invalid sequence replaced by U+FFFD.
inline std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) {
    const Utf8Char c = decode_utf8(s, pos);
    if (c.code == 0xFFFD && c.length == 1) {
      append_utf8(out, 0xFFFD);
    } else {
      out.append(s.substr(pos, c.length));
    }
    pos += c.length;
  }
  return out;
}

inline bool is_valid_utf8(std::string_view s) {
  for (std::size_t pos = 0; pos < s.size();) {
    const Utf8Char c = decode_utf8(s, pos);
    if (c.code == 0xFFFD && c.length == 1) return false;
    pos += c.length;
  }
  return true;
}

// Characters with the Unicode White_Space property.
inline bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// The text without leading Unicode white space.
inline std::string_view trim_unicode_white_space_front(std::string_view s) {
  while (!s.empty()) {
    const Utf8Char c = decode_utf8(s, 0);
    if (!is_unicode_white_space(c.code)) break;
    s.remove_prefix(c.length);
  }
  return s;
}

// The text without leading and trailing Unicode white space; an invalid byte
// is never white space.
inline std::string_view trim_unicode_white_space(std::string_view s) {
  s = trim_unicode_white_space_front(s);
  while (!s.empty()) {
    // The last character starts at most three continuation bytes back.
    std::size_t start = s.size() - 1;
    for (int back = 0; back < 3 && start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80; ++back)
      --start;
    const Utf8Char c = decode_utf8(s, start);
    if (start + c.length != s.size() || !is_unicode_white_space(c.code)) break;
    s.remove_suffix(c.length);
  }
  return s;
}

}  // namespace qv::util
