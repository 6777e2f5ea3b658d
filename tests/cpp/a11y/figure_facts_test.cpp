// The figure pass and the description-list scan of the facts collector.

#include <gtest/gtest.h>

#include <string>

#include "a11y/detail/document_index.h"
#include "a11y/dom_facts.h"
#include "a11y/text.h"
#include "html/dom/dom.h"

namespace qv::a11y {
namespace {

struct FigureCounts {
  std::uint64_t informative;
  std::uint64_t over_budget;
  std::uint64_t max_alt_len;
  std::uint64_t redundant;
  double max_similarity;
  std::uint64_t missing_text;
};

FigureCounts figure_counts(const DomFacts& f) {
  return {f.figure_informative_count,        f.figure_alt_over_budget_count,  f.figure_max_alt_len,
          f.figure_caption_redundancy_count, f.figure_max_caption_similarity, f.figure_missing_effective_text_count};
}

std::string repeat(std::string_view unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

TEST(FigureFacts, Figures) {
  const std::string a150 = repeat("a", 150);
  const std::string a151 = repeat("a", 151);
  const std::string e151 = repeat("\xC3\xA9", 151);
  struct Case {
    std::string html;
    FigureCounts expected;
  };
  const Case cases[] = {
      // A figure whose only image is decorative is ignored, caption or not.
      {"<figure><img alt=''></figure>", {0, 0, 0, 0, 0.0, 0}},
      {"<figure><img alt='' ><figcaption>x</figcaption></figure>", {0, 0, 0, 0, 0.0, 0}},
      {"<p><img></p>", {0, 0, 0, 0, 0.0, 0}},
      // Nothing names the image: a blank or missing caption leaves it without text.
      {"<figure><img></figure>", {1, 0, 0, 0, 0.0, 1}},
      {"<figure><img><figcaption> \n</figcaption></figure>", {1, 0, 0, 0, 0.0, 1}},
      {"<figure><img><figcaption>Sales</figcaption></figure>", {1, 0, 0, 0, 0.0, 0}},
      {"<figure><img aria-label='Sales'></figure>", {1, 0, 0, 0, 0.0, 0}},
      {"<figure><img alt=' '></figure>", {1, 0, 0, 0, 0.0, 1}},
      // The length budget: 150 characters are within it, 151 are not, and a
      // character outside ASCII counts once.
      {"<figure><img alt='" + a150 + "'></figure>", {1, 0, 150, 0, 0.0, 0}},
      {"<figure><img alt='" + a151 + "'></figure>", {1, 1, 151, 0, 0.0, 0}},
      {"<figure><img alt='" + e151 + "'></figure>", {1, 1, 151, 0, 0.0, 0}},
      {"<figure><img alt='  a \n  b  '></figure>", {1, 0, 3, 0, 0.0, 0}},
      // Same words in another order and case: similarity 1.
      {"<figure><img alt='Sales, by REGION!'><figcaption>region by sales</figcaption></figure>",
       {1, 0, 17, 1, 1.0, 0}},
      {"<figure><img alt='sales by region'><figcaption>sales by quarter</figcaption></figure>",
       {1, 0, 15, 0, 0.5, 0}},
      // Punctuation only: no words, similarity 0.
      {"<figure><img alt='---'><figcaption>chart</figcaption></figure>", {1, 0, 3, 0, 0.0, 0}},
      // Equally long texts: the later one is compared with the caption.
      {"<figure><img alt='aaa bbb'><img alt='ccc ddd'><figcaption>ccc ddd</figcaption></figure>",
       {1, 0, 7, 1, 1.0, 0}},
      {"<figure><img alt='ccc ddd'><img alt='aaa bbb'><figcaption>ccc ddd</figcaption></figure>",
       {1, 0, 7, 0, 0.0, 0}},
      // Several captions are joined with a space.
      {"<figure><img alt='north south'><figcaption>north</figcaption><figcaption>south</figcaption></figure>",
       {1, 0, 11, 1, 1.0, 0}},
      // Images of a nested figure count for both figures.
      {"<figure><figure><img alt='x'><figcaption>x</figcaption></figure></figure>", {2, 0, 1, 2, 1.0, 0}},
  };
  for (const Case& c : cases) {
    const FigureCounts got = figure_counts(collect_dom_facts(c.html));
    const FigureCounts& want = c.expected;
    EXPECT_EQ(got.informative, want.informative) << c.html;
    EXPECT_EQ(got.over_budget, want.over_budget) << c.html;
    EXPECT_EQ(got.max_alt_len, want.max_alt_len) << c.html;
    EXPECT_EQ(got.redundant, want.redundant) << c.html;
    EXPECT_DOUBLE_EQ(got.max_similarity, want.max_similarity) << c.html;
    EXPECT_EQ(got.missing_text, want.missing_text) << c.html;
  }
}

TEST(FigureFacts, DescriptionLists) {
  const std::string small = "<dl><dt>t</dt><dd>d</dd></dl>";
  const std::string big = "<dl><dt>a</dt><dd>1</dd><dt>b</dt><dd>2</dd><dt>c</dt><dd>3</dd></dl>";
  const std::string two_terms_five_descriptions =
      "<dl><dt>a</dt><dt>b</dt><dd>1</dd><dd>2</dd><dd>3</dd><dd>4</dd><dd>5</dd></dl>";
  struct Case {
    std::string html;
    std::uint64_t blocks;
    std::uint64_t fragmentation;
    std::uint64_t consistency;
  };
  const Case cases[] = {
      {"<p>none</p>", 0, 0, 0},
      {small, 1, 0, 0},
      {small + small, 2, 1, 1},
      // Any node between two lists ends the run: a line break, a comment.
      {small + "\n" + small, 2, 0, 0},
      {small + "<!-- c -->" + small, 2, 0, 0},
      {small + small + small, 3, 2, 2},
      {small + big + small, 3, 2, 0},
      {big + big, 2, 1, 0},
      {two_terms_five_descriptions + small, 2, 1, 1},
      // A list nested in a description is met once, as its parent's child;
      // its terms count for the outer list too.
      {"<dl><dt>a</dt><dd>" + big + "</dd></dl>", 2, 0, 0},
      {"<div>" + small + small + "</div><div>" + small + "</div>", 3, 1, 1},
  };
  for (const Case& c : cases) {
    const DomFacts f = collect_dom_facts(c.html);
    EXPECT_EQ(f.dl_block_count, c.blocks) << c.html;
    EXPECT_EQ(f.dl_fragmentation_count, c.fragmentation) << c.html;
    EXPECT_EQ(f.dl_group_consistency_count, c.consistency) << c.html;
  }
}

}  // namespace
}  // namespace qv::a11y

namespace qv::a11y::detail {
namespace {

// Nested figcaptions are read once; the word set must still equal the one of
// the plainly joined texts, words cut at a nested caption's edges included.
TEST(FigureFacts, CaptionWordSetMatchesJoinedTexts) {
  const char* cases[] = {
      "<figure><figcaption>ab<figcaption>cd</figcaption>ef</figcaption></figure>",
      "<figure><figcaption>x ab<figcaption>cd ef</figcaption>gh y</figcaption></figure>",
      "<figure><figcaption>ab<figcaption> cd </figcaption>ef</figcaption></figure>",
      "<figure><figcaption>a<figcaption>b<figcaption>c</figcaption>d</figcaption>e</figcaption></figure>",
      "<figure><figcaption>n\xC4\xB0<figcaption>\xE2\x84\xAA" "x</figcaption>-</figcaption>"
      "<figcaption>one two</figcaption></figure>",
      "<figure><figcaption><figcaption>solo</figcaption></figcaption><figcaption></figcaption></figure>",
      "<figure><figcaption>\xC3\xA9t\xC3\xA9<figcaption>caf\xC3\xA9</figcaption></figcaption></figure>",
      // The last figure is checked: here one inside another figure's caption.
      "<figure><figcaption>outer <figure><figcaption>in<figcaption>ner</figcaption>x</figcaption></figure>"
      " tail</figcaption></figure>",
  };
  for (const char* html : cases) {
    const html::Dom dom = html::Dom::parse(html);
    const DocumentIndex index(dom);
    std::vector<std::size_t> figcaptions;
    std::size_t figure = 0;
    for (std::size_t pos = 0; pos < index.size(); ++pos) {
      if (index.tag(pos) == "figcaption") figcaptions.push_back(pos);
      if (index.tag(pos) == "figure") figure = pos;
    }
    std::string joined;
    for (std::string_view text : collect_figcaption_texts(index, figcaptions, figure)) {
      if (!joined.empty()) joined += ' ';
      joined += text;
    }
    CaptionWords words(index, figcaptions);
    const std::vector<std::string> expected = token_set(normalize_whitespace(joined));
    EXPECT_EQ(words.gather(figure), expected.size()) << html;
    EXPECT_EQ(words.gathered(), expected) << html;
    for (const std::string& w : expected) EXPECT_TRUE(words.contains(w)) << w;
    EXPECT_FALSE(words.contains("absent")) << html;
  }
}

TEST(FigureFacts, EdgeWords) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"", {}},
      {"abc", {"abc"}},
      {"ab cd ef", {"ab", "ef"}},
      {" ab cd ", {}},
      {"ab ", {"ab"}},
      {" \xE2\x84\xAA" "elvin", {"kelvin"}},
      {"x\xC4\xB0", {"xi"}},  // the dotted capital I lowers to i and a combining dot, which ends the word
      {"\xC4\xB0x", {"i", "x"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    append_edge_words(c.text, got);
    EXPECT_EQ(got, c.words) << c.text;
  }
}

}  // namespace
}  // namespace qv::a11y::detail
