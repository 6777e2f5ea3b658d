#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "diag/detail/log_state.h"
#include "util/interrupt.h"

namespace qv::diag::detail {

util::Result<std::unique_ptr<FileWriter>, util::IoError> FileWriter::create(
    const std::filesystem::path& path) {
  // A FIFO as the log waits for its reader in steps a signal can end.
  const int fd = util::open_for_writing(path.c_str(), O_CREAT | O_TRUNC, 0666);
  if (fd < 0) {
    return util::unexpected(util::os_io_error(errno));
  }
  return std::unique_ptr<FileWriter>(new FileWriter(fd));
}

FileWriter::~FileWriter() { ::close(fd_); }

bool FileWriter::write_all(const char* data, std::size_t size) noexcept {
  while (size > 0) {
    ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool FileWriter::flush() noexcept {
  std::size_t done = 0;
  bool ok = true;
  while (done < used_) {
    ssize_t n = ::write(fd_, buffer_.data() + done, used_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Keep what the file refused at the front; the next flush tries it again.
  if (done > 0 && done < used_) std::memmove(buffer_.data(), buffer_.data() + done, used_ - done);
  used_ -= done;
  return ok;
}

void FileWriter::write_line(std::string_view text) noexcept {
  const std::size_t need = text.size() + 1;
  if (used_ + need > kCapacity) {
    if (!flush()) {
      if (used_ + need > kCapacity) return;
    }
  }
  if (need >= kCapacity) {
    // used_ is 0 here: the flush above emptied the buffer.
    if (write_all(text.data(), text.size())) write_all("\n", 1);
    return;
  }
  std::memcpy(buffer_.data() + used_, text.data(), text.size());
  buffer_[used_ + text.size()] = '\n';
  used_ += need;
}

}  // namespace qv::diag::detail
