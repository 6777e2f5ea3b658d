#include "output/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/interrupt.h"

namespace qv::output {
namespace {

namespace fs = std::filesystem;

// Attempts at a free temporary name before giving up; names are only taken
// by concurrent calls or leftovers of a crashed process.
constexpr unsigned kMaxNameAttempts = 10000;
constexpr std::size_t kMaxBaseBytes = 200;
constexpr std::size_t kWriteBufferBytes = 8192;
// As the system's own limit on links followed in one lookup.
constexpr int kMaxLinkHops = 40;

EngineError errno_error(int err) { return EngineError::io(util::os_io_error(err)); }

// The system would cut such a path at the NUL and write another file.
bool holds_nul(const fs::path& path) { return path.native().find('\0') != std::string::npos; }
EngineError nul_error() {
  return EngineError::io(util::IoError{util::IoErrorKind::InvalidInput, "path contains a NUL byte"});
}

EngineError not_replaceable(const fs::path& target) {
  return EngineError::io(util::IoError{util::IoErrorKind::InvalidInput,
                                       "output path exists and is not a regular file, a character device or a FIFO: " +
                                           target.string()});
}

// The path a write would land on: symbolic links followed one by one, as
// the system follows them when it opens a path for writing (a link to a
// missing file names the file that would be created). Only the last
// component is followed; the directories on the way stay as written.
fs::path follow_links(const fs::path& requested) {
  fs::path target = requested;
  for (int hops = 0; hops < kMaxLinkHops; ++hops) {
    struct stat link {};
    if (::lstat(target.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) break;
    std::error_code ec;
    const fs::path next = fs::read_symlink(target, ec);
    if (ec || next.empty()) break;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return target;
}

fs::path temp_name_for(const fs::path& target, unsigned attempt) {
  // Long names are cut so that the temporary name stays within the file
  // system's name limit.
  std::string base = target.filename().string();
  if (base.size() > kMaxBaseBytes) base.resize(kMaxBaseBytes);
  std::string name = ".";
  name += base;
  name += '.';
  name += std::to_string(static_cast<long long>(::getpid()));
  name += '-';
  name += std::to_string(attempt);
  name += ".tmp";
  return target.parent_path() / name;
}

}  // namespace

util::Result<AtomicFile, EngineError> AtomicFile::create(const fs::path& requested) {
  if (holds_nul(requested)) return util::unexpected(nul_error());
  if (requested.filename().empty()) return util::unexpected(errno_error(EISDIR));
  const fs::path target = follow_links(requested);
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    // Opening a directory for writing fails at once; so does this.
    if (S_ISDIR(existing.st_mode)) return util::unexpected(errno_error(EISDIR));
    if (!S_ISCHR(existing.st_mode) && !S_ISFIFO(existing.st_mode)) return util::unexpected(not_replaceable(target));
    // A device or a pipe cannot be renamed over without destroying it: the
    // output goes to it as it is produced.
    // A FIFO nobody reads yet is waited for, as a shell redirection waits,
    // but in steps that a signal (Ctrl-C) can end.
    const int fd = util::open_for_writing(target.c_str(), O_NOCTTY, 0);
    if (fd < 0) return util::unexpected(errno_error(errno));
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !(S_ISCHR(opened.st_mode) || S_ISFIFO(opened.st_mode))) {
      ::close(fd);
      return util::unexpected(not_replaceable(target));
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
      const int err = errno;
      ::close(fd);
      return util::unexpected(errno_error(err));
    }
    std::setvbuf(file, nullptr, _IOFBF, kWriteBufferBytes);
    return AtomicFile(file, fs::path(), target, true);
  }
  for (unsigned attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    fs::path temp = temp_name_for(target, attempt);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      const int err = errno;
      if (err == EEXIST) continue;
      if (err == EINTR) {
        --attempt;
        continue;
      }
      return util::unexpected(errno_error(err));
    }
    // A replaced file keeps its permission bits.
    if (exists) (void)::fchmod(fd, existing.st_mode & 07777);
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
      const int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return util::unexpected(errno_error(err));
    }
    // Outputs go through 8192-byte buffers, as every file the system writes.
    std::setvbuf(file, nullptr, _IOFBF, kWriteBufferBytes);
    return AtomicFile(file, std::move(temp), target, false);
  }
  return util::unexpected(errno_error(EEXIST));
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : file_(other.file_),
      temp_path_(std::move(other.temp_path_)),
      target_(std::move(other.target_)),
      direct_(other.direct_),
      committed_(other.committed_) {
  other.file_ = nullptr;
  other.committed_ = true;  // the moved-from shell owns nothing to remove
}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    discard();
    file_ = other.file_;
    temp_path_ = std::move(other.temp_path_);
    target_ = std::move(other.target_);
    direct_ = other.direct_;
    committed_ = other.committed_;
    other.file_ = nullptr;
    other.committed_ = true;
  }
  return *this;
}

