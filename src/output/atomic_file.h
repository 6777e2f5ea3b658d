#pragma once
// The one way every file output of the system reaches its path. Outputs
// appear whole or not at all: a render that writes to a path first creates a
// new temporary file beside the target (so a missing directory fails before
// any work), writes into it, and renames it over the target only when
// everything succeeded. On failure, or when the writer is dropped without
// commit, the temporary file is removed and an earlier file at the target
// stays untouched.
//
// Only a regular file is ever replaced. A character device or a FIFO at the
// target (the null device, a pipe to another process) is written to
// directly, as a shell redirection would; any other existing target that is
// not a regular file (a directory, a socket, a block device) is refused.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "error/engine_error.h"
#include "util/result.h"

namespace qv::output {

using error::EngineError;

class AtomicFile {
 public:
  // Creates "<dir>/.<name>.<pid>-<n>.tmp" exclusively (O_EXCL, trying the
  // next n when the name is taken). Io when the path holds a NUL, the
  // directory is missing or not writable, or the target is a directory or
  // another kind of file that is neither regular, a character device nor a
  // FIFO. Symbolic links are followed, as opening the path for writing
  // would: the file a link names (even one that does not exist yet) is the
  // target. A replaced file keeps its permission bits. A character device or
  // FIFO is opened for writing itself (an unread FIFO waits for a reader);
  // commit then only flushes and closes it.
  static util::Result<AtomicFile, EngineError> create(const std::filesystem::path& target);

  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Without commit: closes and removes the temporary file.
  ~AtomicFile();

  // The open temporary file; null after commit or close.
  std::FILE* file() const { return file_; }
  const std::filesystem::path& temp_path() const { return temp_path_; }
  const std::filesystem::path& target() const { return target_; }
  // Written straight to a character device or FIFO: nothing to rename or
  // take back.
  bool direct() const { return direct_; }

  util::Status<EngineError> write(std::span<const std::uint8_t> bytes);
  util::Status<EngineError> write(std::string_view text);

  // Flushes and closes the temporary file, keeping it; commit_rename then
  // moves it over the target. Split so that a set of files can all be closed
  // before any of them replaces its target.
  util::Status<EngineError> close();
  util::Status<EngineError> commit_rename();
  // close, then commit_rename.
  util::Status<EngineError> commit();

  // Closes (if open) and removes the temporary file now.
  void discard() noexcept;

 private:
  AtomicFile(std::FILE* file, std::filesystem::path temp_path, std::filesystem::path target, bool direct)
      : file_(file), temp_path_(std::move(temp_path)), target_(std::move(target)), direct_(direct) {}

  std::FILE* file_ = nullptr;
  std::filesystem::path temp_path_;  // empty when direct
  std::filesystem::path target_;
  bool direct_ = false;
  bool committed_ = false;
};

// Writes the bytes to `path` through an AtomicFile.
util::Status<EngineError> write_file_atomically(const std::filesystem::path& path,
                                                std::span<const std::uint8_t> bytes);

// A set of files that replace their targets together: every file is written
// under a temporary name first; commit renames them in order. When any step
// fails, or the set is dropped uncommitted, the temporary files are removed;
// a failed commit puts back the files its renames replaced (and removes the
// targets that had none), so the folder holds what it held before.
class AtomicFileSet {
 public:
  AtomicFileSet() = default;
  AtomicFileSet(AtomicFileSet&&) noexcept = default;
  AtomicFileSet& operator=(AtomicFileSet&&) noexcept = default;
  ~AtomicFileSet();

  util::Status<EngineError> add(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);
  util::Status<EngineError> commit();

  // How commit makes the second link that keeps an earlier file; tests pass
  // one that fails, as on a file system without hard links.
  using LinkFn = int (*)(const char* from, const char* to);
  void set_link_for_testing(LinkFn link_fn) { link_ = link_fn; }

 private:
  std::vector<AtomicFile> files_;
  LinkFn link_ = &::link;
  bool committed_ = false;
};

// Creates `dir` with every missing parent. The directories this call made
// are returned, outermost first, so that a failed call can take them away
// again with remove_created_directories.
util::Result<std::vector<std::filesystem::path>, EngineError> create_directories_tracked(
    const std::filesystem::path& dir);
// Removes the listed directories, innermost first, where they are empty.
void remove_created_directories(const std::vector<std::filesystem::path>& created) noexcept;

}  // namespace qv::output

namespace qv::engine {
// The names every writer of the system uses.
using output::AtomicFile;
using output::AtomicFileSet;
using output::create_directories_tracked;
using output::remove_created_directories;
using output::write_file_atomically;
}  // namespace qv::engine
