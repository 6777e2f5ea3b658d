#include "font/font_registry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <span>
#include <tuple>

#include "font/detail/font_file.h"
#include "test_fonts.h"

namespace qv::font {
namespace {

using test::fixture;
using test::kDejaVuSans;
using test::kLiberationSans;
using test::read_bytes;
using test::ScratchDir;

TEST(NormalizeFontKey, TrimsStripsAndLowerCases) {
  const std::pair<std::string, std::string> cases[] = {
      {"DejaVu Sans", "dejavu sans"},
      {"  \"DejaVu Sans\"  ", "dejavu sans"},
      {"'Liberation Sans'", "liberation sans"},
      {"\"\"Twice\"\"", "twice"},
      // Blanks just inside double quotes stay.
      {"\" Spaced \"", " spaced "},
      // Single quotes enclosing double quotes: the double quotes stay.
      {"'\"Quoted\"'", "\"quoted\""},
      // Unicode white space is trimmed; only ASCII letters are lowered.
      {"\xE3\x80\x80\xC3\x84rger\xC2\xA0", "\xC3\x84rger"},
      {"\t\n", ""},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(normalize_font_key(in), want) << in;
}

FontNames names_of(const std::filesystem::path& path, std::string_view fallback) {
  const auto bytes = read_bytes(path);
  const auto face = FontFace::parse(bytes);
  if (!face) {
    ADD_FAILURE() << "does not parse: " << path;
    return {};
  }
  return read_font_names(*face, fallback);
}

TEST(ReadFontNames, PrimaryAndAliases) {
  struct Case {
    std::filesystem::path path;
    std::string fallback;
    FontNames want;
  };
  const Case cases[] = {
      // Family and full name repeat; the stem equals the primary and is left
      // out.
      {kDejaVuSans, kDejaVuSans.string(), {"DejaVuSans", {"DejaVu Sans", "DejaVu Sans"}}},
      {kLiberationSans, kLiberationSans.string(),
       {"LiberationSans", {"Liberation Sans", "Liberation Sans", "LiberationSans-Regular"}}},
      // Only Macintosh records: the stem of the path or registration name.
      {fixture("qv_mac_names.ttf"), "/fonts/qv_mac_names.ttf", {"qv_mac_names", {}}},
      {fixture("qv_mac_names.ttf"), "assets/fonts/Brand Font.v2.ttf", {"Brand Font.v2", {}}},
      {fixture("qv_mac_names.ttf"), "EmbeddedFont", {"EmbeddedFont", {}}},
      {fixture("qv_mac_names.ttf"), ".hidden", {".hidden", {}}},
      {fixture("qv_mac_names.ttf"), "..", {"EmbeddedFont", {}}},
      {fixture("qv_mac_names.ttf"), "bad\xFF.ttf", {"EmbeddedFont", {}}},
      // A platform-0 id 16 comes first in table order and takes the family
      // slot from the Windows id 1; the PostScript record is not valid UTF-16
      // and the Macintosh one is never used, so the full name is primary.
      {fixture("qv_odd_names.ttf"), "odd.ttf", {"Qv Odd Full", {"Qv Typographic", "odd"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.filename().string() + " / " + c.fallback);
    EXPECT_EQ(names_of(c.path, c.fallback), c.want);
  }
}

TEST(FontRegistry, FamilyNameGoesToThePlainFace) {
  // "DejaVuSans-Bold.ttf" sorts before "DejaVuSans.ttf" and both are named
  // "DejaVu Sans" by their family: plain text must not come out bold.
  const std::filesystem::path bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  ScratchDir dir("family_plain");
  dir.write("DejaVuSans-Bold.ttf", read_bytes(bold));
  dir.write("DejaVuSans.ttf", read_bytes(kDejaVuSans));
  FontRegistry reg;
  reg.register_dir(dir.path);
  ASSERT_EQ(reg.fonts().size(), 2u);
  ASSERT_NE(reg.get("DejaVu Sans"), nullptr);
  EXPECT_EQ(reg.get("DejaVu Sans")->name, "DejaVuSans");
  EXPECT_EQ(reg.get("DejaVu Sans Bold")->name, "DejaVuSans-Bold");
  // Only the plain face takes a name over: with the bold face alone it keeps it.
  ScratchDir only("family_bold_only");
  only.write("DejaVuSans-Bold.ttf", read_bytes(bold));
  FontRegistry bold_only;
  bold_only.register_dir(only.path);
  ASSERT_NE(bold_only.get("DejaVu Sans"), nullptr);
  EXPECT_EQ(bold_only.get("DejaVu Sans")->name, "DejaVuSans-Bold");
}

TEST(FontRegistry, RegisterDirTakesTtfAndOtfFilesInNameOrder) {
  ScratchDir dir("register_dir");
  const auto dejavu = read_bytes(kDejaVuSans);
  const auto cff = read_bytes(fixture("qv_cff.otf"));
  // Written in reverse name order: which file claims "DejaVuSans" must not
  // depend on the order the file system lists them in.
  dir.write("zz_second.ttf", dejavu);
  dir.write("Upper.TTF", read_bytes(fixture("qv_kern_2048.ttf")));
  dir.write("lower.otf", cff);
  dir.write("collection.ttc", read_bytes(kLiberationSans));
  dir.write("web.woff", read_bytes(kLiberationSans));
  dir.write("not_a_font.ttf", {'h', 'e', 'l', 'l', 'o'});
  dir.write(".ttf", dejavu);
  dir.write("aa_first.ttf", dejavu);
  std::filesystem::create_directories(dir.path / "sub.ttf");
  std::filesystem::copy_file(fixture("qv_symbol.ttf"), dir.path / "sub.ttf" / "inner.ttf");

  FontRegistry reg;
  reg.register_dir(dir.path);
  std::vector<std::string> files;
  for (const RegisteredFont& f : reg.fonts()) {
    files.push_back(std::filesystem::path(f.source_identifier).filename().string());
    EXPECT_EQ(f.source_kind, FontSourceKind::Directory);
  }
  EXPECT_EQ(files, (std::vector<std::string>{"Upper.TTF", "aa_first.ttf", "lower.otf", "zz_second.ttf"}));
  ASSERT_NE(reg.get("DejaVuSans"), nullptr);
  EXPECT_EQ(reg.get("DejaVuSans")->source_identifier, (dir.path / "aa_first.ttf").string());
  // The later font is registered, and reachable by its unclaimed stem.
  EXPECT_EQ(reg.get("zz_second")->source_identifier, (dir.path / "zz_second.ttf").string());
  EXPECT_EQ(reg.get("QvCff")->name, "QvCff");
  EXPECT_TRUE(reg.get("QvCff")->is_cff);
  EXPECT_FALSE(reg.get("QvKern")->is_cff);
  EXPECT_EQ(reg.get("QvSymbol"), nullptr);
  EXPECT_EQ(reg.get("DejaVuSans")->data, dejavu);

  // A directory that does not exist is no error.
  reg.register_dir(dir.path / "missing");
  EXPECT_EQ(reg.fonts().size(), 4u);
}

TEST(FontRegistry, FirstRegisteredClaimsASharedName) {
  ScratchDir dir("first_claims");
  dir.write("DejaVuSans.ttf", read_bytes(kDejaVuSans));
  FontRegistry reg;
  reg.register_dir(dir.path);
  reg.register_file(kDejaVuSans, FontSourceKind::File);
  const auto bundle = reg.register_bytes(read_bytes(kDejaVuSans), "assets/Corp.ttf", FontSourceKind::Bundle);
  ASSERT_TRUE(bundle);
  EXPECT_EQ(*bundle, "DejaVuSans");
  ASSERT_EQ(reg.fonts().size(), 3u);
  EXPECT_EQ(reg.get("DejaVuSans")->source_kind, FontSourceKind::Directory);
  EXPECT_EQ(reg.get("dejavu sans")->source_kind, FontSourceKind::Directory);
  // The bundle font is still found by the stem of its registration name.
  EXPECT_EQ(reg.get("Corp"), &reg.fonts()[2]);
  EXPECT_EQ(reg.get("assets/Corp.ttf"), nullptr);
}

TEST(FontRegistry, LookupByNameKey) {
  FontRegistry reg;
  EXPECT_EQ(reg.get("DejaVuSans"), nullptr);
  reg.register_file(kDejaVuSans, FontSourceKind::File);
  const RegisteredFont* font = &reg.fonts()[0];
  const std::pair<std::string, const RegisteredFont*> cases[] = {
      {"DejaVuSans", font},
      {"  \"DEJAVU SANS\" ", font},
      {"'dejavu sans'", font},
      {"\" DejaVu Sans\"", nullptr},
      {"'\"DejaVu Sans\"'", nullptr},
      {"DejaVu", nullptr},
      {"DejaVu Sans Bold", nullptr},
      {"Helvetica", nullptr},
      {"sans-serif", nullptr},
      {"", nullptr},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(reg.get(name), want) << name;
}

TEST(FontRegistry, RegisterFileSkipsSilently) {
  ScratchDir dir("register_file");
  dir.write("garbage.ttf", std::vector<std::uint8_t>(100, 0));
  dir.write("font.woff", read_bytes(kDejaVuSans));
  dir.write("noext", read_bytes(kDejaVuSans));
  FontRegistry reg;
  for (const char* name : {"garbage.ttf", "font.woff", "noext", "absent.ttf"}) {
    // Nothing is registered, and the result says why.
    EXPECT_NE(reg.register_file(dir.path / name, FontSourceKind::File).value_or(""), "") << name;
  }
  EXPECT_NE(reg.register_file(dir.path, FontSourceKind::File), std::nullopt);
  EXPECT_TRUE(reg.fonts().empty());
  EXPECT_EQ(reg.register_file(kDejaVuSans, FontSourceKind::File), std::nullopt);
  EXPECT_EQ(reg.fonts().size(), 1u);
}

// Names that promise a font but are no regular file are refused from their
// type alone: the FIFO has no writer (reading it would wait for ever) and
// the device never ends.
TEST(FontRegistry, RegisterFileRefusesWhatIsNotARegularFile) {
  ScratchDir dir("not_regular");
  std::filesystem::create_directories(dir.path / "d.ttf");
  ASSERT_EQ(::mkfifo((dir.path / "x.ttf").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir.path / "zero.ttf");
  const std::pair<std::string, std::string> cases[] = {
      {"d.ttf", "not a regular file (directory)"},
      {"x.ttf", "not a regular file (FIFO)"},
      {"zero.ttf", "not a regular file (character device)"},
  };
  FontRegistry reg;
  for (const auto& [name, message] : cases) {
    EXPECT_EQ(reg.register_file(dir.path / name, FontSourceKind::File), message) << name;
  }
  reg.register_dir(dir.path);
  EXPECT_TRUE(reg.fonts().empty());
}

// A folder entry that is a link counts by what it points at: a font file is
// registered under the link's path; a link to a folder or to nothing is
// skipped.
TEST(FontRegistry, RegisterDirFollowsLinks) {
  ScratchDir dir("links");
  std::filesystem::create_directories(dir.path / "folder");
  std::filesystem::create_symlink(kDejaVuSans, dir.path / "b_link.ttf");
  std::filesystem::create_symlink(dir.path / "folder", dir.path / "a_folder.ttf");
  std::filesystem::create_symlink(dir.path / "missing.ttf", dir.path / "c_gone.ttf");
  FontRegistry reg;
  reg.register_dir(dir.path);
  ASSERT_EQ(reg.fonts().size(), 1u);
  EXPECT_EQ(reg.fonts()[0].source_identifier, (dir.path / "b_link.ttf").string());
  EXPECT_EQ(reg.fonts()[0].name, "DejaVuSans");
}

// The big-endian 32-bit words of the bytes summed, the last padded.
std::uint32_t checksum(std::span<const std::uint8_t> b) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < b.size(); i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) word = (word << 8) | (i + k < b.size() ? b[i + k] : 0u);
    sum += word;
  }
  return sum;
}

std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

TEST(FontRegistry, CollectionsRegisterTheirFirstFaceAlone) {
  const auto collection = read_bytes(fixture("qv_collection.ttc"));
  ASSERT_GT(collection.size(), 12u);
  ScratchDir dir("collection");
  dir.write("both.ttf", collection);
  FontRegistry reg;
  EXPECT_EQ(reg.register_file(dir.path / "both.ttf", FontSourceKind::File), std::nullopt);
  const auto bundle = reg.register_bytes(collection, "fonts/both.ttc", FontSourceKind::Bundle);
  ASSERT_TRUE(bundle);
  EXPECT_EQ(*bundle, "QvCollOne");
  ASSERT_EQ(reg.fonts().size(), 2u);
  EXPECT_EQ(reg.get("QvCollTwo"), nullptr);
  EXPECT_EQ(parse_font_bytes(collection), "QvCollOne");

  const auto alone = read_bytes(fixture("qv_coll_one.ttf"));
  for (const RegisteredFont& font : reg.fonts()) {
    const std::span<const std::uint8_t> data = font.data;
    SCOPED_TRACE(font.source_identifier);
    EXPECT_EQ(font.name, "QvCollOne");
    EXPECT_EQ(font.metrics(), reg.fonts()[0].metrics());
    // A font file of its own: the sfnt version, every table of the face in
    // tag order with a fresh checksum, and the whole file summing to the
    // head table's magic number.
    ASSERT_GE(data.size(), 12u);
    EXPECT_EQ(be32(data, 0), 0x00010000u);
    const std::size_t tables = (data[4] << 8) | data[5];
    EXPECT_EQ(tables, static_cast<std::size_t>((alone[4] << 8) | alone[5]));
    std::uint32_t previous_tag = 0;
    for (std::size_t i = 0; i < tables; ++i) {
      const std::size_t rec = 12 + 16 * i;
      const std::uint32_t tag = be32(data, rec);
      EXPECT_LT(previous_tag, tag);
      previous_tag = tag;
      const std::size_t offset = be32(data, rec + 8);
      const std::size_t length = be32(data, rec + 12);
      ASSERT_LE(offset + length, data.size());
      EXPECT_EQ(offset % 4, 0u);
      std::vector<std::uint8_t> body(data.begin() + static_cast<std::ptrdiff_t>(offset),
                                     data.begin() + static_cast<std::ptrdiff_t>(offset + length));
      if (tag == 0x68656164u) std::fill(body.begin() + 8, body.begin() + 12, 0);  // 'head'
      EXPECT_EQ(checksum(body), be32(data, rec + 4)) << std::hex << tag;
    }
    EXPECT_EQ(checksum(data), 0xB1B0AFBAu);
    EXPECT_TRUE(FontFace::parse(data));
    EXPECT_TRUE(reg.shape_run(font, "AB"));
  }
  EXPECT_EQ(reg.measure_text("QvCollOne", canvas::Pt::from_milli(10000), "AB"), canvas::Pt::from_milli(12500));

  // A collection whose face lies past the end is no font.
  std::vector<std::uint8_t> broken = collection;
  broken[12] = 0x7F;
  const auto refused = reg.register_bytes(broken, "broken.ttc", FontSourceKind::Bundle);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "invalid font data for broken.ttc");
  EXPECT_EQ(parse_font_bytes(broken), std::nullopt);
}

TEST(FontRegistry, SourceIdentifierOfANonUtf8Path) {
  ScratchDir dir("bad_path");
  dir.write("bad\xFF.ttf", read_bytes(fixture("qv_mac_names.ttf")));
  FontRegistry reg;
  reg.register_dir(dir.path);
  ASSERT_EQ(reg.fonts().size(), 1u);
  EXPECT_EQ(reg.fonts()[0].source_identifier, dir.path.string() + "/bad\xEF\xBF\xBD.ttf");
  // The stem is not valid text and the face has no usable names.
  EXPECT_EQ(reg.fonts()[0].name, "EmbeddedFont");
}

TEST(FontRegistry, RegisterBytes) {
  FontRegistry reg;
  const auto not_a_font = reg.register_bytes({'n', 'o', 'p', 'e'}, "brand.ttf", FontSourceKind::Bundle);
  ASSERT_FALSE(not_a_font);
  EXPECT_EQ(not_a_font.error(), engine::EngineError::asset("invalid font data for brand.ttf"));
  EXPECT_EQ(not_a_font.error().display(), "asset error: invalid font data for brand.ttf");
  const auto unnamed = reg.register_bytes({}, std::nullopt, FontSourceKind::Bytes);
  ASSERT_FALSE(unnamed);
  EXPECT_EQ(unnamed.error().message(), "invalid font data for EmbeddedFont");
  EXPECT_TRUE(reg.fonts().empty());

  const auto mac = read_bytes(fixture("qv_mac_names.ttf"));
  const auto named = reg.register_bytes(mac, "assets/fonts/Brand Font.ttf", FontSourceKind::Bundle);
  ASSERT_TRUE(named);
  EXPECT_EQ(*named, "Brand Font");
  EXPECT_EQ(reg.get("brand font"), &reg.fonts()[0]);
  EXPECT_EQ(reg.fonts()[0].source_identifier, "assets/fonts/Brand Font.ttf");
  EXPECT_EQ(reg.fonts()[0].source_kind, FontSourceKind::Bundle);

  const auto embedded = reg.register_bytes(mac, std::nullopt, FontSourceKind::Bytes);
  ASSERT_TRUE(embedded);
  EXPECT_EQ(*embedded, "EmbeddedFont");
  EXPECT_EQ(reg.fonts()[1].source_identifier, "EmbeddedFont");
}

TEST(FontRegistry, ParseFontBytesRegistersNothing) {
  const auto mac = read_bytes(fixture("qv_mac_names.ttf"));
  EXPECT_EQ(parse_font_bytes(read_bytes(kDejaVuSans)), "DejaVuSans");
  EXPECT_EQ(parse_font_bytes(mac), "EmbeddedFont");
  EXPECT_EQ(parse_font_bytes(mac, "x/Brand.otf"), "Brand");
  EXPECT_EQ(parse_font_bytes(std::vector<std::uint8_t>{1, 2, 3}, "x.ttf"), std::nullopt);
}

// Truncated and damaged font bytes either register or fail with the asset
// error; they never crash (the sanitizer build checks the reads).
TEST(FontRegistry, DamagedBytesNeverCrash) {
  std::vector<std::vector<std::uint8_t>> sources = {
      read_bytes(fixture("qv_kern_2048.ttf")), read_bytes(fixture("qv_kern_apple.ttf")),
      read_bytes(fixture("qv_symbol.ttf")), read_bytes(fixture("qv_cff.otf")),
      read_bytes(fixture("qv_os2_short.ttf")), read_bytes(fixture("qv_collection.ttc"))};
  FontRegistry reg;
  std::size_t registered = 0;
  const auto try_bytes = [&](std::vector<std::uint8_t> bytes) {
    const auto name = parse_font_bytes(bytes, "damaged.ttf");
    const auto r = reg.register_bytes(std::move(bytes), "damaged.ttf", FontSourceKind::Bundle);
    EXPECT_EQ(r.has_value(), name.has_value());
    if (r) {
      ++registered;
      EXPECT_EQ(*r, *name);
      // Measure and cover with whatever was registered.
      reg.measure_text(*r, canvas::Pt::from_milli(10000), "AVTo Wa \xE4\xB8\xAD\xD9\x84\xD8\xA7");
      GlyphReport report;
      reg.glyph_report(*r, {}, "\xC3\xA9\xE4\xB8\xAD", report);
    } else {
      EXPECT_EQ(r.error().message(), "invalid font data for damaged.ttf");
    }
  };
  for (const auto& src : sources) {
    for (std::size_t len = 0; len < src.size(); len += 7) {
      try_bytes(std::vector<std::uint8_t>(src.begin(), src.begin() + static_cast<std::ptrdiff_t>(len)));
    }
    // Flip bytes of the table directory and table bodies.
    std::uint32_t state = 12345;
    for (int round = 0; round < 200; ++round) {
      std::vector<std::uint8_t> bytes = src;
      for (int k = 0; k < 4; ++k) {
        state = state * 1103515245u + 12345u;
        bytes[(state >> 8) % bytes.size()] ^= static_cast<std::uint8_t>(state >> 24 | 1);
      }
      try_bytes(std::move(bytes));
    }
  }
  EXPECT_GT(registered, 0u);
}

TEST(FontRegistry, ResolutionRecord) {
  ScratchDir dir("resolution");
  dir.write("DejaVuSans.ttf", read_bytes(kDejaVuSans));
  FontRegistry reg;
  reg.register_dir(dir.path);
  const auto mac = read_bytes(fixture("qv_mac_names.ttf"));
  ASSERT_TRUE(reg.register_bytes(read_bytes(fixture("qv_cff.otf")), std::nullopt, FontSourceKind::Bytes));
  ASSERT_TRUE(reg.register_bytes(mac, "C:\\fonts\\Win.ttf", FontSourceKind::Bundle));

  struct Case {
    std::string name;
    std::optional<FontResolutionRecord> want;
  };
  const Case cases[] = {
      {"DejaVu Sans",
       FontResolutionRecord{"DejaVuSans", (dir.path / "DejaVuSans.ttf").string(), "DejaVuSans.ttf", false,
                            FontSourceKind::Directory}},
      {"QvCff", FontResolutionRecord{"QvCff", "EmbeddedFont", "EmbeddedFont", true, FontSourceKind::Bytes}},
      // Both separators count.
      {"C:\\fonts\\Win", FontResolutionRecord{"C:\\fonts\\Win", "C:\\fonts\\Win.ttf", "Win.ttf", false,
                                              FontSourceKind::Bundle}},
      {"Helvetica", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(reg.resolution_record(c.name), c.want) << c.name;

  // ".." has no last component: the identifier itself stands in.
  FontRegistry dots;
  ASSERT_TRUE(dots.register_bytes(mac, "..", FontSourceKind::Bundle));
  const auto dots_record = dots.resolution_record("EmbeddedFont");
  ASSERT_TRUE(dots_record);
  EXPECT_EQ(dots_record->resolved_file_name, "..");
  EXPECT_EQ(std::string(font_source_kind_name(FontSourceKind::Directory)), "directory");
  EXPECT_EQ(std::string(font_source_kind_name(FontSourceKind::File)), "file");
  EXPECT_EQ(std::string(font_source_kind_name(FontSourceKind::Bundle)), "bundle");
  EXPECT_EQ(std::string(font_source_kind_name(FontSourceKind::Bytes)), "bytes");
}

// The character map and shaping face of a font are made on first use. A
// registry whose fonts are all asked something right after registering
// (eager) and one that is first asked once every folder is in (lazy), in
// the opposite order, answer alike; both hold each file's own bytes and the
// metrics of a fresh parse of it.
TEST(FontRegistry, LazilyMadeFontsAnswerAsEagerlyMadeOnes) {
  const std::filesystem::path dirs[] = {"/usr/share/fonts/truetype/dejavu",
                                        "/usr/share/fonts/truetype/liberation2"};
  FontRegistry lazy;
  for (const auto& dir : dirs) lazy.register_dir(dir);
  FontRegistry eager;
  for (const auto& dir : dirs) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path());
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.filename().native() < b.filename().native(); });
    for (const auto& file : files) {
      if (eager.register_file(file, FontSourceKind::Directory)) continue;
      (void)eager.glyph_index(eager.fonts().back(), U'A');
    }
  }
  ASSERT_EQ(lazy.fonts().size(), eager.fonts().size());
  ASSERT_GE(lazy.fonts().size(), 30u);

