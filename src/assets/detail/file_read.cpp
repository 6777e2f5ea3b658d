#include "assets/detail/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <algorithm>
#include <system_error>
#include <utility>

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
  void release() { fd_ = -1; }

 private:
  int fd_;
};

std::string os_error(int err) { return util::os_error_message(err); }

std::string too_large(std::uint64_t max_bytes) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, max_bytes);
  return "file is larger than the limit of " + std::string(buf, r.ptr) + " bytes";
}

}  // namespace

util::Result<RegularFile, std::string> RegularFile::open(std::string_view path, std::uint64_t max_bytes) {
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
    return util::unexpected("not a regular file (" + std::string(util::file_type_name(st.st_mode)) + ")");
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > max_bytes)
    return util::unexpected(too_large(max_bytes));
  RegularFile file(fd.get(), max_bytes, static_cast<std::uint64_t>(st.st_size));
  fd.release();
  return file;
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      max_bytes_(other.max_bytes_),
      size_hint_(other.size_hint_),
      read_(other.read_),
      at_end_(other.at_end_) {}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

util::Status<std::string> RegularFile::read_more(std::vector<std::uint8_t>& bytes, std::uint64_t n) {
  if (at_end_ || n == 0) return util::Ok{};
  // Straight into the caller's buffer, grown once to what the size says is
  // left (one byte more, to see the end in the same call). The size may
  // change while we read, and some files report 0: past that the buffer
  // grows as it must, never past the limit.
  const std::uint64_t expected = size_hint_ > read_ ? size_hint_ - read_ : 0;
  const std::uint64_t room = std::min<std::uint64_t>(n, std::min<std::uint64_t>(expected, max_bytes_ - read_) + 1);
  std::size_t filled = bytes.size();
  bytes.resize(filled + static_cast<std::size_t>(room));
  while (n > 0) {
    if (filled == bytes.size()) {
      // More than the size said: grow by steps of 64 KiB.
      const std::uint64_t step = std::min<std::uint64_t>(n, std::uint64_t{1} << 16);
      bytes.resize(filled + static_cast<std::size_t>(step));
    }
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n, bytes.size() - filled));
    const ssize_t got = ::read(fd_, bytes.data() + filled, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      bytes.resize(filled);
      return util::unexpected(os_error(errno));
    }
    if (got == 0) {
      at_end_ = true;
      break;
    }
    if (read_ + static_cast<std::uint64_t>(got) > max_bytes_) {
      bytes.resize(filled);
      return util::unexpected(too_large(max_bytes_));
    }
    read_ += static_cast<std::uint64_t>(got);
    n -= static_cast<std::uint64_t>(got);
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return util::Ok{};
}

util::Status<std::string> RegularFile::read_rest(std::vector<std::uint8_t>& bytes) {
  return read_more(bytes, std::numeric_limits<std::uint64_t>::max());
}

util::Result<std::vector<std::uint8_t>, std::string> read_regular_file(std::string_view path,
                                                                       std::uint64_t max_bytes) {
  auto file = RegularFile::open(path, max_bytes);
  if (!file) return util::unexpected(std::move(file).error());
  std::vector<std::uint8_t> bytes;
  if (auto read = file->read_rest(bytes); !read) return util::unexpected(std::move(read).error());
  return bytes;
}

}  // namespace qv::assets::detail
