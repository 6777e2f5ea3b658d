/*
 * Builds the spellings under which a source can be found, so that a bare name, a path and a file
 * URI may share a key.
 */
#include "assets/match_keys.h"

#include <algorithm>
#include <optional>

#include "assets/detail/text.h"
#include "assets/file_uri.h"

namespace qv::assets {
namespace {

// The text after the last "/" or "\", when there is any.
std::optional<std::string_view> file_name(std::string_view path) {
  std::size_t cut = path.find_last_of("/\\");
  std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  // A path ending in a separator has no file name: "a/b/" gives none.
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace

std::string normalize_match_key(std::string_view text) {
  std::string key = detail::ascii_lower(detail::trim_white_space(text));
  std::replace(key.begin(), key.end(), '\\', '/');
  return key;
}

std::vector<std::string> source_match_keys(std::string_view text) {
  text = detail::trim_white_space(text);
  std::vector<std::string> keys;
  if (text.empty()) return keys;
  keys.push_back(normalize_match_key(text));
  if (auto path = file_uri_to_path(text)) {
    keys.push_back(normalize_match_key(*path));
    if (auto name = file_name(*path)) keys.push_back(normalize_match_key(*name));
  } else if (auto name = file_name(text)) {
    keys.push_back(normalize_match_key(*name));
  }
  // unique drops only neighbouring equals, hence the sort first; "a.png" is pushed twice and kept
  // once.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

}  // namespace qv::assets