  const canvas::Pt size = canvas::Pt::from_milli(11000);
  const std::vector<std::string> texts = {"Wavy AVTo fi", "\xC3\xA9t\xC3\xA9 \xE2\x80\x94 caf\xC3\xA9",
                                          "\xCE\xB1\xCE\xB2\xCE\xB3 \xD0\xB4\xD0\xB6",
                                          "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xE4\xB8\xAD"};
  const std::vector<std::string> fallbacks = {"DejaVu Sans", "Liberation Serif"};
  for (std::size_t n = lazy.fonts().size(); n-- > 0;) {
    const RegisteredFont& l = lazy.fonts()[n];
    const RegisteredFont& e = eager.fonts()[n];
    SCOPED_TRACE(l.source_identifier);
    EXPECT_EQ(l.source_identifier, e.source_identifier);
    EXPECT_EQ(l.name, e.name);
    EXPECT_EQ(l.is_cff, e.is_cff);
    const auto file = read_bytes(l.source_identifier);
    EXPECT_TRUE(l.data == file);
    const auto face = FontFace::parse(file);
    ASSERT_TRUE(face);
    EXPECT_EQ(l.metrics(), FontMetrics::from_face(*face).first);
    EXPECT_EQ(l.metrics(), e.metrics());
    const UnicodeCmapChoice choice = select_unicode_cmap(*face);
    for (char32_t c = 0; c < 0x3000; c += (c < 0x600 ? 1 : 7)) {
      const auto want = cmap_glyph_index(*face, c, choice);
      const auto got = lazy.glyph_index(l, c);
      ASSERT_EQ(got, want && *want != 0 ? want : std::nullopt) << std::hex << static_cast<std::uint32_t>(c);
      ASSERT_EQ(eager.glyph_index(e, c), got);
    }
    EXPECT_EQ(lazy.resolution_record(l.name), eager.resolution_record(e.name));
    for (const std::string& text : texts) {
      EXPECT_EQ(lazy.measure_text(l.name, size, text), eager.measure_text(e.name, size, text)) << text;
      const auto ls = lazy.shape_run(l, text);
      const auto es = eager.shape_run(e, text);
      ASSERT_EQ(ls.has_value(), es.has_value());
      if (ls) {
        EXPECT_EQ(ls->glyphs, es->glyphs) << text;
      }
      const auto lr = lazy.split_fallback_runs(l.name, fallbacks, text);
      const auto er = eager.split_fallback_runs(e.name, fallbacks, text);
      ASSERT_EQ(lr.size(), er.size()) << text;
      for (std::size_t i = 0; i < lr.size(); ++i) {
        EXPECT_EQ(lr[i].text, er[i].text);
        EXPECT_EQ(*lr[i].font, *er[i].font);
      }
      GlyphReport lg, eg;
      lazy.glyph_report(l.name, fallbacks, text, lg);
      eager.glyph_report(e.name, fallbacks, text, eg);
      EXPECT_EQ(lg, eg) << text;
    }
  }
  // Every name a face offers leads to the same font in both.
  for (const RegisteredFont& e : eager.fonts()) {
    const auto face = FontFace::parse(e.data);
    ASSERT_TRUE(face);
    const FontNames names = read_font_names(*face, e.source_identifier);
    std::vector<std::string> all = names.aliases;
    all.push_back(names.primary);
    for (const std::string& name : all) {
      const RegisteredFont* from_lazy = lazy.get(name);
      const RegisteredFont* from_eager = eager.get(name);
      ASSERT_TRUE(from_lazy && from_eager) << name;
      EXPECT_EQ(from_lazy - lazy.fonts().data(), from_eager - eager.fonts().data()) << name;
    }
  }
}

// A file that is no usable face is refused by the register_file call that
// meets it, with the same reasons whether the file is mapped or read, and
// never shows up later.
TEST(FontRegistry, BrokenFacesAreRefusedWhenRegistered) {
  ScratchDir dir("broken_faces");
  const auto good = read_bytes(kDejaVuSans);
  std::vector<std::uint8_t> cut(good.begin(), good.begin() + 2000);
  std::vector<std::uint8_t> no_tables(good.begin(), good.begin() + 12);
  std::vector<std::uint8_t> bad_collection = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 9};
  dir.write("cut.ttf", cut);
  dir.write("no_tables.ttf", no_tables);
  dir.write("empty.ttf", {});
  dir.write("bad.ttf", bad_collection);
  const std::pair<std::string, std::string> cases[] = {
      {"cut.ttf", "not a TrueType or OpenType font"},
      {"no_tables.ttf", "not a TrueType or OpenType font"},
      {"empty.ttf", "not a TrueType or OpenType font"},
      {"bad.ttf", "a font collection whose first face cannot be taken out"},
  };
  FontRegistry reg;
  for (const auto& [name, message] : cases) {
    EXPECT_EQ(reg.register_file(dir.path / name, FontSourceKind::File), message) << name;
    EXPECT_FALSE(reg.register_bytes(read_bytes(dir.path / name), name, FontSourceKind::Bundle)) << name;
  }
  reg.register_dir(dir.path);
  EXPECT_TRUE(reg.fonts().empty());
  EXPECT_EQ(reg.get("cut"), nullptr);
  EXPECT_EQ(reg.measure_text("cut", canvas::Pt::from_milli(10000), "abc"),
            FontRegistry().measure_text("cut", canvas::Pt::from_milli(10000), "abc"));
}

