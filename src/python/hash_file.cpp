#include "python/hash_file.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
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
      const int err = errno;
      ::close(fd);
      return util::unexpected("failed to read output file for hashing: " + util::os_error_message(err));
    }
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

}  // namespace qv::python
