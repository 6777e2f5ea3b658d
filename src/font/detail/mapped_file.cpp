/*
 * Maps a font file read-only and returns its bytes with a shared owner; the mapping outlasts the
 * descriptor, which is closed before returning, and ends when the last owner goes.
 */
#include "font/detail/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace qv::font::detail {

namespace {

// Not copyable, since a second copy would unmap the same range again.
struct Mapping {
  void* address = nullptr;
  std::size_t length = 0;
  Mapping(void* a, std::size_t n) : address(a), length(n) {}
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping() { ::munmap(address, length); }
};

}  // namespace

std::optional<MappedFile> map_regular_file(std::string_view path, std::uint64_t max_bytes) {
  // c_str() would end at the NUL, so open would get a shortened path.
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string c_path(path);
  // The same open as the asset layer's reader: O_NONBLOCK keeps a FIFO
  // without a writer from blocking the open; the type check refuses it.
  const int fd = ::open(c_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // Stays MAP_FAILED when a check or mmap fails, so both leave by one exit after the close.
  void* address = MAP_FAILED;
  std::size_t length = 0;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      static_cast<std::uint64_t>(st.st_size) <= max_bytes) {
    length = static_cast<std::size_t>(st.st_size);
    address = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
  }
  ::close(fd);
  if (address == MAP_FAILED) return std::nullopt;
  auto mapping = std::make_shared<const Mapping>(address, length);
  // Converted to shared_ptr<const void>, the owner still runs ~Mapping.
  return MappedFile{mapping, std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(address), length)};
}

}  // namespace qv::font::detail