// A folder's fonts are read past the tables the registry opens them with
// only when one is used (measured, shaped, asked for a glyph), and then
// whole, once; the others stay unread, and name look-ups read nothing.
TEST(FontRegistry, FilesAreReadWholeOnlyOnFirstUse) {
  ScratchDir dir("first_use");
  const auto sans = read_bytes(kDejaVuSans);
  const auto mono = read_bytes(kDejaVuSansMono);
  dir.write("a.ttf", sans);
  dir.write("b.ttf", mono);
  FontRegistry reg;
  const std::uint64_t before = detail::font_file_bytes_read();
  reg.register_dir(dir.path);
  const std::uint64_t registered = detail::font_file_bytes_read() - before;
  ASSERT_EQ(reg.fonts().size(), 2u);
  // Most of a font file is its outlines, which registration never reads.
  EXPECT_LT(registered, (sans.size() + mono.size()) / 4);
  EXPECT_FALSE(reg.fonts()[0].data.is_read());
  EXPECT_FALSE(reg.fonts()[1].data.is_read());
  EXPECT_EQ(reg.get("DejaVu Sans Mono"), &reg.fonts()[1]);
  EXPECT_TRUE(reg.match_family_face("DejaVu Sans", 700, false));
  EXPECT_EQ(reg.resolution_record("DejaVuSans")->resolved_file_name, "a.ttf");
  EXPECT_EQ(detail::font_file_bytes_read() - before, registered);

  // Each use reads the face once, whichever comes first.
  const std::function<void(const FontRegistry&, const RegisteredFont&)> uses[] = {
      [](const FontRegistry& r, const RegisteredFont& f) {
        (void)r.measure_text(f.name, canvas::Pt::from_milli(10000), "Hello");
      },
      [](const FontRegistry& r, const RegisteredFont& f) { ASSERT_TRUE(r.shape_run(f, "\xCE\xB1\xCE\xB2")); },
      [](const FontRegistry&, const RegisteredFont& f) { EXPECT_GT(f.metrics().ascender, 0); },
      [](const FontRegistry& r, const RegisteredFont& f) { EXPECT_TRUE(r.glyph_index(f, U'\x3B3')); },
  };
  for (const auto& use : uses) {
    use(reg, reg.fonts()[0]);
    EXPECT_TRUE(reg.fonts()[0].data.is_read());
    EXPECT_FALSE(reg.fonts()[1].data.is_read());
    EXPECT_EQ(detail::font_file_bytes_read() - before, registered + sans.size());
  }
  EXPECT_TRUE(reg.fonts()[0].data == sans);
  // Each use alone reads the face, on a file no other registry holds.
  for (const auto& use : uses) {
    ScratchDir other("first_use_alone");
    other.write("b.ttf", mono);
    FontRegistry fresh;
    fresh.register_dir(other.path);
    const std::uint64_t start = detail::font_file_bytes_read();
    use(fresh, fresh.fonts()[0]);
    EXPECT_EQ(detail::font_file_bytes_read() - start, mono.size());
  }
}