AtomicFile::~AtomicFile() { discard(); }

util::Status<EngineError> AtomicFile::write(std::span<const std::uint8_t> bytes) {
  if (file_ == nullptr) return util::unexpected(errno_error(EBADF));
  if (bytes.empty()) return util::Ok{};
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    return util::unexpected(errno_error(errno != 0 ? errno : EIO));
  }
  return util::Ok{};
}

util::Status<EngineError> AtomicFile::write(std::string_view text) {
  return write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

util::Status<EngineError> AtomicFile::close() {
  if (file_ == nullptr) return util::Ok{};
  std::FILE* file = file_;
  file_ = nullptr;
  errno = 0;
  const bool flushed = std::fflush(file) == 0;
  int err = flushed ? 0 : (errno != 0 ? errno : EIO);
  if (std::fclose(file) != 0 && err == 0) err = errno != 0 ? errno : EIO;
  if (err != 0) return util::unexpected(errno_error(err));
  return util::Ok{};
}

util::Status<EngineError> AtomicFile::commit_rename() {
  if (committed_) return util::Ok{};
  if (file_ != nullptr) {
    auto closed = close();
    if (!closed) return closed;
  }
  if (direct_) {
    committed_ = true;
    return util::Ok{};
  }
  // What appeared at the target since create is not replaced either.
  struct stat now {};
  if (::lstat(target_.c_str(), &now) == 0 && !S_ISREG(now.st_mode)) {
    if (S_ISDIR(now.st_mode)) return util::unexpected(errno_error(EISDIR));
    return util::unexpected(not_replaceable(target_));
  }
  if (::rename(temp_path_.c_str(), target_.c_str()) != 0) return util::unexpected(errno_error(errno));
  committed_ = true;
  return util::Ok{};
}

util::Status<EngineError> AtomicFile::commit() {
  auto closed = close();
  if (!closed) return closed;
  return commit_rename();
}

void AtomicFile::discard() noexcept {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!committed_ && !temp_path_.empty()) ::unlink(temp_path_.c_str());
  committed_ = true;
}

util::Status<EngineError> write_file_atomically(const fs::path& path, std::span<const std::uint8_t> bytes) {
  auto file = AtomicFile::create(path);
  if (!file) return util::unexpected(std::move(file).error());
  auto written = file->write(bytes);
  if (!written) return written;
  return file->commit();
}

AtomicFileSet::~AtomicFileSet() {
  // AtomicFile's destructor removes every temporary file still uncommitted.
}

util::Status<EngineError> AtomicFileSet::add(const fs::path& target, std::span<const std::uint8_t> bytes) {
  auto file = AtomicFile::create(target);
  if (!file) return util::unexpected(std::move(file).error());
  auto written = file->write(bytes);
  if (!written) return written;
  auto closed = file->close();
  if (!closed) return closed;
  files_.push_back(std::move(file).value());
  return util::Ok{};
}

