#pragma once
// A line-based reader of ToUnicode CMaps: only bfchar and bfrange sections
// are understood; everything else contributes nothing. Never fails.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv::pdfread {

using ToUnicodeMap = std::unordered_map<std::uint16_t, std::string>;

ToUnicodeMap parse_to_unicode_cmap(std::span<const std::uint8_t> bytes);
// The hexadecimal strings of one line, as bytes.
std::vector<std::string> parse_hex_tokens(std::string_view line);
// UTF-16BE (even length, unpaired surrogates as U+FFFD) or, for an odd
// length, UTF-8 with replacement.
std::string decode_utf16be_text(std::string_view bytes);

}  // namespace qv::pdfread
