#include "font/detail/font_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "util/io_error.h"

namespace qv::font::detail {
namespace {

std::atomic<std::uint64_t> g_bytes_read{0};
std::atomic<std::uint64_t> g_reads{0};

FileIdentity identity_of(const struct stat& st) {
  FileIdentity id;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  id.size = static_cast<std::uint64_t>(st.st_size);
  id.mtime_sec = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  id.mtime_nsec = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  return id;
}

// Up to n bytes at offset, retrying short reads; what was read.
std::size_t pread_full(int fd, std::uint64_t offset, std::uint8_t* out, std::size_t n, int& err) {
  std::size_t done = 0;
  err = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd, out + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  g_bytes_read.fetch_add(done, std::memory_order_relaxed);
  g_reads.fetch_add(1, std::memory_order_relaxed);
  return done;
}

// Process-wide: the file records some registry holds, by identity. Entries
// whose record is gone are dropped as new ones come.
struct SharedFiles {
  std::mutex mutex;
  std::map<FileIdentity, std::weak_ptr<FontFile>> files;
  // The size at which the gone entries are next dropped: twice what was
  // left at the last sweep, so that registering a folder stays linear.
  std::size_t sweep_at = 64;
};

SharedFiles& shared_files() {
  static SharedFiles* files = new SharedFiles();  // never destroyed: used until exit
  return *files;
}

}  // namespace

std::optional<FontFileReader> FontFileReader::open(const std::string& path, std::uint64_t max_bytes,
                                                   std::string& why) {
  if (path.find('\0') != std::string::npos) {
    why = "path contains a NUL character";
    return std::nullopt;
  }
  // O_NONBLOCK keeps the open of a FIFO without a writer from waiting; the
  // type check then refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    why = util::os_error_message(errno);
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    why = util::os_error_message(errno);
    ::close(fd);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    why = "not a regular file (" + std::string(util::file_type_name(st.st_mode)) + ")";
    ::close(fd);
    return std::nullopt;
  }
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    why = "file is larger than the limit of " + std::to_string(max_bytes) + " bytes";
    ::close(fd);
    return std::nullopt;
  }
  return FontFileReader(fd, identity_of(st));
}

FontFileReader::FontFileReader(FontFileReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), identity_(other.identity_) {}

FontFileReader::~FontFileReader() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t FontFileReader::read_at(std::uint64_t offset, std::uint8_t* out, std::size_t n) const {
  int err = 0;
  return pread_full(fd_, offset, out, n, err);
}

std::span<const std::uint8_t> FontFile::bytes() const {
  if (!loaded_.load(std::memory_order_acquire)) {
    std::call_once(once_, [this] {
      load();
      loaded_.store(true, std::memory_order_release);
    });
  }
  return bytes_;
}

std::optional<std::string> FontFile::refusal() const {
  if (!loaded_.load(std::memory_order_acquire)) return std::nullopt;
  return refusal_;
}

void FontFile::load() const {
  const auto refuse = [&](std::string why) {
    bytes_.clear();
    bytes_.shrink_to_fit();
    refusal_ = "font file " + path_ + " " + why;
    // Once per file: renders that need its bytes then fail with this text,
    // while page images draw its text with a fallback face.
    std::fprintf(stderr, "[quirevane][fonts] %s\n", refusal_->c_str());
  };
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    refuse("cannot be read since it was registered: " + util::os_error_message(errno));
    return;
  }
  struct stat st {};
  const bool stated = ::fstat(fd, &st) == 0;
  if (!stated || !S_ISREG(st.st_mode) || identity_of(st) != identity_) {
    ::close(fd);
    refuse("changed since it was registered");
    return;
  }
  // One read into a buffer of the final size; one byte more would tell a
  // file that grew under us.
  bytes_.resize(static_cast<std::size_t>(identity_.size) + 1);
  int err = 0;
  const std::size_t got = pread_full(fd, 0, bytes_.data(), bytes_.size(), err);
  ::close(fd);
  if (err != 0) {
    refuse("cannot be read since it was registered: " + util::os_error_message(err));
    return;
  }
  if (got != identity_.size || bytes_.size() < directory_.size() ||
      std::memcmp(bytes_.data(), directory_.data(), directory_.size()) != 0) {
    refuse("changed since it was registered");
    return;
  }
  bytes_.pop_back();
}

std::shared_ptr<FontFile> shared_font_file(const FileIdentity& identity) {
  SharedFiles& s = shared_files();
  std::lock_guard lock(s.mutex);
  const auto it = s.files.find(identity);
  if (it == s.files.end()) return nullptr;
  return it->second.lock();
}

void share_font_file(const std::shared_ptr<FontFile>& file) {
  SharedFiles& s = shared_files();
  std::lock_guard lock(s.mutex);
  if (s.files.size() >= s.sweep_at) {
    for (auto it = s.files.begin(); it != s.files.end();) {
      it = it->second.expired() ? s.files.erase(it) : std::next(it);
    }
    s.sweep_at = std::max<std::size_t>(64, 2 * s.files.size());
  }
  s.files[file->identity()] = file;
}

std::uint64_t font_file_bytes_read() { return g_bytes_read.load(std::memory_order_relaxed); }

std::uint64_t font_file_reads() { return g_reads.load(std::memory_order_relaxed); }

}  // namespace qv::font::detail
