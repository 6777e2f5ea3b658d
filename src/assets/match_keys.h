#pragma once
// Keys by which an image source is compared with the names and origins of
// registered assets.

#include <string>
#include <string_view>
#include <vector>

namespace qv::assets {

// Trimmed, "\" replaced by "/", ASCII letters lower-cased.
std::string normalize_match_key(std::string_view text);

// The normalized source, plus the normalized path and file name of a file URI
// or the normalized file name of anything else; sorted, without duplicates.
// An empty (or all white-space) text has no keys.
std::vector<std::string> source_match_keys(std::string_view text);

}  // namespace qv::assets
