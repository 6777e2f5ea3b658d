// The deterministic hash operations and the asset name rules.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "python/asset_methods.h"
#include "python/hash_file.h"

namespace qv::python {
namespace {

// Checks SHA-256 digests of memory and files, the replacement of a hash file on disk, and the
// reading of asset names and kinds. The file tests work in a TempDir, which is emptied on
// construction and removed on destruction; the process id in its name keeps concurrent runs apart.
// Failures come back as values, and their text is compared, including the system's own wording.
struct TempDir {
  std::filesystem::path path;
  explicit TempDir(const std::string& name)
      : path(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The span points at the caller's characters and owns nothing, so the string has to outlive it.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(HashFile, DigestsOfKnownMessages) {
  EXPECT_EQ(digest_sha256_hex(bytes_of("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(digest_sha256_hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(HashFile, FileDigestStreamsPastOneBuffer) {
  TempDir dir("qv_hash_file");
  // Not a multiple of the buffer, so the last read is short.
  std::string content;
  // Makes 24593 bytes. Because 7 is odd, i * 7 runs through all 256 byte values, NUL and newline
  // included.
  for (int i = 0; i < 3 * 8192 + 17; ++i) content.push_back(static_cast<char>(i * 7));
  // The unnamed stream is destroyed at the end of the statement, so the file is flushed and closed
  // before it is hashed.
  std::ofstream(dir.path / "f", std::ios::binary) << content;
  auto hex = sha256_file_hex(dir.path / "f");
  ASSERT_TRUE(hex.has_value());
  EXPECT_EQ(*hex, digest_sha256_hex(bytes_of(content)));

  auto missing = sha256_file_hex(dir.path / "missing");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "failed to open output file for hashing: No such file or directory (os error 2)");
  // Opening a directory for reading succeeds on Linux and the read fails, hence the other message.
  auto directory = sha256_file_hex(dir.path);
  ASSERT_FALSE(directory.has_value());
  EXPECT_EQ(directory.error(), "failed to read output file for hashing: Is a directory (os error 21)");
}

TEST(HashFile, WriteReplacesWholeAndFailsWithoutLeftovers) {
  TempDir dir("qv_hash_write");
  const auto target = dir.path / "h";
  // Longer than the 64 characters of the hash, so a write over the old content without truncation
  // would leave x's at the end.
  std::ofstream(target) << std::string(300, 'x');
  const std::string hex(64, 'a');
  ASSERT_TRUE(write_hash_file(target, hex).has_value());
  EXPECT_EQ(read_file(target), hex);

  // Three ways to fail: a missing parent directory, an empty path, and a target that is itself a
  // directory.
  for (const std::filesystem::path& bad : {dir.path / "no" / "h", std::filesystem::path(), dir.path}) {
    auto written = write_hash_file(bad, hex);
    ASSERT_FALSE(written.has_value()) << bad;
    EXPECT_TRUE(written.error().starts_with("failed to write deterministic hash file: ")) << written.error();
  }
  // Only the one hash file: no temporary file stayed behind.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path)) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"h"});
}

TEST(AssetNames, DerivedFromTheSource) {
  // Both kinds of slash separate segments and the last segment is the name, query included. A
  // trailing slash is dropped from a local path, so "dir/sub//" gives "sub", while a URL ending in
  // one gives "remote_asset". Where no usable name is left, as with "..", "." or a root, the
  // source comes back whole.
  const std::pair<const char*, const char*> cases[] = {
      {"https://h/dir/", "remote_asset"},
      {"https://h/b.css?v=2", "b.css?v=2"},
      {"http://h", "h"},
      {"dir/sub/file.css", "file.css"},
      {"dir\\sub\\file.css", "file.css"},
      {"dir/sub//", "sub"},
      {"dir/..", "dir/.."},
      {".", "."},
      {"/", "/"},
      {"C:\\", "C:\\"},
      {"", ""},
      {"HTTPS://h/a.css", "a.css"},
  };
  for (const auto& [source, name] : cases) EXPECT_EQ(derive_asset_name(source), name) << source;
}

TEST(AssetKinds, ParsedTrimmedAndFoldedWithAQuotedError) {
  EXPECT_EQ(*parse_asset_kind(" Font\t"), assets::AssetKind::Font);
  EXPECT_EQ(*parse_asset_kind("SVG"), assets::AssetKind::Svg);
  auto bad = parse_asset_kind("fonts\n");
  ASSERT_FALSE(bad.has_value());
  // The message quotes the input untrimmed, with the newline escaped, so it stays on one line.
  EXPECT_EQ(bad.error(), "unknown asset kind: \"fonts\\n\" (expected css|font|image|pdf|svg|other)");
}

}  // namespace
}  // namespace qv::python
