/*
 * Converts bytes to Base64 text and back for two alphabets. The public functions choose an
 * alphabet and padding, or a reverse table, and hand the work to one shared encoder and one shared
 * symbol decoder. The padded decoder strips its '=' characters first, because the symbol decoder
 * accepts alphabet characters alone. The tables are compile-time constants, so calls share no
 * mutable state.
 */
#include "util/base64.h"

#include <array>

namespace qv::util {
namespace {

constexpr std::string_view kStandard =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafe =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::array<std::int8_t, 256> reverse_table(std::string_view alphabet) {
  std::array<std::int8_t, 256> table{};
  // -1 marks a byte outside the alphabet; 0 could not, being the value of 'A'.
  for (auto& v : table) v = -1;
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}

constexpr auto kStandardReverse = reverse_table(kStandard);
constexpr auto kUrlSafeReverse = reverse_table(kUrlSafe);

std::string encode(const std::uint8_t* data, std::size_t size, std::string_view alphabet,
                   bool pad) {
  std::string out;
  // Rounds up to whole groups: 4 bytes reserve (4 + 2) / 3 * 4 = 8 characters. Without padding
  // this is an upper bound.
  out.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    out.push_back(alphabet[(v >> 6) & 63]);
    out.push_back(alphabet[v & 63]);
  }
  std::size_t rest = size - i;
  if (rest == 1) {
    // Eight bits fill two symbols, the second ending in four zero bits that the decoder checks
    // for: the byte 0x4D gives "TQ", then "==" when padded.
    std::uint32_t v = std::uint32_t{data[i]} << 16;
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    if (pad) out.append("==");
  } else if (rest == 2) {
    std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8);
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    out.push_back(alphabet[(v >> 6) & 63]);
    if (pad) out.push_back('=');
  }
  return out;
}

// Decodes unpadded symbols; `text` holds no padding characters.
std::optional<std::vector<std::uint8_t>> decode_symbols(std::string_view text,
                                                        const std::array<std::int8_t, 256>& rev) {
  // A lone last symbol carries six bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    std::int8_t v = rev[static_cast<unsigned char>(c)];
    if (v < 0) return std::nullopt;
    // At most 12 bits are pending here; older ones, already written out, shift off the top
    // harmlessly.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
    }
  }
  // Canonical form: the bits left over after the last whole byte are zero.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  return encode(bytes.data(), bytes.size(), kStandard, true);
}

std::string base64_encode(std::string_view bytes) {
  return encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), kStandard, true);
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t pad = 0;
  if (!text.empty() && text.back() == '=') pad = 1;
  // "TQ==" leaves "TQ" to decode. A third '=' would stay in the text and be refused by the table.
  if (text.size() >= 2 && text[text.size() - 2] == '=') {
    if (pad == 0) return std::nullopt;  // "=x" is never canonical
    pad = 2;
  }
  return decode_symbols(text.substr(0, text.size() - pad), kStandardReverse);
}

std::string base64url_encode(std::span<const std::uint8_t> bytes) {
  return encode(bytes.data(), bytes.size(), kUrlSafe, false);
}

std::string base64url_encode(std::string_view bytes) {
  return encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), kUrlSafe, false);
}

std::optional<std::vector<std::uint8_t>> base64url_decode(std::string_view text) {
  // '=' is not in this table, so padded input gives nullopt.
  return decode_symbols(text, kUrlSafeReverse);
}

}  // namespace qv::util
