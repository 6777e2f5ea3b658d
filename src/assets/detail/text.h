#pragma once
// Small text helpers for source strings: UTF-8 checks, lossy conversion,
// Unicode white-space trimming and ASCII case folding.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv::assets::detail {

bool is_valid_utf8(std::string_view text);
bool is_valid_utf8(std::span<const std::uint8_t> bytes);

// Each maximal ill-formed subsequence becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Trims characters with the Unicode White_Space property from both ends.
std::string_view trim_white_space(std::string_view text);
// Only the front.
std::string_view trim_white_space_front(std::string_view text);

std::string ascii_lower(std::string_view text);

}  // namespace qv::assets::detail
