#pragma once
// Read-only memory maps of font files.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace qv::font::detail {

// A file mapped read-only, its bytes valid while `owner` lives.
struct MappedFile {
  std::shared_ptr<const void> owner;
  std::span<const std::uint8_t> bytes;
};

// The whole of a regular, non-empty file of at most `max_bytes`, mapped;
// nothing in every other case (the caller then reads the file the ordinary
// way, which reports why it cannot). A FIFO is never waited on.
std::optional<MappedFile> map_regular_file(std::string_view path, std::uint64_t max_bytes);

}  // namespace qv::font::detail
