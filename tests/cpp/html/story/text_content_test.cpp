/*
 * Checks the steps that turn DOM text into the text of a paragraph. Tables of cases drive
 * white-space handling and case transforms as plain string functions, and parsed documents then
 * show how collect_text gathers raw text and how element_text applies a white-space mode to it.
 * The last test checks that characters without a glyph are reported per code point.
 */
#include "html/story/text_content.h"

#include <gtest/gtest.h>

#include <string>

#include "font/font_registry.h"
#include "html/dom/dom.h"
#include "style/record/text_style.h"

namespace qv::html {
namespace {

using style::TextTransform;
using style::WhiteSpace;

struct WhiteSpaceCase {
  WhiteSpace mode;
  std::string input;
  std::string expected;
};

TEST(TextContent, WhiteSpaceModes) {
  // A lone CR depends on the mode: PreLine treats it as a space, so "a\rb" gives "a b", while Pre
  // makes it a line feed. In "\r\r\n" the first CR is one break and the CRLF another, hence two
  // line feeds. PreserveSpaces turns a tab or a line break into one space without merging
  // neighbours, so tab plus space stays two spaces, and a form feed is left as it is. No-break
  // spaces collapse and are trimmed like ordinary ones.
  const WhiteSpaceCase cases[] = {
      // Collapsing modes: runs become one space, ends trimmed.
      {WhiteSpace::Normal, "  a \t\r\n b  ", "a b"},
      {WhiteSpace::Normal, " \t\r\n ", ""},
      {WhiteSpace::Normal, "", ""},
      {WhiteSpace::Normal, "a\u00A0b", "a b"},
      {WhiteSpace::Normal, "a\u2007\u202F\u3000b", "a b"},
      {WhiteSpace::Normal, "a\u0001b", "a\u0001b"},
      {WhiteSpace::Normal, "\u00A0a\u00A0", "a"},
      {WhiteSpace::NoWrap, "a\n\nb", "a b"},
      // Zero-width space is no white space.
      {WhiteSpace::Normal, "a\u200Bb", "a\u200Bb"},
      // PreLine keeps one LF per run of line breaks, drops the space before.
      {WhiteSpace::PreLine, "a  \n  b", "a\n b"},
      {WhiteSpace::PreLine, "a\n\n\nb", "a\nb"},
      {WhiteSpace::PreLine, "a \n \n b", "a\n b"},
      {WhiteSpace::PreLine, "a\rb", "a b"},
      {WhiteSpace::PreLine, "a\r\nb", "a\nb"},
      {WhiteSpace::PreLine, "\n\na\n", "a"},
      // Preserving modes: only line breaks are unified.
      {WhiteSpace::Pre, "a\r\nb\rc", "a\nb\nc"},
      {WhiteSpace::Pre, "  a\t\fb  ", "  a\t\fb  "},
      {WhiteSpace::PreWrap, "\r\r\n", "\n\n"},
      {WhiteSpace::BreakSpaces, " x\r", " x\n"},
      {WhiteSpace::PreserveSpaces, "a\t b\r\nc", "a  b c"},
      {WhiteSpace::PreserveSpaces, "\f\n", "\f "},
  };
  for (const WhiteSpaceCase& c : cases) {
    EXPECT_EQ(apply_white_space(c.input, c.mode), c.expected)
        << "mode " << static_cast<int>(c.mode) << " input [" << c.input << "]";
  }
}

TEST(TextContent, WhiteSpaceLeavesInvalidBytesAlone) {
  // A stray byte is no white space and survives collapsing unchanged.
  const std::string bad = std::string("a \xff  b\xc3");
  // The two spaces after 0xFF still collapse to one, and the final 0xC3, a lead byte with nothing
  // after it, is kept too.
  EXPECT_EQ(apply_white_space(bad, WhiteSpace::Normal), std::string("a \xff b\xc3"));
}

struct TransformCase {
  TextTransform transform;
  std::string input;
  std::string expected;
};

TEST(TextContent, TextTransforms) {
  // The length may change: "ß" becomes "SS", and "İ" becomes "i" with a combining dot. Capitalize
  // starts a word only after white space, so "wide" after a hyphen and "test" after a bracket stay
  // lower case, and it leaves the rest of the word alone, as "ALREADY" shows.
  const TransformCase cases[] = {
      {TextTransform::None, "MiXed ß", "MiXed ß"},
      {TextTransform::Uppercase, "straße", "STRASSE"},
      {TextTransform::Uppercase, "ǆemal ﬁ", "ǄEMAL FI"},
      {TextTransform::Lowercase, "HELLO İ", "hello i̇"},
      // Final sigma at the end of a word only.
      {TextTransform::Lowercase, "ΟΔΟΣ ΣΑ", "οδος σα"},
      {TextTransform::Capitalize, "hello wörld-wide (test) ßig", "Hello Wörld-wide (test) SSig"},
      {TextTransform::Capitalize, "a\u00A0b\tc 1d", "A\u00A0B\tC 1d"},
      {TextTransform::Capitalize, "ALREADY up", "ALREADY Up"},
      {TextTransform::Capitalize, "", ""},
  };
  for (const TransformCase& c : cases) {
    EXPECT_EQ(apply_text_transform(c.input, c.transform), c.expected)
        << "transform " << static_cast<int>(c.transform) << " input [" << c.input << "]";
  }
}

TEST(TextContent, TransformOfInvalidUtf8GivesReplacementCharacters) {
  // Unlike apply_white_space, a transform does not pass a stray byte through; the valid letter
  // beside it is still changed.
  EXPECT_EQ(apply_text_transform("a\xff", TextTransform::Uppercase), "A\uFFFD");
}

TEST(TextContent, TrimUnicodeWhiteSpace) {
  EXPECT_EQ(trim_unicode_white_space("\u3000 a b\u00A0\n"), "a b");
  EXPECT_EQ(trim_unicode_white_space("\u2028\u2029"), "");
  EXPECT_EQ(trim_unicode_white_space("x"), "x");
  EXPECT_EQ(trim_unicode_white_space("\xff "), "\xff");
}

NodeId first_element(const Dom& dom, std::string_view tag) {
  return dom.select_first(dom.document(), SimpleSelector::parse(tag));
}

TEST(TextContent, CollectTextSkipsScriptStyleAndComments) {
  const Dom dom =
      Dom::parse("<div id=d> a<script>x</script><STYLE>y</STYLE><!--c-->b<br>c <span>d<b>e</b></span>\n</div>");
  const NodeId div = first_element(dom, "div");
  // Pieces in order: " a", "b", a line feed for the br, "c ", "d", "e" and the final line feed.
  // Normal then turns the br's line feed into a space, while PreserveSpaces also keeps the spaces
  // at both ends.
  EXPECT_EQ(collect_text(dom, div), " ab\nc de\n");
  EXPECT_EQ(element_text(dom, div, WhiteSpace::Normal), "ab c de");
  EXPECT_EQ(element_text(dom, div, WhiteSpace::Pre), " ab\nc de\n");
  EXPECT_EQ(element_text(dom, div, WhiteSpace::PreLine), "ab\nc de");
  EXPECT_EQ(element_text(dom, div, WhiteSpace::PreserveSpaces), " ab c de ");
  // The element alone, not what follows it.
  const Dom two = Dom::parse("<p>one</p><p>two</p>");
  EXPECT_EQ(collect_text(two, first_element(two, "p")), "one");
  // A script element itself gives nothing; so does a comment node.
  const Dom s = Dom::parse("<body><script>var a;</script><!--x--></body>");
  EXPECT_EQ(collect_text(s, first_element(s, "script")), "");
  EXPECT_EQ(collect_text(s, s.node(first_element(s, "body")).last_child), "");
}

TEST(TextContent, CollectTextOfADeepTree) {
  // The text sits 400 elements down, and "tail" after the nest shows that the walk climbs back to
  // the div and goes on.
  std::string html;
  for (int i = 0; i < 400; ++i) html += "<span>";
  html += "deep";
  for (int i = 0; i < 400; ++i) html += "</span>";
  html += "tail";
  const Dom dom = Dom::parse("<div>" + html + "</div>");
  EXPECT_EQ(collect_text(dom, first_element(dom, "div")), "deeptail");
}

TEST(TextContent, GlyphCoverage) {
  font::FontRegistry fonts;
  // The result tests false on success. The font has to exist at this path, or the test ends here.
  ASSERT_FALSE(fonts.register_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", font::FontSourceKind::File));
  style::TextStyle ts;
  ts.font_name = style::make_shared_string("DejaVu Sans");
  ts.fallback_font_names = {style::make_shared_string("Not Registered")};
  font::GlyphReport report;
  // The font covers "café", so only the two ideographs are reported. The unregistered fallback
  // does not appear among the fonts tried.
  record_glyph_coverage(&report, &fonts, ts, "caf\u00E9 \u4E2D\u6587");
  ASSERT_EQ(report.size(), 2u);
  ASSERT_TRUE(report.count(0x4E2D));
  EXPECT_EQ(report.at(0x4E2D).fonts_tried, (std::vector<std::string>{"DejaVu Sans"}));

  // The ellipsis a clipped line may draw is checked too; this font has it.
  ts.text_overflow = style::TextOverflow::Ellipsis;
  font::GlyphReport with_ellipsis;
  record_glyph_coverage(&with_ellipsis, &fonts, ts, "\u4E2D");
  EXPECT_EQ(with_ellipsis.size(), 1u);

  font::GlyphReport untouched;
  // A missing registry leaves the report empty, and a missing report is accepted without a crash.
  record_glyph_coverage(&untouched, nullptr, ts, "\u4E2D");
  record_glyph_coverage(nullptr, &fonts, ts, "\u4E2D");
  EXPECT_TRUE(untouched.empty());
}

}  // namespace
}  // namespace qv::html