// The parser asks for a face's header tables field by field (each table
// directory entry, each name record): registration answers from a window of
// the file, so a face costs a few reads, not hundreds.
TEST(FontRegistry, RegistrationReadsAFaceInFewReads) {
  ScratchDir dir("few_reads");
  dir.write("a.ttf", read_bytes(kDejaVuSans));
  FontRegistry reg;
  const std::uint64_t before = detail::font_file_reads();
  reg.register_dir(dir.path);
  ASSERT_EQ(reg.fonts().size(), 1u);
  EXPECT_LT(detail::font_file_reads() - before, 100u);
}

// A second registry of the same unchanged file reads nothing of it and holds
// the first one's bytes; a file changed since is a file of its own.
TEST(FontRegistry, RegistriesShareOneCopyOfAFile) {
  ScratchDir dir("shared");
  dir.write("a.ttf", read_bytes(kDejaVuSans));
  FontRegistry first;
  ASSERT_EQ(first.register_file(dir.path / "a.ttf", FontSourceKind::File), std::nullopt);
  const std::uint64_t before = detail::font_file_bytes_read();
  FontRegistry second;
  ASSERT_EQ(second.register_file(dir.path / "a.ttf", FontSourceKind::Directory), std::nullopt);
  EXPECT_EQ(detail::font_file_bytes_read(), before);
  EXPECT_EQ(second.fonts()[0].name, first.fonts()[0].name);
  EXPECT_EQ(second.fonts()[0].metrics(), first.fonts()[0].metrics());
  EXPECT_EQ(second.fonts()[0].source_kind, FontSourceKind::Directory);
  EXPECT_EQ(first.fonts()[0].data.data(), second.fonts()[0].data.data());
  ASSERT_FALSE(first.fonts()[0].data.empty());

  dir.write("a.ttf", read_bytes(kDejaVuSansMono));
  FontRegistry third;
  ASSERT_EQ(third.register_file(dir.path / "a.ttf", FontSourceKind::File), std::nullopt);
  EXPECT_EQ(third.fonts()[0].name, "DejaVuSansMono");
  EXPECT_NE(third.fonts()[0].data.data(), first.fonts()[0].data.data());
}

