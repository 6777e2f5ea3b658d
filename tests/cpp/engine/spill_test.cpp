/*
 * Tests the binary form in which a Document is written to temporary files, and the store that owns
 * those files. The format tests encode and decode in memory and compare whole documents, exact
 * bytes or error messages; several patch bytes at known offsets. The encoding starts with two
 * 8-byte page sides and a 4-byte page count; a page is a 4-byte command count and its commands, a
 * command one tag byte and its fields. In a one-page document the first tag is thus at offset 24.
 * The store tests use real files, which are deleted on reading or when the store ends.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "engine/spill.h"
#include "render_test_support.h"

namespace qv::engine {
namespace {

using namespace canvas;
using testing_support::ScratchDir;
namespace fs = std::filesystem;

Pt milli(std::int64_t m) { return Pt::from_milli(m); }

// Gives the filter fields differing values, so that two fields swapped in encoding or decoding
// show up in the comparison. The shadows differ in their first length, 0, 1, 2 thousandths of a
// point and so on, and their last flag alternates, so a lost or reordered shadow changes the
// result.
PaintFilterSpec sample_filter(std::size_t shadows) {
  PaintFilterSpec f;
  f.saturate = 0.5f;
  f.brightness = 1.25f;
  f.contrast = 2.0f;
  f.invert = 0.1f;
  f.sepia = 0.2f;
  f.hue_rotate = 3.5f;
  f.opacity = 0.75f;
  f.blur_radius = milli(2500);
  for (std::size_t i = 0; i < shadows; ++i) {
    f.drop_shadows.push_back(FilterDropShadowSpec{milli(static_cast<std::int64_t>(i)), milli(-7), milli(1000),
                                                  Color{0.1f, 0.2f, 0.3f}, 0.5f, i % 2 == 0});
  }
  return f;
}

// One command of every kind, with fields that are not the defaults.
std::vector<Command> every_kind() {
  // The order must follow Command::kind(): the bijection test expects the element at index k to
  // have kind k. A new kind needs an entry at its own position here, or the size check against
  // kCommandKinds fails.
  std::vector<Command> v;
  v.emplace_back(cmd::SaveState{});
  v.emplace_back(cmd::RestoreState{});
  v.emplace_back(cmd::Translate{milli(1500), milli(-2250)});
  v.emplace_back(cmd::Scale{2.0f, -0.5f});
  v.emplace_back(cmd::Rotate{0.25f});
  v.emplace_back(cmd::ConcatMatrix{1.0f, 0.5f, -0.5f, 1.0f, milli(10), milli(-20)});
  // The ä takes two bytes in UTF-8, so the value has five characters but six bytes, and a length
  // counted in characters would not bring it back.
  v.emplace_back(cmd::Meta{"qv.key", "välue"});
  v.emplace_back(cmd::SetFillColor{Color{0.25f, 0.5f, 0.75f}});
  v.emplace_back(cmd::SetStrokeColor{Color{1.0f, 0.0f, 0.125f}});
  v.emplace_back(cmd::SetLineWidth{milli(750)});
  v.emplace_back(cmd::SetLineCap{2});
  v.emplace_back(cmd::SetLineJoin{200});  // any byte is kept
  v.emplace_back(cmd::SetMiterLimit{milli(4000)});
  v.emplace_back(cmd::SetDash{{milli(3000), milli(1500)}, milli(500)});
  v.emplace_back(cmd::SetOpacity{0.5f, 0.25f});
  v.emplace_back(cmd::SetBlendMode{BlendMode::PlusDarker});
  v.emplace_back(cmd::ApplyBackdropFilter{milli(1), milli(2), milli(3), milli(4), milli(5), sample_filter(2)});
  v.emplace_back(cmd::SetFontName{"DejaVuSans-Bold"});
  v.emplace_back(cmd::SetFontSize{milli(12000)});
  v.emplace_back(cmd::ClipRect{milli(1), milli(2), milli(300), milli(400)});
  v.emplace_back(cmd::ClipPath{true});
  v.emplace_back(cmd::ShadingFill{Shading(shading::Axial{0, 1, 2, 3, {{0.0f, Color{1, 0, 0}}, {1.0f, Color{0, 0, 1}}}})});
  v.emplace_back(cmd::MoveTo{milli(5), milli(6)});
  v.emplace_back(cmd::LineTo{milli(7), milli(8)});
  v.emplace_back(cmd::CurveTo{milli(1), milli(2), milli(3), milli(4), milli(5), milli(6)});
  v.emplace_back(cmd::ClosePath{});
  v.emplace_back(cmd::Fill{});
  v.emplace_back(cmd::FillEvenOdd{});
  v.emplace_back(cmd::Stroke{});
  v.emplace_back(cmd::FillStroke{});
  v.emplace_back(cmd::FillStrokeEvenOdd{});
  v.emplace_back(cmd::DrawString{milli(72000), milli(100), "Hello"});
  v.emplace_back(cmd::DrawStringTransformed{milli(1), milli(2), "tilted", 0.9f, 0.1f, -0.1f, 0.9f});
  v.emplace_back(cmd::DrawGlyphRun{milli(3), milli(4), {1, 65535}, {{milli(600), milli(0)}, {milli(700), milli(-1)}},
                                   1.0f, 0.0f, 0.2f, 1.0f});
  v.emplace_back(cmd::DrawRect{milli(10), milli(20), milli(30), milli(40)});
  v.emplace_back(cmd::DrawImage{milli(1), milli(2), milli(3), milli(4), "data:image/png;base64,AAAA"});
  v.emplace_back(cmd::DefineForm{"form-a", milli(100), milli(50), {Command(cmd::Fill{}), Command(cmd::Stroke{})}});
  v.emplace_back(cmd::DefineIsolatedForm{"form-b", milli(10), milli(5), {Command(cmd::ClosePath{})}});
  v.emplace_back(cmd::DrawForm{milli(1), milli(2), milli(3), milli(4), "form-a"});
  v.emplace_back(cmd::DrawFilteredForm{milli(1), milli(2), milli(3), milli(4), "form-b", sample_filter(1)});
  v.emplace_back(cmd::BeginTag{.role = "TH", .mcid = 7u, .table_id = 3u, .col_index = std::uint16_t{2}, .alt = std::string("alt text"), .scope = std::string("Column")});
  v.emplace_back(cmd::EndTag{});
  v.emplace_back(cmd::BeginArtifact{std::string("Pagination")});
  v.emplace_back(cmd::BeginOptionalContent{"watermark"});
  v.emplace_back(cmd::EndMarkedContent{});
  return v;
}

// Puts the commands on a single page, which keeps the byte offsets used below fixed. The default
// size is A4 in thousandths of a point: 595280 by 841890 is 595.28 by 841.89 pt.
Document doc_of(std::vector<Command> commands, Size size = Size{milli(595280), milli(841890)}) {
  Document d;
  d.page_size = size;
  d.pages.push_back(Page{std::move(commands)});
  return d;
}

util::Result<Document, util::IoError> round_trip(const Document& d) {
  const std::vector<std::uint8_t> bytes = spill_encode_document(d);
  return spill_decode_document(bytes);
}

// Skips width (8), height (8), page count (4) and command count (4) and so reads the byte at
// offset 24. This works because doc_of makes the command the first one on the first page.
std::uint8_t first_command_tag(const Command& c) {
  const Document d = doc_of({c});
  return spill_encode_document(d)[8 + 8 + 4 + 4];
}

// Covers what every_kind leaves at its defaults: the language of a tag, and an artifact without a
// subtype whose second field is true. The absent subtype must not disturb the field after it.
TEST(SpillFormat, TagLanguageAndCopiedTextRoundTrip) {
  const Document d = doc_of({cmd::BeginTag{.role = "P", .mcid = 8u, .lang = std::string("el")}, cmd::EndTag{},
                             cmd::BeginArtifact{std::nullopt, true}, cmd::EndMarkedContent{}});
  auto back = round_trip(d);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, d);
}

TEST(SpillFormat, ReplacementTextsOfStringsRoundTrip) {
  // Set, set and empty, and unset stay apart.
  cmd::DrawString whole{milli(1), milli(2), "incompre-"};
  whole.actual_text = std::string("incomprehensible");
  cmd::DrawString rest{milli(1), milli(16), "hensible"};
  rest.actual_text = std::string();
  const Document d = doc_of({whole, rest, cmd::DrawString{milli(1), milli(30), "plain"}});
  auto back = round_trip(d);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, d);
  const auto& cmds = back->pages[0].commands;
  EXPECT_EQ(cmds[1].get_if<cmd::DrawString>()->actual_text.as_optional(), std::optional<std::string>(""));
  EXPECT_FALSE(cmds[2].get_if<cmd::DrawString>()->actual_text.has_value());
}

// Proves a one-to-one mapping by counting: 45 kinds give tags from 1 to 45 with none repeated. A
// round trip alone would still pass if two tags were swapped in encoder and decoder alike, so some
// tag numbers are also checked as constants after the loop.
TEST(SpillFormat, EveryKindRoundTripsAndTagsAreABijection) {
  const std::vector<Command> all = every_kind();
  ASSERT_EQ(all.size(), kCommandKinds);
  std::vector<bool> seen(46, false);
  for (std::size_t k = 0; k < all.size(); ++k) {
    ASSERT_EQ(all[k].kind(), k) << "sample list out of order at " << k;
    const std::uint8_t tag = first_command_tag(all[k]);
    ASSERT_GE(tag, 1);
    // The bounds are asserted before seen is indexed, because a larger tag would reach past its 46
    // slots. Slot 0 stays unused.
    ASSERT_LE(tag, 45);
    EXPECT_FALSE(seen[tag]) << "tag " << int(tag) << " used twice";
    seen[tag] = true;
    EXPECT_EQ(spill_kind_of_tag(tag), k);
  }
  // A few fixed points of the table.
  EXPECT_EQ(first_command_tag(cmd::ConcatMatrix{}), 41);
  EXPECT_EQ(first_command_tag(cmd::SetBlendMode{}), 42);
  EXPECT_EQ(first_command_tag(cmd::DrawGlyphRun{}), 39);
  EXPECT_EQ(first_command_tag(cmd::DefineIsolatedForm{}), 45);
  EXPECT_EQ(first_command_tag(cmd::BeginTag{}), 32);

  // The empty page in the middle shows that a command count of 0 takes nothing from the page after
  // it.
  Document d = doc_of(all);
  d.pages.push_back(Page{});
  d.pages.push_back(Page{{Command(cmd::SaveState{})}});
  auto back = round_trip(d);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back.value(), d);
  // Re-encoding what was read gives the same bytes.
  EXPECT_EQ(spill_encode_document(back.value()), spill_encode_document(d));
}

TEST(SpillFormat, ExactBytesOfSmallDocuments) {
  Document empty;
  empty.page_size = Size{milli(100000), milli(200000)};
  const auto bytes = spill_encode_document(empty);
  ASSERT_EQ(bytes.size(), 20u);
  // 100000 is 0x0186A0 and 200000 is 0x030D40, stored low byte first in eight bytes each. The last
  // four zeros are the page count, which makes 8 + 8 + 4 = 20 bytes.
  const std::vector<std::uint8_t> expected = {0xA0, 0x86, 0x01, 0, 0, 0, 0, 0, 0x40, 0x0D, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(bytes, expected);
  auto back = spill_decode_document(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->page_size, empty.page_size);
  EXPECT_TRUE(back->pages.empty());

  // From offset 16 on: page count 1 and command count 2 in four bytes each, then the tags 1 and 2.
  // These commands have no fields and take just their tag byte.
  const auto two = spill_encode_document(doc_of({Command(cmd::SaveState{}), Command(cmd::RestoreState{})}));
  EXPECT_EQ(std::vector<std::uint8_t>(two.begin() + 16, two.end()),
            (std::vector<std::uint8_t>{1, 0, 0, 0, 2, 0, 0, 0, 1, 2}));

  const auto str = spill_encode_document(doc_of({Command(cmd::SetFontName{""})}));
  EXPECT_EQ(std::vector<std::uint8_t>(str.begin() + 24, str.end()), (std::vector<std::uint8_t>{15, 0, 0, 0, 0}));
}

// Lengths are stored in whole thousandths of a point, so finer values are rounded on writing and
// come back changed. One point is 2^32 raw units, so 2^28 is 1/16 pt, or 62.5 thousandths, and
// becomes 63; its negative becomes -63, not -62. Lengths made with milli are already on that grid,
// which is what lets the other tests compare documents for equality.
TEST(SpillFormat, LengthsRoundHalfAwayFromZero) {
  // 0.0625 pt is exact in the fixed-point grid: 62.5 thousandths.
  const Pt sixteenth = Pt::from_raw(std::int64_t{1} << 28);
  for (const auto& [len, milli_expected] : std::vector<std::pair<Pt, std::int64_t>>{
           {sixteenth, 63}, {Pt::from_raw(-(std::int64_t{1} << 28)), -63}, {Pt(), 0}, {milli(123456), 123456}}) {
    const auto bytes = spill_encode_document(doc_of({Command(cmd::SetLineWidth{len})}));
    std::int64_t stored;
    // The value follows the tag at offset 24. memcpy avoids an unaligned 64-bit read; it takes the
    // bytes in host order, which matches the encoding on a little-endian machine.
    std::memcpy(&stored, bytes.data() + 25, 8);
    EXPECT_EQ(stored, milli_expected);
    auto back = spill_decode_document(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pages[0].commands[0].get_if<cmd::SetLineWidth>()->width, Pt::from_milli(milli_expected));
  }
}

// Byte-level edits of an encoded one-command page.
std::vector<std::uint8_t> one_command(const Command& c) { return spill_encode_document(doc_of({c})); }

TEST(SpillFormat, LenientBytesReadAsSpecified) {
  auto blend = one_command(cmd::SetBlendMode{BlendMode::Multiply});
  // The mode is the last byte of this encoding. 18 has no mode of its own and reads as Normal
  // instead of failing, while 17, just below it, still reads as PlusDarker.
  blend.back() = 18;
  auto read = spill_decode_document(blend);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->pages[0].commands[0].get_if<cmd::SetBlendMode>()->mode, BlendMode::Normal);
  blend.back() = 17;
  read = spill_decode_document(blend);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->pages[0].commands[0].get_if<cmd::SetBlendMode>()->mode, BlendMode::PlusDarker);

  // An optional's presence byte 2 reads as present; a boolean 7 as true.
  auto artifact = one_command(cmd::BeginArtifact{std::string("x")});
  artifact[25] = 2;
  read = spill_decode_document(artifact);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->pages[0].commands[0].get_if<cmd::BeginArtifact>()->subtype, std::optional<std::string>("x"));
  auto clip = one_command(cmd::ClipPath{true});
  clip.back() = 7;
  read = spill_decode_document(clip);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->pages[0].commands[0].get_if<cmd::ClipPath>()->evenodd);
}

TEST(SpillFormat, DamagedFilesFailCleanly) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* message_part;
  };
  auto unknown_tag = one_command(cmd::Fill{});
  // Fill has no fields, so its tag is the last byte. 46 is one above the highest tag and the 0
  // used next is one below the lowest.
  unknown_tag.back() = 46;
  auto zero_tag = one_command(cmd::Fill{});
  zero_tag.back() = 0;
  auto shading = one_command(cmd::ShadingFill{Shading(shading::Radial{})});
  shading[25] = 3;
  auto bad_utf8 = one_command(cmd::SetFontName{"ab"});
  // 0xFF occurs nowhere in valid UTF-8. Overwriting the last letter leaves the stored length
  // correct, so it is the text check that fails.
  bad_utf8.back() = 0xFF;
  // Absurd counts: a page count, a command count, a string length, a dash
  // list and a shadow list far beyond what the file holds.
  auto pages = spill_encode_document(Document{});
  // Four bytes of 0xFF make a count of 4294967295. The page count is at 16, the command count at
  // 20, and a length or list count that opens a command's fields at 25.
  std::memset(pages.data() + 16, 0xFF, 4);
  auto commands = one_command(cmd::Fill{});
  std::memset(commands.data() + 20, 0xFF, 4);
  auto string = one_command(cmd::SetFontName{"ab"});
  std::memset(string.data() + 25, 0xFF, 4);
  auto dash = one_command(cmd::SetDash{{milli(1)}, milli(0)});
  std::memset(dash.data() + 25, 0xFF, 4);
  auto shadows = one_command(cmd::ApplyBackdropFilter{milli(0), milli(0), milli(0), milli(0), milli(0), sample_filter(0)});
  // With no shadows the filter ends in its shadow count, which therefore forms the last four bytes
  // of the whole encoding.
  std::memset(shadows.data() + shadows.size() - 4, 0xFF, 4);

  const std::vector<Case> cases = {
      {"tag 46", unknown_tag, "unknown spill command tag 46"},
      {"tag 0", zero_tag, "unknown spill command tag 0"},
      {"shading", shading, "unknown shading tag 3"},
      {"utf-8", bad_utf8, "UTF-8"},
      {"pages", pages, "invalid data"},
      {"commands", commands, "invalid data"},
      {"string", string, "invalid data"},
      {"dash", dash, "invalid data"},
      {"shadows", shadows, "invalid data"},
  };
  for (const Case& c : cases) {
    auto r = spill_decode_document(c.bytes);
    ASSERT_FALSE(r) << c.name;
    EXPECT_NE(r.error().message.find(c.message_part), std::string::npos) << c.name << ": " << r.error().message;
  }

  // Every truncation of a full document ends in an end-of-file error.
  const auto full = spill_encode_document(doc_of(every_kind()));
  // Tries every seventh length, starting with the empty input. A cut can leave a count whose
  // elements are gone, so invalid data is accepted here besides the end-of-file message.
  for (std::size_t cut = 0; cut < full.size(); cut += 7) {
    auto r = spill_decode_document(std::span<const std::uint8_t>(full.data(), cut));
    ASSERT_FALSE(r) << cut;
    EXPECT_TRUE(r.error().message.find("end of spill file") != std::string::npos ||
                r.error().message.find("invalid data") != std::string::npos)
        << cut << ": " << r.error().message;
  }
  auto eof = spill_decode_document(std::span<const std::uint8_t>(full.data(), full.size() - 1));
  ASSERT_FALSE(eof);
  EXPECT_NE(eof.error().message.find("end of spill file"), std::string::npos) << eof.error().message;
}

TEST(SpillFormat, NestedFormsAndManyShadows) {
  cmd::DefineForm inner{"inner", milli(1), milli(2), {Command(cmd::MoveTo{milli(1), milli(1)}), Command(cmd::Fill{})}};
  cmd::DefineIsolatedForm outer{"outer", milli(3), milli(4), {Command(cmd::SaveState{}), Command(inner),
                                                               Command(cmd::RestoreState{})}};
  for (std::size_t shadows : {std::size_t{64}, std::size_t{65}, std::size_t{300}}) {
    const Document d = doc_of({Command(outer), Command(cmd::DrawFilteredForm{milli(0), milli(0), milli(3), milli(4),
                                                                              "outer", sample_filter(shadows)})});
    auto back = round_trip(d);
    ASSERT_TRUE(back) << shadows << ": " << back.error().message;
    EXPECT_EQ(back.value(), d);
  }

  // Nesting deeper than the PDF writer draws is cut (its content dropped),
  // never refused or recursed into without bound.
  Command deepest = cmd::DefineForm{"f", milli(1), milli(1), {Command(cmd::Fill{})}};
  // Wraps the form in 200 more, each built from a copy of the current value before the assignment
  // replaces it. That gives 201 nested levels.
  for (int i = 0; i < 200; ++i) deepest = Command(cmd::DefineForm{"f", milli(1), milli(1), {deepest}});
  auto back = round_trip(doc_of({deepest}));
  ASSERT_TRUE(back) << back.error().message;
  std::size_t depth = 0;
  const Command* at = &back->pages[0].commands[0];
  // Follows the first command of each form downwards. The form at the cut is kept but empty, so it
  // is counted before the loop stops, which gives the limit plus one. Without a cut the walk would
  // count 201 forms and end at the Fill, where get_if returns null.
  while (const auto* f = at->get_if<cmd::DefineForm>()) {
    ++depth;
    if (f->commands.empty()) break;
    at = &f->commands[0];
  }
  EXPECT_EQ(depth, kSpillMaxFormDepth + 1);
}

// --- the store --------------------------------------------------------------

mode_t mode_of(const fs::path& p) {
  // lstat looks at the path itself, so a symbolic link would not pass off its target's mode as its
  // own. If the call fails, the zeroed struct makes the result 0, which matches none of the
  // expected modes. EXPECT is needed because ASSERT cannot be used in a function that returns a
  // value.
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

TEST(SpillStore, PrivateDirectoryModesNamesAndCleanup) {
  ScratchDir scratch;
  // Declared outside the block so that the path can still be checked after the store has ended.
  fs::path dir;
  {
    auto made = SpillStore::create(scratch.path());
    ASSERT_TRUE(made) << made.error().message;
    SpillStore& store = *made.value();
    dir = store.dir();
    EXPECT_EQ(dir.parent_path(), scratch.path());
    EXPECT_EQ(mode_of(dir), 0700u);

    const Document d = doc_of(every_kind());
    auto p0 = spill_write_document(store, d);
    ASSERT_TRUE(p0) << p0.error().message;
    EXPECT_EQ(p0->filename(), "quirevane_spill_0.bin");
    EXPECT_EQ(mode_of(*p0), 0600u);
    auto p1 = spill_write_document(store, Document{});
    ASSERT_TRUE(p1);
    EXPECT_EQ(p1->filename(), "quirevane_spill_1.bin");
    EXPECT_EQ(store.files(), 2u);
    // Has to be compared while p0 exists, since reading it back deletes it. The 20 bytes are the
    // empty document written as p1.
    EXPECT_EQ(store.bytes(), fs::file_size(*p0) + 20);

    auto back = spill_read_document(store, *p0);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back.value(), d);
    EXPECT_FALSE(fs::exists(*p0));  // deleted on read
    // p1 is never read: the store's end removes it.
  }
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_TRUE(fs::is_empty(scratch.path()));
}

TEST(SpillStore, PlantedLinkIsNotFollowedAndFailedNumberIsUsedUp) {
  ScratchDir scratch;
  const fs::path victim = scratch / "victim.txt";
  { std::ofstream(victim) << "keep me"; }
  auto made = SpillStore::create(scratch.path());
  ASSERT_TRUE(made);
  SpillStore& store = *made.value();
  // Takes the name that the store will use first. The write must fail without going through the
  // link, which the victim's unchanged text confirms.
  fs::create_symlink(victim, store.dir() / "quirevane_spill_0.bin");
  auto refused = spill_write_document(store, doc_of(every_kind()));
  ASSERT_FALSE(refused);
  EXPECT_EQ(testing_support::read_file(victim), "keep me");
  EXPECT_EQ(store.files(), 0u);
  // Number 0 is spent although files() is still 0, so the next file gets number 1.
  auto next = spill_write_document(store, Document{});
  ASSERT_TRUE(next);
  EXPECT_EQ(next->filename(), "quirevane_spill_1.bin");

  // Reading back a planted link is refused too.
  fs::remove(*next);
  fs::create_symlink(victim, *next);
  EXPECT_FALSE(spill_read_document(store, *next));
  EXPECT_TRUE(fs::exists(victim));
}

// Both stores are alive at once under one parent. Their first files have the same name, so it is
// the differing directories that keep the contents apart.
TEST(SpillStore, ConcurrentStoresInOneDirectoryStayApart) {
  ScratchDir scratch;
  auto a = SpillStore::create(scratch.path());
  auto b = SpillStore::create(scratch.path());
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_NE(a.value()->dir(), b.value()->dir());
  const Document da = doc_of({Command(cmd::DrawString{milli(1), milli(1), "a"})});
  const Document db = doc_of({Command(cmd::DrawString{milli(1), milli(1), "b"})});
  auto pa = spill_write_document(*a.value(), da);
  auto pb = spill_write_document(*b.value(), db);
  ASSERT_TRUE(pa);
  ASSERT_TRUE(pb);
  EXPECT_EQ(pa->filename(), pb->filename());
  EXPECT_EQ(spill_read_document(*a.value(), *pa).value(), da);
  EXPECT_EQ(spill_read_document(*b.value(), *pb).value(), db);
}

TEST(SpillStore, MissingParentFails) {
  ScratchDir scratch;
  auto made = SpillStore::create(scratch / "missing");
  ASSERT_FALSE(made);
  EXPECT_NE(made.error().message.find("os error"), std::string::npos) << made.error().message;
}

}  // namespace
}  // namespace qv::engine
