#include "pdfread/to_unicode.h"

#include <gtest/gtest.h>

namespace qv::pdfread {
namespace {

ToUnicodeMap parse(std::string_view s) {
  return parse_to_unicode_cmap(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}

ToUnicodeMap bfchar(std::string_view line) { return parse("1 beginbfchar\n" + std::string(line) + "\nendbfchar\n"); }
ToUnicodeMap bfrange(std::string_view line) {
  return parse("1 beginbfrange\n" + std::string(line) + "\nendbfrange\n");
}

TEST(ToUnicode, CharLines) {
  const struct {
    std::string_view line;
    ToUnicodeMap expected;
  } cases[] = {
      {"<01> <0041>", {{1, "A"}}},
      {"<0041> <0042>", {{0x41, "B"}}},
      {"<01> <0041> <02> <0042>", {{1, "A"}}},
      {"<01> <00 66 00 66>", {{1, "ff"}}},
      {"<01> <D835DC00>", {{1, "\U0001D400"}}},
      {"<01> <D835>", {{1, "\uFFFD"}}},
      {"<01> <414243>", {{1, "ABC"}}},
      {"<01> <5>", {{1, "P"}}},
      {"<00G1> <01> <0041>", {{1, "A"}}},  // the bad token is dropped
      {"<010203> <0041>", {}},             // a three-byte code
      {"<> <0041>", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(bfchar(c.line), c.expected) << c.line;
}

TEST(ToUnicode, RangeLines) {
  const struct {
    std::string_view line;
    ToUnicodeMap expected;
  } cases[] = {
      {"<0003> <0005> <0041>", {{3, "A"}, {4, "B"}, {5, "C"}}},
      {"<0003> <0005> [<0041> <0042>]", {{3, "A"}, {4, "B"}}},
      {"<0005> <0003> <0041>", {}},
      {"<FFFE> <FFFF> <FFFE>", {{0xFFFE, "\uFFFE"}, {0xFFFF, "\uFFFF"}}},
      {"<0001> <0002> <FFFF>", {{1, "\uFFFF"}, {2, "\uFFFF"}}},
      {"<0001> <0001> <D800>", {}},
      {"<0001> <0001> <00 66 00 66>", {}},
      {"<FFFF> <FFFF> [<0041> <0042>]", {{0xFFFF, "A"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(bfrange(c.line), c.expected) << c.line;
}

TEST(ToUnicode, SectionsAndLineEnds) {
  // Carriage returns alone do not end lines: one long line, no section.
  EXPECT_TRUE(parse("1 beginbfchar\r<01> <0041>\rendbfchar\r").empty());
  EXPECT_EQ(parse("1 beginbfchar\r\n<01> <0041>\r\nendbfchar\r\n"), (ToUnicodeMap{{1, "A"}}));
  EXPECT_TRUE(parse("1 beginbfrange <20> <20> <0020> endbfrange\n").empty());
  // Lines outside any section, and other sections, add nothing.
  EXPECT_TRUE(parse("<01> <0041>\n1 begincidchar\n<01> 5\nendcidchar\n").empty());
  // A later mapping replaces an earlier one.
  EXPECT_EQ(parse("2 beginbfchar\n<01> <0041>\n<01> <0042>\nendbfchar\n"), (ToUnicodeMap{{1, "B"}}));
}

TEST(ToUnicode, RangeWorkIsBounded) {
  // 100,000 lines of full-width ranges would be 6.5e9 mappings.
  std::string cmap = "1 beginbfrange\n";
  for (int i = 0; i < 100'000; ++i) cmap += "<0000> <FFFF> <0041>\n";
  const ToUnicodeMap m = parse(cmap + "endbfrange\n");
  EXPECT_EQ(m.size(), 65536u - 2048);  // every code but the surrogates, from the first lines
}

TEST(ToUnicode, Utf16Decoding) {
  EXPECT_EQ(decode_utf16be_text(""), "");
  EXPECT_EQ(decode_utf16be_text(std::string("\x00\x41\xDC\x00", 4)), "A\uFFFD");
  EXPECT_EQ(decode_utf16be_text("\xC3\xA9X"), "\u00E9X");
  EXPECT_EQ(parse_hex_tokens("<41> <4"), (std::vector<std::string>{"A", "@"}));
}

}  // namespace
}  // namespace qv::pdfread