// A file changed, cut short or removed between registration and first use
// gives no bytes and says why; one changed after first use changes nothing.
TEST(FontRegistry, FilesChangedBeforeFirstUseAreRefused) {
  const auto sans = read_bytes(kDejaVuSans);
  const auto mono = read_bytes(kDejaVuSansMono);
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> change;
    const char* why;
  };
  const Case cases[] = {
      {"replaced", [&](const auto& p) { ScratchDir::write_file(p, mono); }, "changed since it was registered"},
      {"truncated", [&](const auto& p) { std::filesystem::resize_file(p, 100); }, "changed since it was registered"},
      {"removed", [&](const auto& p) { std::filesystem::remove(p); }, "cannot be read since it was registered"},
      {"same size, other bytes",
       [&](const auto& p) {
         auto other = sans;
         std::fill(other.begin(), other.begin() + 12, 0);
         ScratchDir::write_file(p, other);
       },
       "changed since it was registered"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir("changed");
    dir.write("f.ttf", sans);
    FontRegistry reg;
    ASSERT_EQ(reg.register_file(dir.path / "f.ttf", FontSourceKind::File), std::nullopt);
    c.change(dir.path / "f.ttf");
    const RegisteredFont& font = reg.fonts()[0];
    EXPECT_TRUE(font.data.empty());
    const auto why = font.data.unavailable();
    ASSERT_TRUE(why);
    EXPECT_NE(why->find(c.why), std::string::npos) << *why;
    EXPECT_EQ(reg.shape_run(font, "abc"), std::nullopt);
    EXPECT_EQ(reg.glyph_index(font, U'a'), std::nullopt);
    EXPECT_FALSE(font.metrics_known());
    EXPECT_EQ(font.metrics(), FontMetrics());
    // Measured as a font the registry does not hold.
    EXPECT_EQ(reg.measure_text("DejaVuSans", canvas::Pt::from_milli(10000), "abc"),
              FontRegistry().measure_text("DejaVuSans", canvas::Pt::from_milli(10000), "abc"));
  }
  ScratchDir dir("changed_after");
  dir.write("f.ttf", sans);
  FontRegistry reg;
  ASSERT_EQ(reg.register_file(dir.path / "f.ttf", FontSourceKind::File), std::nullopt);
  ASSERT_TRUE(reg.shape_run(reg.fonts()[0], "abc"));
  std::filesystem::resize_file(dir.path / "f.ttf", 100);
  EXPECT_TRUE(reg.fonts()[0].data == sans);
  EXPECT_EQ(reg.fonts()[0].data.unavailable(), std::nullopt);
}

