/*
 * Strips the prefix, fragment and query from a file URI, decodes what is left, then picks one of
 * three shapes: drive path, network path or plain path.
 */
#include "assets/file_uri.h"

#include <algorithm>

#include "assets/detail/text.h"

namespace qv::assets {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must be present and valid; otherwise the '%' is kept as it stands, so "%4" and
    // "%zz" pass through unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace

std::optional<std::string> file_uri_to_path(std::string_view text) {
  constexpr std::string_view kPrefix = "file://";
  text = detail::trim_white_space(text);
  if (!text.starts_with(kPrefix)) return std::nullopt;
  std::string_view rest = text.substr(kPrefix.size());
  // Cutting comes before decoding, so an escaped "%23" or "%3f" stays in the path as '#' or '?'.
  rest = rest.substr(0, rest.find('#'));
  rest = rest.substr(0, rest.find('?'));
  if (rest.empty()) return std::nullopt;

  std::string decoded = detail::utf8_lossy(percent_decode(rest));
  std::string_view stripped = decoded;
  // For text of slashes alone the search gives npos, which min turns into the full length, leaving
  // an empty view.
  stripped.remove_prefix(std::min(stripped.find_first_not_of('/'), stripped.size()));
  // A drive letter: the second character is ':' (the first may be any
  // character, so count characters, not bytes).
  if (!stripped.empty()) {
    std::size_t first = 1;
    while (first < stripped.size() && (static_cast<unsigned char>(stripped[first]) & 0xc0) == 0x80)
      ++first;
    if (first < stripped.size() && stripped[first] == ':') return std::string(stripped);
  }
  // Tests the undecoded text, so escaped slashes do not make a network path.
  if (rest.starts_with("//")) return "\\\\" + std::string(stripped);
  return decoded;
}

}  // namespace qv::assets
