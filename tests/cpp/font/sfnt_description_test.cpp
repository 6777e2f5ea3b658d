#include "font/detail/sfnt_description.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "assets/resolution.h"
#include "font/detail/be_bytes.h"
#include "font/detail/collection.h"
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

// Both descriptions of the first face of a collection, which registration
// takes out as a file of its own; nothing when it cannot be taken out.
std::optional<SfntDescriptions> describe_collection_both_ways(const std::filesystem::path& path) {
  const auto face = detail::extract_collection_face(read_bytes(path), 0);
  if (!face) return std::nullopt;
  SfntDescriptions out;
  out.read = detail::describe_sfnt_bytes(*face, path.native());
  if (auto parsed = FontFace::parse(*face)) out.parsed = detail::describe_parsed_face(*parsed, path.native());
  return out;
}

void expect_same(const SfntDescriptions& d) {
  if (!d.read) return;
  // Read off the tables only where the parser takes the face too, and then
  // with its every answer: names, family, weight, slant, width, coverage,
  // outline kind.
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

void expect_same_description(const std::filesystem::path& path) {
  SCOPED_TRACE(path.native());
  const SfntDescriptions d = describe_both_ways(path);
  expect_same(d);
  // The bytes in memory read as the file does.
  EXPECT_EQ(detail::describe_sfnt_bytes(read_bytes(path), path.native()), d.read);
}

// Every face of the system's font folders and of the odd-case fixtures,
// TrueType and CFF outlines, and the first faces of collections: where the
// tables are read directly, the description is the parser's. A registry is
// made of descriptions alone, so its look-ups (names, family matching,
// stand-in order) answer as the parser's would.
TEST(SfntDescription, ReadsAsTheParserForEveryInstalledFace) {
  std::vector<std::filesystem::path> files;
  std::vector<std::filesystem::path> collections;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/fonts", ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string ext = it->path().extension().string();
    if (it->is_regular_file() && (ext == ".ttf" || ext == ".otf")) files.push_back(it->path());
    if (it->is_regular_file() && ext == ".ttc") collections.push_back(it->path());
  }
  for (const auto& entry : std::filesystem::directory_iterator(fixture(""))) {
    (entry.path().extension() == ".ttc" ? collections : files).push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) expect_same_description(file);
  for (const auto& file : collections) {
    SCOPED_TRACE(file.native());
    if (const auto d = describe_collection_both_ways(file)) expect_same(*d);
  }
  // The common faces are read directly, CFF ones too.
  EXPECT_TRUE(describe_both_ways(fixture("qv_cff.otf")).read);
  EXPECT_TRUE(describe_collection_both_ways(fixture("qv_collection.ttc"))->read);
  if (std::filesystem::exists(test::kDejaVuSans)) {
    EXPECT_TRUE(describe_both_ways(test::kDejaVuSans).read);
    EXPECT_TRUE(describe_both_ways(test::kLiberationSans).read);
  }
  // Faces the parser must decide: a symbol map alone.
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

// A way to damage a face's bytes, and whether the direct reading still
// answers for the damaged copy.
struct DamageCase {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&)> damage;
  bool read;  // still read directly
};

// Each case applied to a copy of `face`, written as `file_name` in the
// scratch directory `scratch` (one per test: ctest runs tests side by side):
// the direct reading answers as the case says, and as the parser does where
// it answers.
template <std::size_t N>
void expect_damage_cases(const std::vector<std::uint8_t>& face, const DamageCase (&cases)[N], const char* scratch,
                         const char* file_name) {
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = face;
    c.damage(bytes);
    ScratchDir dir(scratch);
    const auto path = dir.path / file_name;
    ScratchDir::write_file(path, bytes);
    EXPECT_EQ(describe_both_ways(path).read.has_value(), c.read);
    expect_same_description(path);
  }
}

// A face damaged in a table registration reads: the direct reading gives
// way to the parser, or answers as it does; never another answer.
TEST(SfntDescription, DamagedTablesGiveWayToTheParser) {
  if (!std::filesystem::exists(test::kDejaVuSans)) GTEST_SKIP() << "DejaVu is not installed";
  const auto sans = read_bytes(test::kDejaVuSans);
  const DamageCase cases[] = {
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
      {"glyphs past the last in a subtable the coverage is not read from",
       [](auto& b) {
         // The first record's format 4 subtable; the UCS-4 one gives the
         // coverage.
         const std::size_t sub = table_of(b, "cmap").first + sfnt_u32(b, table_of(b, "cmap").first + 8);
         const std::size_t seg_x2 = detail::be_u16(b, sub + 6);
         put_u16(b, sub + 16 + 2 * seg_x2, 0x7000);  // the first segment's delta
       },
       true},
      {"head magic", [](auto& b) { b[table_of(b, "head").first + 12] ^= 0xFF; }, false},
      {"a loca of another glyph count", [](auto& b) { put_u16(b, table_of(b, "maxp").first + 4, 100); }, false},
      {"a table past the end",
       [](auto& b) { b.resize(b.size() - 4096); }, false},
  };
  expect_damage_cases(sans, cases, "sfnt_damaged", "f.ttf");
}

// Where an INDEX of a CFF table ends, from its count, offset size and last
// offset.
std::size_t cff_index_end(const std::vector<std::uint8_t>& b, std::size_t at) {
  const std::size_t count = detail::be_u16(b, at);
  if (count == 0) return at + 2;
  const std::size_t off_size = b[at + 2];
  std::size_t last = 0;
  for (std::size_t i = 0; i < off_size; ++i) last = (last << 8) | b[at + 3 + count * off_size + i];
  return at + 3 + (count + 1) * off_size + last - 1;
}

