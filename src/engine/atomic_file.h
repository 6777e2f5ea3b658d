#pragma once
// Outputs that appear whole or not at all. A render that writes to a path
// first creates a new temporary file beside the target (so a missing
// directory fails before any work), writes into it, and renames it over the
// target only when everything succeeded. On failure, or when the writer is
// dropped without commit, the temporary file is removed and an earlier file
// at the target stays untouched.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "engine/engine_error.h"
#include "util/result.h"

namespace qv::engine {

class AtomicFile {
 public:
  // Creates "<dir>/.<name>.<pid>-<n>.tmp" exclusively (O_EXCL, trying the
  // next n when the name is taken). Io when the directory is missing or not
  // writable, or the target is a directory. A symbolic link is followed: the
  // file it names is replaced. A replaced file keeps its permission bits.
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
  AtomicFile(std::FILE* file, std::filesystem::path temp_path, std::filesystem::path target)
      : file_(file), temp_path_(std::move(temp_path)), target_(std::move(target)) {}

  std::FILE* file_ = nullptr;
  std::filesystem::path temp_path_;
  std::filesystem::path target_;
  bool committed_ = false;
};

// Writes the bytes to `path` through an AtomicFile.
util::Status<EngineError> write_file_atomically(const std::filesystem::path& path,
                                                std::span<const std::uint8_t> bytes);

// A set of files that replace their targets together: every file is written
// under a temporary name first; commit renames them in order. When any step
// fails, or the set is dropped uncommitted, the temporary files are removed,
// and so are the targets already renamed by a failed commit.
class AtomicFileSet {
 public:
  AtomicFileSet() = default;
  AtomicFileSet(AtomicFileSet&&) noexcept = default;
  AtomicFileSet& operator=(AtomicFileSet&&) noexcept = default;
  ~AtomicFileSet();

  util::Status<EngineError> add(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);
  util::Status<EngineError> commit();

 private:
  std::vector<AtomicFile> files_;
  bool committed_ = false;
};

// Creates `dir` with every missing parent. The directories this call made
// are returned, outermost first, so that a failed call can take them away
// again with remove_created_directories.
util::Result<std::vector<std::filesystem::path>, EngineError> create_directories_tracked(
    const std::filesystem::path& dir);
// Removes the listed directories, innermost first, where they are empty.
void remove_created_directories(const std::vector<std::filesystem::path>& created) noexcept;

}  // namespace qv::engine
