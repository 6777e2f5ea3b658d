#include "css/detail/utf8.h"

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

std::string preprocess(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c == '\r') {
        out.push_back('\n');
        i += (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      } else if (c == '\f') {
        out.push_back('\n');
        ++i;
      } else if (c == 0) {
        append_utf8(out, 0xFFFD);
        ++i;
      } else {
        out.push_back(static_cast<char>(c));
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