// A CFF face damaged in what registration reads of its CFF table: the
// direct reading gives way to the parser, or answers as it does.
TEST(SfntDescription, DamagedCffTablesGiveWayToTheParser) {
  const auto font = read_bytes(fixture("qv_cff.otf"));
  // The header, then the name index, then the top dictionary's.
  const auto cff = [](const std::vector<std::uint8_t>& b) { return table_of(b, "CFF ").first; };
  const auto names = [&](const std::vector<std::uint8_t>& b) { return cff(b) + b[cff(b) + 2]; };
  const auto tops = [&](const std::vector<std::uint8_t>& b) { return cff_index_end(b, names(b)); };
  const auto directory_entry = [](const std::vector<std::uint8_t>& b, const char* tag) {
    for (std::size_t i = 0; i < detail::be_u16(b, 4); ++i) {
      if (std::equal(tag, tag + 4, b.begin() + 12 + 16 * i)) return 12 + 16 * i;
    }
    return std::size_t{0};
  };
  const DamageCase cases[] = {
      {"untouched", [](auto&) {}, true},
      {"a CFF table of version 2", [&](auto& b) { b[cff(b)] = 2; }, false},
      {"a header of 3 bytes", [&](auto& b) { b[cff(b) + 2] = 3; }, false},
      {"two font names", [&](auto& b) { put_u16(b, names(b), 2); }, false},
      {"a top index of offset size 5", [&](auto& b) { b[tops(b) + 2] = 5; }, false},
      {"two top dictionaries", [&](auto& b) { put_u16(b, tops(b), 2); }, false},
      {"a reserved byte in the top dictionary",
       [&](auto& b) { b[tops(b) + 3 + 2 * b[tops(b) + 2]] = 0xFF; }, false},
      {"a CFF table shorter than its indexes",
       [&](auto& b) {
         const std::size_t rec = directory_entry(b, "CFF ");
         b[rec + 12] = b[rec + 13] = b[rec + 14] = 0;
         b[rec + 15] = 8;
       },
       false},
      {"more glyphs in maxp than in the CFF table",
       [](auto& b) {
         const std::size_t maxp = table_of(b, "maxp").first;
         put_u16(b, maxp + 4, static_cast<std::uint16_t>(detail::be_u16(b, maxp + 4) + 1));
       },
       false},
  };
  expect_damage_cases(font, cases, "cff_damaged", "f.otf");
}

// Each byte of a table registration reads set in turn to a few values: a
// CFF face's CFF table, the character maps of faces with odd segments and
// groups. Wherever the direct reading still answers, the parser takes the
// face and answers the same.
TEST(SfntDescription, EveryChangedByteReadsAsTheParserOrGivesWay) {
  const std::pair<const char*, const char*> cases[] = {
      {"qv_cff.otf", "CFF "}, {"qv_cmap4_odd.ttf", "cmap"}, {"qv_cmap12_odd.ttf", "cmap"}};
  for (const auto& [file, table] : cases) {
    SCOPED_TRACE(file);
    const auto font = read_bytes(fixture(file));
    const auto [from, length] = table_of(font, table);
    ASSERT_GT(length, 0u);
    std::size_t read = 0;
    for (std::size_t at = from; at < from + length; ++at) {
      for (const std::uint8_t value : {std::uint8_t{0}, std::uint8_t{0xFF}, static_cast<std::uint8_t>(font[at] ^ 0x80),
                                       static_cast<std::uint8_t>(font[at] + 1)}) {
        auto bytes = font;
        bytes[at] = value;
        SfntDescriptions d;
        d.read = detail::describe_sfnt_bytes(bytes, file);
        if (!d.read) continue;
        ++read;
        if (auto face = FontFace::parse(bytes)) d.parsed = detail::describe_parsed_face(*face, file);
        SCOPED_TRACE(testing::Message() << "byte " << (at - from) << " set to " << int{value});
        expect_same(d);
      }
    }
    // Many changes touch what the reading takes as it is (glyph programs,
    // names, glyph ids).
    EXPECT_GT(read, length / 2);
  }
}

// Name records are decoded from UTF-16 strictly: a record that is not
// gives way to the next name in line (here the file stem).
TEST(SfntDescription, NamesAreDecodedFromUtf16) {
  struct Case {
    std::vector<std::uint8_t> text;
    const char* primary;
  };
  const Case cases[] = {
      {{0x00, 'Q', 0x00, 'v'}, "Qv"},
      {{0x00, 0xE9}, "\xC3\xA9"},
      {{0x07, 0xFF}, "\xDF\xBF"},
      {{0x20, 0xAC}, "\xE2\x82\xAC"},
      {{0xFF, 0xFF}, "\xEF\xBF\xBF"},
      {{0xD8, 0x3D, 0xDE, 0x00, 0x00, 'x'}, "\xF0\x9F\x98\x80x"},
      {{0xDB, 0xFF, 0xDF, 0xFF}, "\xF4\x8F\xBF\xBF"},
      {{0xD8, 0x3D}, "stem"},              // a high surrogate at the end
      {{0xD8, 0x3D, 0x00, 'x'}, "stem"},   // a high surrogate alone
      {{0xDE, 0x00, 0x00, 'x'}, "stem"},   // a low surrogate alone
      {{0x00, 'Q', 0x00}, "stem"},         // an odd length
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.primary);
    const detail::NameRecord records[] = {{3, 1, 6, c.text}};
    EXPECT_EQ(detail::font_names_of(records, "/fonts/stem.ttf").primary, c.primary);
  }
}

}  // namespace
}  // namespace qv::font
