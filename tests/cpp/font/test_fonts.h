/*
 * Locates installed and generated fonts for tests, loads files as raw bytes, and ties files
 * written during a test to the lifetime of a scratch directory.
 */
#pragma once
// Fixture fonts of the font tests: the Debian DejaVu and Liberation fonts,
// and the tiny generated ones (fixtures/make_fonts.py).

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "test_paths.h"

namespace qv::font::test {

inline const std::filesystem::path kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::filesystem::path kDejaVuSansMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
inline const std::filesystem::path kLiberationSans =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

inline std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(QV_BINARY_DIR) / "tests/cpp/font/fixtures" / name;
}

// Stream-buffer iterators copy each byte unchanged, whitespace included; a file that cannot be
// opened yields an empty vector.
inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh empty directory under the build tree, removed by the destructor.
struct ScratchDir {
  std::filesystem::path path;
  // Names must differ between objects alive at once, because constructing a second one with the
  // same name wipes the first one's files.
  explicit ScratchDir(const std::string& name)
      : path(std::filesystem::path(QV_BINARY_DIR) / "font-test-scratch" / name) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~ScratchDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would terminate the test program.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  void write(const std::string& name, const std::vector<std::uint8_t>& bytes) const { write_file(path / name, bytes); }
  // Replaces an existing file; the parent directory must already exist, since ofstream creates
  // none.
  static void write_file(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
};

}  // namespace qv::font::test
