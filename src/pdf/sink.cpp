/*
 * Moves PDF bytes into a memory buffer or an open stdio file. The write_all loop hides partial
 * writes: it offers the remaining bytes again until none are left, and a sink that takes nothing
 * ends the loop with an error.
 */
#include "pdf/sink.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace qv::pdf {

util::Status<util::IoError> write_all(ByteSink& sink, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    auto taken = sink.write(bytes);
    if (!taken) return util::unexpected(std::move(taken).error());
    if (*taken == 0) {
      return util::unexpected(util::IoError{util::IoErrorKind::Other, "failed to write whole buffer"});
    }
    // The min keeps subspan in range should a sink claim more than it was offered.
    bytes = bytes.subspan(std::min(*taken, bytes.size()));
  }
  return util::Ok{};
}

util::Status<util::IoError> write_all(ByteSink& sink, std::string_view bytes) {
  return write_all(sink, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                       bytes.size()));
}

util::Result<std::size_t, util::IoError> MemorySink::write(std::span<const std::uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return bytes.size();
}

void MemorySink::expect(std::size_t more) {
  // Capacity is at least the size, so this difference cannot wrap, whereas comparing size + more
  // could.
  if (more > bytes_.capacity() - bytes_.size()) bytes_.reserve(bytes_.size() + more);
}

util::Result<std::size_t, util::IoError> FileSink::write(std::span<const std::uint8_t> bytes) {
  if (file_ == nullptr) return util::unexpected(util::IoError{util::IoErrorKind::Other, "no file to write to"});
  for (;;) {
    // Cleared so that a value left by an earlier call is not taken for the cause of this failure.
    errno = 0;
    const std::size_t n = std::fwrite(bytes.data(), 1, bytes.size(), file_);
    if (n > 0 || bytes.empty()) return n;
    if (errno == EINTR) {
      std::clearerr(file_);
      continue;
    }
    if (std::ferror(file_) != 0) {
      // Saved before clearerr, which may change errno.
      const int err = errno;
      std::clearerr(file_);
      if (err != 0) return util::unexpected(util::os_io_error(err));
      return util::unexpected(util::IoError{util::IoErrorKind::Other, "write error"});
    }
    return std::size_t{0};
  }
}

}  // namespace qv::pdf
