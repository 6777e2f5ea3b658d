/*
 * Turns bytes of unknown quality into usable text. Lossy conversion steps through the input with
 * decode_at, whose reported length is at least 1 even for bad bytes, so the loop ends. Validity
 * checks and white-space trimming are handed to util.
 */
#include "assets/detail/text.h"

#include "util/utf8.h"

#include <optional>

namespace qv::assets::detail {
namespace {

struct Decoded {
  char32_t cp = 0;
  std::size_t len = 1;  // bytes consumed; for an invalid sequence, its maximal subpart
  bool valid = false;
};

bool in(unsigned char c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; }

// Needs i < s.size(), since the first byte is read without a bounds check.
Decoded decode_at(std::string_view s, std::size_t i) {
  auto at = [&](std::size_t k) -> int {
    return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : -1;
  };
  unsigned char b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t need = 0;
  // The second byte's range is narrowed below to refuse overlong forms (after E0 and F0),
  // surrogates (after ED) and values above U+10FFFF (after F4).
  unsigned lo = 0x80, hi = 0xbf;
  char32_t cp = 0;
  if (in(b0, 0xc2, 0xdf)) {
    need = 1;
    cp = b0 & 0x1f;
  } else if (in(b0, 0xe0, 0xef)) {
    need = 2;
    cp = b0 & 0x0f;
    if (b0 == 0xe0) lo = 0xa0;
    if (b0 == 0xed) hi = 0x9f;
  } else if (in(b0, 0xf0, 0xf4)) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xf0) lo = 0x90;
    if (b0 == 0xf4) hi = 0x8f;
  } else {
    return {0, 1, false};
  }
  for (std::size_t k = 1; k <= need; ++k) {
    int c = at(k);
    unsigned l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xbf;
    // k counts the bytes accepted before the bad or absent one, which is left to be decoded
    // afresh: E2 82 41 gives length 2, then 'A' by itself.
    if (c < 0 || !in(static_cast<unsigned char>(c), l, h)) return {0, k, false};
    cp = (cp << 6) | (static_cast<unsigned>(c) & 0x3f);
  }
  return {cp, need + 1, true};
}

}  // namespace

bool is_valid_utf8(std::string_view text) { return util::is_valid_utf8(text); }

bool is_valid_utf8(std::span<const std::uint8_t> bytes) {
  return is_valid_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  // Only a first guess: one bad byte grows to three.
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    Decoded d = decode_at(bytes, i);
    if (d.valid)
      out.append(bytes.substr(i, d.len));
    else
      out.append("\xef\xbf\xbd");
    i += d.len;
  }
  return out;
}

std::string_view trim_white_space_front(std::string_view text) {
  return util::trim_unicode_white_space_front(text);
}

std::string_view trim_white_space(std::string_view text) { return util::trim_unicode_white_space(text); }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace qv::assets::detail
