#pragma once
// Base64 of RFC 4648: the standard alphabet with canonical padding, and the
// URL-safe alphabet without padding.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::util {

// Standard alphabet, '=' padding to a multiple of four characters.
std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string base64_encode(std::string_view bytes);

// Strict decoding: only the standard alphabet, padding exactly as the encoder
// writes it, no white space, and unused trailing bits zero. Anything else
// gives nullopt.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// URL-safe alphabet ('-' and '_'), never padded.
std::string base64url_encode(std::span<const std::uint8_t> bytes);
std::string base64url_encode(std::string_view bytes);

// Strict: URL-safe alphabet only, no padding, canonical trailing bits.
std::optional<std::vector<std::uint8_t>> base64url_decode(std::string_view text);

}  // namespace qv::util