// Faces of one typographic family are matched by slant, then weight as CSS
// orders them; widths other than normal come only when nothing else does.
TEST(FontRegistry, MatchesFamilyFacesByWeightAndSlant) {
  FontRegistry reg;
  reg.register_dir("/usr/share/fonts/truetype/dejavu");
  if (reg.fonts().empty()) GTEST_SKIP() << "DejaVu is not installed";
  const auto face = [&](std::uint16_t weight, bool italic) {
    const auto index = reg.match_family_face("'DejaVu Sans'", weight, italic);
    return index ? reg.fonts()[*index].name : std::string("none");
  };
  const std::tuple<std::uint16_t, bool, const char*> cases[] = {
      {100, false, "DejaVuSans-ExtraLight"}, {300, false, "DejaVuSans-ExtraLight"}, {400, false, "DejaVuSans"},
      {500, false, "DejaVuSans"},            {550, false, "DejaVuSans-Bold"},       {900, false, "DejaVuSans-Bold"},
      {200, true, "DejaVuSans-Oblique"},     {800, true, "DejaVuSans-BoldOblique"},
  };
  for (const auto& [weight, italic, want] : cases) EXPECT_EQ(face(weight, italic), want) << weight << italic;
  EXPECT_FALSE(reg.match_family_face("DejaVu Sans Condensed", 400, false));
  EXPECT_EQ(weight_match_rank(400, 500), 100);
  EXPECT_LT(weight_match_rank(400, 300), weight_match_rank(400, 600));
  EXPECT_LT(weight_match_rank(300, 200), weight_match_rank(300, 400));
  EXPECT_LT(weight_match_rank(600, 800), weight_match_rank(600, 500));
}

