/*
 * Steps through UTF-8 text one code point at a time and spells code points as hexadecimal UTF-16,
 * leaving decoding, validity and white space rules to the util layer.
 */
#include "pdf/detail/text_util.h"

#include "util/utf8.h"

namespace qv::pdf::detail {

char32_t next_code_point(std::string_view text, std::size_t& i) {
  const util::Utf8Char c = util::decode_utf8(text, i);
  i += c.length;
  return c.code;
}

bool is_valid_utf8(std::string_view text) { return util::is_valid_utf8(text); }

bool is_unicode_whitespace(char32_t c) { return util::is_unicode_white_space(c); }

std::string_view trim_unicode_whitespace(std::string_view text) { return util::trim_unicode_white_space(text); }

void append_utf16_hex(std::string& out, char32_t c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto unit = [&](std::uint32_t u) {
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(u >> shift) & 0xF]);
  };
  // U+1F600 leaves v = 0xF600, so the units are 0xD800 + 0x3D and 0xDC00 + 0x200, written as
  // D83DDE00.
  if (c >= 0x10000) {
    const std::uint32_t v = static_cast<std::uint32_t>(c) - 0x10000;
    unit(0xD800 + (v >> 10));
    unit(0xDC00 + (v & 0x3FF));
  } else {
    unit(static_cast<std::uint32_t>(c));
  }
}

}  // namespace qv::pdf::detail