namespace {

// An earlier file kept aside during a set's commit: a second link to it, or
// (where the file system makes no links) the file itself moved.
struct KeptFile {
  fs::path path;
  bool moved = false;
};

// Keeps the file now at `target` under a free name beside it, as a second
// link (the target itself stays in place), so that a set whose commit fails
// can put it back. Empty when there was nothing to keep, or with `failed`
// set when it could not be kept: the commit then replaces nothing more.
std::optional<KeptFile> keep_previous(const fs::path& target, AtomicFileSet::LinkFn link_fn, int& failed) {
  failed = 0;
  struct stat now {};
  if (::lstat(target.c_str(), &now) != 0 || !S_ISREG(now.st_mode)) return std::nullopt;
  for (unsigned attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    fs::path kept = temp_name_for(target, attempt);
    kept.replace_extension(".old");
    if (link_fn(target.c_str(), kept.c_str()) == 0) return KeptFile{std::move(kept), false};
    if (errno == EEXIST || errno == EINTR) continue;
    // No second links here: the file itself moves aside until its
    // replacement is renamed in. A name taken meanwhile (another set of this
    // process) is never renamed over: that would drop the file kept there.
    if (::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0) {
      return KeptFile{std::move(kept), true};
    }
    if (errno == EEXIST) continue;
    if ((errno == EINVAL || errno == ENOSYS) && ::rename(target.c_str(), kept.c_str()) == 0) {
      return KeptFile{std::move(kept), true};
    }
    failed = errno;
    return std::nullopt;
  }
  failed = EEXIST;
  return std::nullopt;
}

}  // namespace

util::Status<EngineError> AtomicFileSet::commit() {
  if (committed_) return util::Ok{};
  // The earlier file of each target reached so far, or nothing when it had
  // none; on failure each is put back, so that the folder holds what it held
  // before the call.
  std::vector<std::optional<KeptFile>> previous;
  previous.reserve(files_.size());
  auto take_back = [&](std::size_t renamed) noexcept {
    for (std::size_t j = 0; j < renamed; ++j) {
      if (files_[j].direct()) continue;
      if (previous[j]) {
        ::rename(previous[j]->path.c_str(), files_[j].target().c_str());
      } else {
        ::unlink(files_[j].target().c_str());
      }
    }
    // Targets not replaced: a second link is dropped, a moved original goes
    // back to its name (never removed: it is the only copy).
    for (std::size_t j = renamed; j < previous.size(); ++j) {
      if (!previous[j]) continue;
      if (previous[j]->moved) {
        ::rename(previous[j]->path.c_str(), files_[j].target().c_str());
      } else {
        ::unlink(previous[j]->path.c_str());
      }
    }
  };
  for (std::size_t i = 0; i < files_.size(); ++i) {
    int failed = 0;
    previous.push_back(files_[i].direct() ? std::nullopt : keep_previous(files_[i].target(), link_, failed));
    util::Status<EngineError> renamed = util::Ok{};
    if (failed != 0) {
      renamed = util::unexpected(errno_error(failed));
    } else {
      renamed = files_[i].commit_rename();
    }
    if (!renamed) {
      take_back(i);
      files_.clear();
      return renamed;
    }
  }
  for (const auto& kept : previous) {
    if (kept) ::unlink(kept->path.c_str());
  }
  committed_ = true;
  files_.clear();
  return util::Ok{};
}

util::Result<std::vector<fs::path>, EngineError> create_directories_tracked(const fs::path& dir) {
  // An empty path names the working directory, which exists.
  if (dir.empty()) return std::vector<fs::path>{};
  if (holds_nul(dir)) return util::unexpected(nul_error());
  std::vector<fs::path> missing;
  fs::path p = dir;
  while (!p.empty()) {
    std::error_code ec;
    const auto status = fs::status(p, ec);
    if (!ec && fs::exists(status)) break;
    missing.push_back(p);
    const fs::path parent = p.parent_path();
    if (parent == p) break;
    p = parent;
  }
  std::vector<fs::path> created;
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0777) != 0) {
      const int err = errno;
      if (err == EEXIST) {
        std::error_code ec;
        if (fs::is_directory(*it, ec)) continue;
      }
      remove_created_directories(created);
      return util::unexpected(errno_error(err));
    }
    created.push_back(*it);
  }
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    remove_created_directories(created);
    return util::unexpected(errno_error(ENOTDIR));
  }
  return created;
}

void remove_created_directories(const std::vector<fs::path>& created) noexcept {
  for (auto it = created.rbegin(); it != created.rend(); ++it) ::rmdir(it->c_str());
}

}  // namespace qv::output
