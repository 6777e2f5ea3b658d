#pragma once
// "file://" URIs turned into file-system paths.

#include <optional>
#include <string>
#include <string_view>

namespace qv::assets {

// The path of a file URI, or nullopt when the trimmed text does not begin
// with "file://" or nothing remains once the fragment and query are cut.
// Percent escapes are decoded and the result read as UTF-8 (invalid
// sequences become U+FFFD). "file:///C:/x" gives "C:/x"; "file:////host/x"
// gives "\\host/x"; "file:///tmp/x" gives "/tmp/x".
std::optional<std::string> file_uri_to_path(std::string_view text);

}  // namespace qv::assets
