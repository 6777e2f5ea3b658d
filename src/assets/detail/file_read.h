#pragma once
// Whole-file reading limited to regular files of bounded size.

#include <cstdint>
#include <limits>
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

// A regular file opened for reading in steps, so that its first bytes can
// be judged before the rest is read. The refusals and messages of
// read_regular_file; reading past `max_bytes` fails.
class RegularFile {
 public:
  static util::Result<RegularFile, std::string> open(std::string_view path, std::uint64_t max_bytes);
  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&&) = delete;
  RegularFile(const RegularFile&) = delete;
  ~RegularFile();

  // Appends up to `n` more bytes to `bytes` (fewer at the end of the file).
  util::Status<std::string> read_more(std::vector<std::uint8_t>& bytes, std::uint64_t n);
  // Appends the rest of the file.
  util::Status<std::string> read_rest(std::vector<std::uint8_t>& bytes);
  bool at_end() const { return at_end_; }

 private:
  RegularFile(int fd, std::uint64_t max_bytes, std::uint64_t size_hint)
      : fd_(fd), max_bytes_(max_bytes), size_hint_(size_hint) {}
  int fd_ = -1;
  std::uint64_t max_bytes_ = 0;
  std::uint64_t size_hint_ = 0;  // the size when opened
  std::uint64_t read_ = 0;
  bool at_end_ = false;
};

}  // namespace qv::assets::detail
