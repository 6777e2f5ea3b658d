#include "font/detail/sfnt_description.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "assets/resolution.h"
#include "font/detail/be_bytes.h"
#include "font/detail/font_file.h"
#include "test_fonts.h"

namespace qv::font {
namespace {

using test::fixture;
using test::read_bytes;
using test::ScratchDir;

struct SfntDescriptions {
  std::optional<detail::FaceDescription> read;    // off the tables, when that answers
  std::optional<detail::FaceDescription> parsed;  // through the parser
};

// Both descriptions of a file, as registration reads it.
SfntDescriptions describe_both_ways(const std::filesystem::path& path) {
  SfntDescriptions out;
  std::string why;
  auto reader = detail::FontFileReader::open(path.native(), assets::kMaxSourceFileBytes, why);
  if (!reader) return out;
  auto shared = std::make_shared<const detail::FontFileReader>(std::move(*reader));
  std::vector<std::uint8_t> directory(12);
  directory.resize(shared->read_at(0, directory.data(), 12));
  const std::size_t tables = detail::be_u16(directory, 4);
  directory.resize(12 + 16 * tables);
  directory.resize(12 + shared->read_at(12, directory.data() + 12, 16 * tables));
  out.read = detail::describe_sfnt_file(*shared, directory, path.native());
  if (auto face = FontFace::parse_file(shared)) out.parsed = detail::describe_parsed_face(*face, path.native());
  return out;
}

void expect_same_description(const std::filesystem::path& path) {
  SCOPED_TRACE(path.native());
  const SfntDescriptions d = describe_both_ways(path);
  if (!d.read) return;
  // Read off the tables only where the parser takes the face too, and then
  // with its every answer: names, family, weight, slant, width, coverage.
  ASSERT_TRUE(d.parsed);
  EXPECT_EQ(d.read->primary, d.parsed->primary);
  EXPECT_EQ(d.read->aliases, d.parsed->aliases);
  EXPECT_EQ(d.read->family_key, d.parsed->family_key);
  EXPECT_EQ(d.read->styled, d.parsed->styled);
  EXPECT_EQ(d.read->weight, d.parsed->weight);
  EXPECT_EQ(d.read->italic, d.parsed->italic);
  EXPECT_EQ(d.read->width, d.parsed->width);
  EXPECT_EQ(d.read->covered, d.parsed->covered);
  EXPECT_EQ(d.read->is_cff, d.parsed->is_cff);
}

// Every face of the system's font folders and of the odd-case fixtures:
// where the tables are read directly, the description is the parser's.
// A registry is made of descriptions alone, so its look-ups (names,
// family matching, stand-in order) answer as the parser's would.
TEST(SfntDescription, ReadsAsTheParserForEveryInstalledFace) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/fonts", ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string ext = it->path().extension().string();
    if (it->is_regular_file() && (ext == ".ttf" || ext == ".otf")) files.push_back(it->path());
  }
  for (const auto& entry : std::filesystem::directory_iterator(fixture(""))) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const auto& file : files) expect_same_description(file);
  // The common faces are read directly.
  if (std::filesystem::exists(test::kDejaVuSans)) {
    EXPECT_TRUE(describe_both_ways(test::kDejaVuSans).read);
    EXPECT_TRUE(describe_both_ways(test::kLiberationSans).read);
  }
  // Faces the parser must decide: CFF outlines, a symbol map alone.
  EXPECT_FALSE(describe_both_ways(fixture("qv_cff.otf")).read);
  EXPECT_FALSE(describe_both_ways(fixture("qv_symbol.ttf")).read);
}

std::uint32_t sfnt_u32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return detail::be_u32(b, at);
}

void put_u16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}

// Where a table of the file starts, and its length.
std::pair<std::size_t, std::size_t> table_of(const std::vector<std::uint8_t>& b, const char* tag) {
  const std::uint32_t want = (std::uint32_t(tag[0]) << 24) | (std::uint32_t(tag[1]) << 16) |
                             (std::uint32_t(tag[2]) << 8) | std::uint32_t(tag[3]);
  const std::size_t n = detail::be_u16(b, 4);
  for (std::size_t i = 0; i < n; ++i) {
    if (sfnt_u32(b, 12 + 16 * i) == want) return {sfnt_u32(b, 12 + 16 * i + 8), sfnt_u32(b, 12 + 16 * i + 12)};
  }
  return {0, 0};
}

// A face damaged in a table registration reads: the direct reading gives
// way to the parser, or answers as it does; never another answer.
TEST(SfntDescription, DamagedTablesGiveWayToTheParser) {
  if (!std::filesystem::exists(test::kDejaVuSans)) GTEST_SKIP() << "DejaVu is not installed";
  const auto sans = read_bytes(test::kDejaVuSans);
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    bool read;  // still read directly
  };
  const Case cases[] = {
      {"untouched", [](auto&) {}, true},
      {"an empty name record",
       [](auto& b) { put_u16(b, table_of(b, "name").first + 6 + 8, 0); }, false},
      {"a name past the strings",
       [](auto& b) { put_u16(b, table_of(b, "name").first + 6 + 10, 0xFFF0); }, false},
      {"a name table of format 1", [](auto& b) { put_u16(b, table_of(b, "name").first, 1); }, false},
      {"an OS/2 table of version 9", [](auto& b) { put_u16(b, table_of(b, "OS/2").first, 9); }, false},
      {"bold and italic by OS/2",
       [](auto& b) { put_u16(b, table_of(b, "OS/2").first + 62, 0x21); }, true},
      {"oblique by OS/2", [](auto& b) { put_u16(b, table_of(b, "OS/2").first + 62, 0x200); }, true},
      {"weight 0 and width 12",
       [](auto& b) {
         put_u16(b, table_of(b, "OS/2").first + 4, 0);
         put_u16(b, table_of(b, "OS/2").first + 6, 12);
       },
       true},
      {"a cmap of version 1", [](auto& b) { put_u16(b, table_of(b, "cmap").first, 1); }, false},
      {"a subtable of format 2",
       [](auto& b) {
         const std::size_t cmap = table_of(b, "cmap").first;
         put_u16(b, cmap + sfnt_u32(b, cmap + 8), 2);
       },
       false},
      {"an encoding of platform 2", [](auto& b) { put_u16(b, table_of(b, "cmap").first + 4, 2); }, false},
      {"head magic", [](auto& b) { b[table_of(b, "head").first + 12] ^= 0xFF; }, false},
      {"a loca of another glyph count", [](auto& b) { put_u16(b, table_of(b, "maxp").first + 4, 100); }, false},
      {"a table past the end",
       [](auto& b) { b.resize(b.size() - 4096); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = sans;
    c.damage(bytes);
    ScratchDir dir("sfnt_damaged");
    const auto path = dir.path / "f.ttf";
    ScratchDir::write_file(path, bytes);
    EXPECT_EQ(describe_both_ways(path).read.has_value(), c.read);
    expect_same_description(path);
  }
}

}  // namespace
}  // namespace qv::font
