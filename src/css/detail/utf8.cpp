#include "css/detail/utf8.h"

#include <cstdint>
#include <cstring>

#include "util/utf8.h"

namespace qv::css::detail {

void append_utf8(std::string& out, char32_t cp) { util::append_utf8(out, cp); }

std::size_t utf8_length(char lead) {
  unsigned char u = static_cast<unsigned char>(lead);
  if (u < 0xC0) return 1;
  if (u < 0xE0) return 2;
  if (u < 0xF0) return 3;
  return 4;
}

char32_t decode_utf8(std::string_view text, std::size_t& pos) {
  unsigned char u = static_cast<unsigned char>(text[pos]);
  std::size_t len = utf8_length(text[pos]);
  if (pos + len > text.size()) len = 1;
  char32_t cp = len == 1 ? u : len == 2 ? (u & 0x1F) : len == 3 ? (u & 0x0F) : (u & 0x07);
  for (std::size_t i = 1; i < len; ++i) {
    cp = (cp << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  }
  pos += len;
  return cp;
}

namespace {

bool is_plain_ascii(unsigned char c) { return c < 0x80 && c != '\r' && c != '\f' && c != 0; }

// Whether one of the eight bytes of `w` equals `b` (exact: no false answers).
bool has_byte(std::uint64_t w, unsigned char b) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  const std::uint64_t y = w ^ (kOnes * b);
  return ((y - kOnes) & ~y & kHighs) != 0;
}

// Whether 32 bytes are all plain ASCII; written without early exits so that
// the compiler can test them as one vector.
bool plain_block(const char* p) {
  unsigned char bad = 0;
  for (int k = 0; k < 32; ++k) {
    const auto c = static_cast<unsigned char>(p[k]);
    bad |= static_cast<unsigned char>((c & 0x80) | (c == '\r') | (c == '\f') | (c == 0));
  }
  return bad == 0;
}

}  // namespace

bool needs_preprocessing(std::string_view text) {
  std::size_t i = 0;
  // Up to where the bytes are read one at a time after a block that was not
  // all plain ASCII (so that no byte is tested as part of many blocks).
  std::size_t slow_until = 0;
  while (i < text.size()) {
    if (i >= slow_until && i + 32 <= text.size()) {
      if (plain_block(text.data() + i)) {
        i += 32;
        continue;
      }
      slow_until = i + 32;
    }
    if (i + 8 <= text.size()) {
      // Eight plain ASCII bytes at a time.
      std::uint64_t w = 0;
      std::memcpy(&w, text.data() + i, 8);
      if ((w & 0x8080808080808080ull) == 0 && !has_byte(w, '\r') && !has_byte(w, '\f') &&
          !has_byte(w, 0)) {
        i += 8;
        continue;
      }
    }
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (is_plain_ascii(c)) {
      ++i;
      continue;
    }
    if (c < 0x80) return true;
    const util::Utf8Char d = util::decode_utf8(text, i);
    if (d.code == 0xFFFD && d.length == 1) return true;
    i += d.length;
  }
  return false;
}

std::string preprocess(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (is_plain_ascii(c)) {
      const std::size_t start = i;
      while (i < text.size() && is_plain_ascii(static_cast<unsigned char>(text[i]))) ++i;
      out.append(text, start, i - start);
      continue;
    }
    if (c < 0x80) {
      if (c == '\r') {
        out.push_back('\n');
        i += (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      } else if (c == '\f') {
        out.push_back('\n');
        ++i;
      } else {
        append_utf8(out, 0xFFFD);
        ++i;
      }
      continue;
    }
    const util::Utf8Char d = util::decode_utf8(text, i);
    const std::size_t len = d.code == 0xFFFD && d.length == 1 ? 0 : d.length;
    if (len == 0) {
      append_utf8(out, 0xFFFD);
      ++i;
    } else {
      out.append(text, i, len);
      i += len;
    }
  }
  return out;
}

}  // namespace qv::css::detail
