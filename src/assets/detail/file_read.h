#pragma once
// Whole-file reading limited to regular files of bounded size.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace qv::assets::detail {

// The file's bytes, or a message: the operating system's text for a failed
// open or read, or our own for a file that is not regular, is larger than
// `max_bytes`, or a path holding a NUL character (which the system would
// silently cut short).
util::Result<std::vector<std::uint8_t>, std::string> read_regular_file(std::string_view path,
                                                                       std::uint64_t max_bytes);

}  // namespace qv::assets::detail