// The standard names come to mean registered faces of their class, the
// metric twin first; a name a font claimed itself keeps it.
TEST(FontRegistry, StandardNamesMeanRegisteredFacesWhenAsked) {
  FontRegistry reg;
  reg.register_dir("/usr/share/fonts/truetype/dejavu");
  reg.register_dir("/usr/share/fonts/truetype/liberation2");
  if (reg.fonts().size() < 30) GTEST_SKIP() << "DejaVu and Liberation are not installed";
  EXPECT_EQ(reg.get("Helvetica"), nullptr);
  EXPECT_EQ(reg.use_registered_standard_faces(), 12u);
  const std::pair<const char*, const char*> cases[] = {
      {"Helvetica", "LiberationSans"},       {"Helvetica-BoldOblique", "LiberationSans-BoldItalic"},
      {"Times-Roman", "LiberationSerif"},    {"Times-Italic", "LiberationSerif-Italic"},
      {"courier-bold", "LiberationMono-Bold"},
  };
  for (const auto& [name, want] : cases) {
    ASSERT_NE(reg.get(name), nullptr) << name;
    EXPECT_EQ(reg.get(name)->name, want) << name;
  }
  EXPECT_EQ(reg.get("Symbol"), nullptr);
  FontRegistry dejavu;
  dejavu.register_dir("/usr/share/fonts/truetype/dejavu");
  dejavu.use_registered_standard_faces();
  EXPECT_EQ(dejavu.get("Courier-Oblique")->name, "DejaVuSansMono-Oblique");
  EXPECT_EQ(dejavu.get("Times-Bold")->name, "DejaVuSerif-Bold");
}

}  // namespace
}  // namespace qv::font
