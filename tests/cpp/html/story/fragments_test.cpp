/*
 * Checks two functions that scan raw HTML text: one tells whether it holds page placeholders, the
 * other reports assets that will be ignored. The placeholder check gives a plain yes or no, so a
 * table of fragments drives it. html_asset_warnings returns records with a kind, a message and
 * details, and the tests look at which records appear, in what order and with which values.
 * Expected messages are kept as constants or built by style_message, so a change of wording must
 * be made here too. The tests share no mutable state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/story/story.h"

namespace qv::html {
namespace {

struct PlaceholderCase {
  const char* fragment;
  bool expected;
};

// A placeholder in text, a comment, script text or an attribute name does not count. Matching is
// exact: {Page} and { page } fail. The {sum: form is accepted without a closing brace, as the row
// with {sum:amount shows.
TEST(PagePlaceholders, OnlyAttributeValuesOfElementsCount) {
  const std::vector<PlaceholderCase> cases = {
      {"", false},
      {"<p>Page {page} of {pages}</p>", false},
      {"<span title=\"{pages}\">x</span>", true},
      {"<img src=\"a.png\" alt=\"{page}\">", true},
      {"<div data-x=\"{sum:amount\"></div>", true},
      {"<div data-x=\"{total:amount}\"></div>", true},
      {"<span title=\"{Page}\">x</span>", false},
      {"<span title=\"{ page }\">x</span>", false},
      {"<!-- <span title=\"{page}\"> --><p>x</p>", false},
      {"<script>var a = '<b title=\"{page}\">';</script>", false},
      {"<span {page}=\"x\">x</span>", false},
      // Inside the head and in a nested SVG drawing too.
      {"<head><meta content=\"{page}\"></head><body></body>", true},
      {"<svg><text x=\"{pages}\">1</text></svg>", true},
  };
  // A failed EXPECT lets the loop go on, so the fragment is printed to tell which row broke.
  for (const auto& c : cases) {
    EXPECT_EQ(html_has_page_placeholders(c.fragment), c.expected) << c.fragment;
  }
}

const char* const kStylesheetMessage =
    "HTML <link rel=\"stylesheet\"> detected. QuireVane ignores external CSS in HTML; use AssetBundle and "
    "engine.register_bundle(bundle).";
const char* const kFontMessage =
    "HTML font preload detected. QuireVane does not resolve font preloads in HTML; register fonts via AssetBundle.";
const char* const kScriptMessage =
    "HTML <script src=...> detected. QuireVane does not execute JS; remove scripts or precompute markup.";

// Builds the expected text: style_message(2, true) gives the sentence with the count 2, followed
// by the @import sentence.
std::string style_message(int count, bool import) {
  std::string m = "HTML contains " + std::to_string(count) +
                  " <style> block(s). QuireVane ignores embedded CSS in HTML; use AssetBundle instead.";
  if (import) m += " Detected @import which will be ignored.";
  return m;
}

// The script stands first in the input but is reported last. Details follow document order and
// keep duplicates, hence a.js twice, and the inline script adds nothing. The values of rel and as
// match in any case, and rel is read as a list of words, so "alternate stylesheet" counts.
TEST(HeadWarnings, AllFourKindsInFixedOrderWhereverTheyStand) {
  const auto warnings = html_asset_warnings(
      "<html><head><script src=\"a.js\"></script><style>p{}</style>"
      "<link rel=\"preload\" as=\"FONT\" href=\"f.woff2\"><link rel=\"StyleSheet\" href=\"one.css\"></head>"
      "<body><link rel=\"alternate stylesheet\" href=\"two.css\"><script src=\"a.js\"></script>"
      "<script>inline()</script></body></html>");
  const std::vector<HtmlAssetWarning> expected = {
      {"stylesheet", kStylesheetMessage, {"one.css", "two.css"}},
      {"font-preload", kFontMessage, {"f.woff2"}},
      {"style-tag", style_message(1, false), {}},
      {"script", kScriptMessage, {"a.js", "a.js"}},
  };
  EXPECT_EQ(warnings, expected);
}

TEST(HeadWarnings, NothingToReport) {
  EXPECT_TRUE(html_asset_warnings("").empty());
  EXPECT_TRUE(html_asset_warnings("<p>text</p><script>x()</script>").empty());
  // A link without href is not selected.
  EXPECT_TRUE(html_asset_warnings("<link rel=\"stylesheet\">").empty());
}

TEST(HeadWarnings, UpperCaseTagsAreFound) {
  // Tags in any case reach the parser's check.
  const auto warnings = html_asset_warnings("<P>x</P><STYLE>p{}</STYLE><Script SRC=\"b.js\"></Script>");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].kind, "style-tag");
  EXPECT_EQ(warnings[1].kind, "script");
}

struct LinkCase {
  const char* link;
  const char* kind;  // nullptr: no warning
};

// A stylesheet word in rel wins over a font preload when both fit. The type font/woff2 marks a
// font but plain "font" does not, and "font " with a trailing blank is not trimmed to a match.
TEST(HeadWarnings, LinkClassification) {
  const std::vector<LinkCase> cases = {
      {"<link rel=\"stylesheet\" href=\"\">", "stylesheet"},
      {"<link rel=\"preload stylesheet\" as=\"font\" href=\"x\">", "stylesheet"},
      {"<link rel=\"prefetch\" type=\"font/woff2\" href=\"x\">", "font-preload"},
      {"<link rel=\"modulepreload\" as=\"font\" href=\"x\">", "font-preload"},
      {"<link rel=\"preload\" as=\"font \" href=\"x\">", nullptr},
      {"<link rel=\"preload\" as=\"style\" href=\"x\">", nullptr},
      {"<link rel=\"preload\" type=\"font\" href=\"x\">", nullptr},
      {"<link rel=\"icon\" href=\"x\">", nullptr},
  };
  for (const auto& c : cases) {
    const auto warnings = html_asset_warnings(c.link);
    // The null case must leave the loop body here, because the comparison below needs a real kind.
    if (c.kind == nullptr) {
      EXPECT_TRUE(warnings.empty()) << c.link;
      continue;
    }
    ASSERT_EQ(warnings.size(), 1u) << c.link;
    EXPECT_EQ(warnings[0].kind, c.kind) << c.link;
    EXPECT_EQ(warnings[0].details.size(), 1u) << c.link;
  }
  // An empty href is reported as one empty text.
  EXPECT_EQ(html_asset_warnings("<link rel=\"stylesheet\" href=\"\">")[0].details, std::vector<std::string>{""});
}

TEST(HeadWarnings, StyleBlocksInsideSvgAreNotCounted) {
  auto warnings = html_asset_warnings(
      "<style>a{}</style><svg><style>@import url(x.css);</style></svg><SVG><g><style>b{}</style></g></SVG>"
      "<style>@IMPORT url(y.css);</style>");
  ASSERT_EQ(warnings.size(), 1u);
  // Four blocks, two of them inside svg, give a count of 2. The flag stays false because the
  // lower-case @import is inside the svg and the counted one is written @IMPORT.
  EXPECT_EQ(warnings[0].message, style_message(2, false));
  EXPECT_TRUE(warnings[0].details.empty());

  warnings = html_asset_warnings("<style>p{}</style><style>@import url(x.css); p{}</style>");
  ASSERT_EQ(warnings.size(), 1u);
  // One block with @import is enough to add the sentence, while the count still covers both
  // blocks.
  EXPECT_EQ(warnings[0].message, style_message(2, true));
}

TEST(HeadWarnings, DetailsAreTheValuesAsWritten) {
  // Quotes, control characters and markup stay data: the caller escapes them
  // for its log record or terminal line.
  const auto warnings = html_asset_warnings("<script src='a\"b&lt;c&#10;d'></script>");
  ASSERT_EQ(warnings.size(), 1u);
  // Character references arrive decoded: &lt; has become < and &#10; a real newline.
  EXPECT_EQ(warnings[0].details, std::vector<std::string>{"a\"b<c\nd"});
}

}  // namespace
}  // namespace qv::html
