#include "assets/detail/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <system_error>

#include "util/io_error.h"

namespace qv::assets::detail {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string os_error(int err) { return util::os_error_message(err); }

const char* file_type_name(mode_t mode) {
  if (S_ISDIR(mode)) return "directory";
  if (S_ISCHR(mode)) return "character device";
  if (S_ISBLK(mode)) return "block device";
  if (S_ISFIFO(mode)) return "FIFO";
  if (S_ISSOCK(mode)) return "socket";
  return "special file";
}

std::string too_large(std::uint64_t max_bytes) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, max_bytes);
  return "file is larger than the limit of " + std::string(buf, r.ptr) + " bytes";
}

}  // namespace

util::Result<std::vector<std::uint8_t>, std::string> read_regular_file(std::string_view path,
                                                                       std::uint64_t max_bytes) {
  if (path.find('\0') != std::string_view::npos)
    return util::unexpected(std::string("path contains a NUL character"));
  std::string c_path(path);
  // O_NONBLOCK keeps the open of a FIFO without a writer from waiting; the
  // type check below then refuses it. It does not affect regular files.
  Fd fd(::open(c_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return util::unexpected(os_error(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return util::unexpected(os_error(errno));
  if (!S_ISREG(st.st_mode))
    return util::unexpected("not a regular file (" + std::string(file_type_name(st.st_mode)) + ")");
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > max_bytes)
    return util::unexpected(too_large(max_bytes));

  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  // The size may change while we read, and some files report 0: read to the
  // end, but never past the limit.
  std::uint8_t chunk[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return util::unexpected(os_error(errno));
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<std::uint64_t>(n) > max_bytes)
      return util::unexpected(too_large(max_bytes));
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return bytes;
}

}  // namespace qv::assets::detail
