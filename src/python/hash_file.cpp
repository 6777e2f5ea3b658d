/*
 * Hashes bytes in memory or a file read back from disk, and stores a digest as the whole content
 * of another file. A caller runs the path check before rendering, then hashes the finished output
 * and writes the digest. Failures come back as message strings, and no Python object is touched
 * here.
 */
#include "python/hash_file.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/atomic_file.h"
#include "util/io_error.h"
#include "util/sha256.h"

namespace qv::python {

std::string digest_sha256_hex(std::span<const std::uint8_t> bytes) { return util::sha256_hex(bytes); }

util::Result<std::string, std::string> sha256_file_hex(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return util::unexpected("failed to open output file for hashing: " + util::os_error_message(errno));
  util::Sha256 hasher;
  std::uint8_t buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // Saved first because close may overwrite errno.
      const int err = errno;
      ::close(fd);
      return util::unexpected("failed to read output file for hashing: " + util::os_error_message(err));
    }
    // Zero means end of file; an empty file therefore yields the digest of no bytes.
    if (n == 0) break;
    hasher.update(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
  }
  ::close(fd);
  return hasher.finish_hex();
}

util::Status<std::string> write_hash_file(const std::filesystem::path& path, std::string_view text) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  auto written = engine::write_file_atomically(path, std::span<const std::uint8_t>(data, text.size()));
  if (!written) return util::unexpected("failed to write deterministic hash file: " + written.error().message());
  return util::Ok{};
}

util::Status<std::string> check_hash_file(const std::filesystem::path& path, const std::filesystem::path& output) {
  namespace fs = std::filesystem;
  const std::string prefix = "failed to write deterministic hash file: ";
  std::error_code ec;
  const fs::path hash_at = fs::weakly_canonical(path, ec);
  std::error_code ec_out;
  const fs::path output_at = fs::weakly_canonical(output, ec_out);
  // Resolves spellings such as "out.pdf" and "./out.pdf" to one path even when neither file exists
  // yet.
  bool same = !ec && !ec_out && !hash_at.empty() && hash_at == output_at;
  if (!same) {
    std::error_code ec_eq;
    // Catches hard links, whose paths differ; a missing file sets the error and counts as
    // different.
    same = fs::equivalent(path, output, ec_eq) && !ec_eq;
  }
  if (same) return util::unexpected(prefix + "the hash path names the output file: " + path.string());
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && (S_ISFIFO(existing.st_mode) || S_ISCHR(existing.st_mode))) {
    return util::Ok{};
  }
  // Tries creation only and writes no text, so the later write can still fail, for instance on a
  // full disk.
  auto file = engine::AtomicFile::create(path);
  if (!file) return util::unexpected(prefix + file.error().message());
  file->discard();
  return util::Ok{};
}

}  // namespace qv::python
