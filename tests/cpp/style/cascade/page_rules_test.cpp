/*
 * Runs CSS text through collect_page_rules, and bare values through the margin and size parsers,
 * and compares the outcome with tables of expected numbers. Results pass through expect_record,
 * which turns lengths into thousandths of a point and treats a side without a value as a result to
 * be checked, not as zero. The collector is tried on text and on a parsed sheet, with and without
 * a page size, because width conditions in @media depend on that size.
 */
#include "style/cascade/page_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "counter_log.h"
#include "css/parser.h"

namespace qv::style {
namespace {

using canvas::Pt;
using canvas::Size;
using testing::CounterLog;

// Margins and sizes in thousandths of a point; absent stays absent.
using Milli = std::optional<std::int64_t>;

// Rows fill this by position, so the member order matters: width and height first, then the sides
// in the CSS order top, right, bottom, left. Width and height come from one optional size and must
// be given or left out together.
struct Expected {
  Milli width, height;
  Milli top, right, bottom, left;
};

// Keeps an absent length apart from zero, so a margin that was cleared cannot pass for `margin:
// 0`.
Milli milli(const std::optional<Pt>& p) {
  if (!p) return std::nullopt;
  return p->to_milli();
}

// Uses non-fatal checks, so one bad row reports each of its wrong fields and the loop goes on to
// the next row. The label is what identifies the row in the output.
void expect_record(const PageCssOverrides& o, const Expected& e, std::string_view label) {
  EXPECT_EQ(o.size.has_value(), e.width.has_value()) << label;
  // Protects the reads below; a size that is missing on one side only was already reported by the
  // check above.
  if (o.size) {
    EXPECT_EQ(o.size->width.to_milli(), e.width) << label;
    EXPECT_EQ(o.size->height.to_milli(), e.height) << label;
  }
  EXPECT_EQ(milli(o.margin_top), e.top) << label;
  EXPECT_EQ(milli(o.margin_right), e.right) << label;
  EXPECT_EQ(milli(o.margin_bottom), e.bottom) << label;
  EXPECT_EQ(milli(o.margin_left), e.left) << label;
}

constexpr std::nullopt_t none = std::nullopt;

// Reads as 595276 by 841890 thousandths of a point. At 0.75pt to the px the width is about
// 793.7px, which is why `width >= 500px` holds in the table below and `width < 500px` does not.
const Size kA4{Pt::from_raw(0x25346A7EF9E), Pt::from_raw(0x349E3D70A3D)};

// Two kinds of bad value behave differently here. `size: bogus` leaves the earlier `letter`
// standing, while `auto`, `10%`, `2em` and `var(--x)` clear the `1in` set before them. Importance
// reorders declarations within a rule but not across rules: the second rule's plain 2in replaces
// the first rule's important 1in. A `@media screen` block applies when alone, yet drops out once
// the sheet also has a `@media print` block.
TEST(CollectPageRules, Declarations) {
  const struct {
    std::string_view css;
    Expected expected;
  } cases[] = {
      {"@page { size: A4 landscape; margin: 20mm }",
       {841890, 595276, 56693, 56693, 56693, 56693}},
      {"@page { size: 8.5in 11in }", {612000, 792000, none, none, none, none}},
      {"@page { size: 11in 8.5in portrait }", {612000, 792000, none, none, none, none}},
      {"@page { size: letter; size: bogus }", {612000, 792000, none, none, none, none}},
      {"@page { SIZE: a5 }", {419528, 595276, none, none, none, none}},
      {"@page { size: landscape }", {841890, 595276, none, none, none, none}},
      {"@page { size: 5in }", {none, none, none, none, none, none}},
      {"@page { margin-top: 1in; margin-top: auto }", {none, none, none, none, none, none}},
      {"@page { margin-top: 1in; margin-top: 10% }", {none, none, none, none, none, none}},
      {"@page { margin-top: 1in; margin-top: 2em }", {none, none, none, none, none, none}},
      {"@page { margin-top: 1in; margin-top: var(--x) }", {none, none, none, none, none, none}},
      {"@page { margin-left: calc(1in + 1in) }", {none, none, none, none, none, 144000}},
      {"@page { margin: 1in 2in }", {none, none, 72000, 144000, 72000, 144000}},
      {"@page { margin: 1in 2in 3in 4in }", {none, none, 72000, 144000, 216000, 288000}},
      // A piece that is no absolute length keeps its position.
      {"@page { margin: 1in 10% 2in }", {none, none, 72000, none, 144000, none}},
      {"@page { margin: 1in; margin-right: auto }", {none, none, 72000, none, 72000, 72000}},
      {"@page { margin: 1in; margin-block-start: 2in; margin-inline: 3in }",
       {none, none, 72000, 72000, 72000, 72000}},
      {"@page :first { margin: 0 }", {none, none, none, none, none, none}},
      {"@page :left { margin: 0 }", {none, none, none, none, none, none}},
      {"@page chapter { margin: 0 }", {none, none, none, none, none, none}},
      {"@page { } @page { margin: 1cm }", {none, none, 28346, 28346, 28346, 28346}},
      {"@page { margin: 1in !important } @page { margin: 2in }",
       {none, none, 144000, 144000, 144000, 144000}},
      // Important declarations come after the normal ones of their rule.
      {"@page { margin-top: 1in !important; margin-top: 2in }",
       {none, none, 72000, none, none, none}},
      {"@page { margin: 1in; @top-center { margin: 2in } }",
       {none, none, 72000, 72000, 72000, 72000}},
      {"@media screen { @page { margin: 1in } }", {none, none, 72000, 72000, 72000, 72000}},
      {"@media screen { @page { margin: 1in } } @media print { }",
       {none, none, none, none, none, none}},
      {"@media print { @page { margin: 1in } }", {none, none, 72000, 72000, 72000, 72000}},
      {"@supports (display: grid) { @page { margin: 1in } }",
       {none, none, none, none, none, none}},
      {"@layer base { @page { margin: 1in } }", {none, none, none, none, none, none}},
      {"@media (width >= 500px) { @page { margin: 1in } }",
       {none, none, 72000, 72000, 72000, 72000}},
      {"@media (width < 500px) { @page { margin: 1in } }", {none, none, none, none, none, none}},
      {"", {none, none, none, none, none, none}},
      {"  \n ", {none, none, none, none, none, none}},
      {"}}} @page", {none, none, none, none, none, none}},
      {"a { margin: 1in }", {none, none, none, none, none, none}},
  };
  // The empty second argument means no log; the page size is what the width conditions are tested
  // against.
  for (const auto& c : cases) {
    expect_record(collect_page_rules(c.css, {}, kA4), c.expected, c.css);
  }
}

// Covers the overload that takes a parsed sheet. 100px is 75pt, far below the 595.276pt width of
// the page, so the condition fails and no margin is collected.
TEST(CollectPageRules, ParsedSheetAndNoPageSize) {
  const css::Stylesheet sheet =
      css::parse_stylesheet("@media (width < 100px) { @page { margin: 1in } }");
  expect_record(collect_page_rules(sheet, {}, kA4), {none, none, none, none, none, none}, "a4");
  // Without a page size every @media rule applies.
  expect_record(collect_page_rules(sheet, {}, std::nullopt),
                {none, none, 72000, 72000, 72000, 72000}, "no size");
}

TEST(CollectPageRules, MediaCounters) {
  CounterLog counters;
  ASSERT_TRUE(counters.log());
  // The print block makes the screen block stop matching, which gives one matched and one
  // unmatched rule although the sheet is read once.
  collect_page_rules("@media screen { @page { margin: 1in } } @media print { }", counters.log(),
                     kA4);
  // Compares the whole JSON text, so an additional counter would fail the test as well as a wrong
  // number.
  EXPECT_EQ(counters.take_counts(), R"({"css.media.matched":1,"css.media.unmatched":1})");
}

// Pieces that are not absolute lengths still take up a position: in `auto 1in` the top and bottom
// become absent while right and left get 72000. A fifth piece is ignored, and `10px` gives 7500
// because a px is 0.75pt.
TEST(ParsePageMarginShorthand, PositionsCountOverAllPieces) {
  const struct {
    std::string_view text;
    Expected expected;
  } cases[] = {
      {"1in 10% 2in", {none, none, 72000, none, 144000, none}},
      {"1in", {none, none, 72000, 72000, 72000, 72000}},
      {"auto 1in", {none, none, none, 72000, none, 72000}},
      {"auto", {none, none, none, none, none, none}},
      {"1in 2in 3in 4in 5in", {none, none, 72000, 144000, 216000, 288000}},
      {"calc(1in + 1in) 1in", {none, none, 144000, 72000, 144000, 72000}},
      {"10px\t2pt", {none, none, 7500, 2000, 7500, 2000}},
  };
  for (const auto& c : cases) {
    PageCssOverrides o;
    // Presetting the sides to 1pt shows that a piece without a length clears its side. In `1in 10%
    // 2in` the right margin must end absent; if it were merely skipped it would still read 1000.
    o.margin_top = o.margin_right = o.margin_bottom = o.margin_left = Pt::from_f32(1.0f);
    parse_page_margin_shorthand(c.text, o);
    expect_record(o, c.expected, c.text);
  }
  // An empty text changes nothing.
  PageCssOverrides kept;
  kept.margin_top = Pt::from_f32(5.0f);
  parse_page_margin_shorthand("  ", kept);
  EXPECT_EQ(milli(kept.margin_top), 5000);
}

// Names, lengths and orientation words may come in either order, split by spaces, newlines or
// commas. The last orientation wins, and it is applied to the finished size: `10in 5in portrait`
// swaps 720000 by 360000 into 360000 by 720000. A single length, three lengths, a percentage or
// two names give no size at all.
TEST(ParsePageSize, NamesLengthsAndOrientation) {
  const struct {
    std::string_view text;
    Milli width, height;
  } cases[] = {
      {"a4", 595276, 841890},
      {"A4 landscape", 841890, 595276},
      {"landscape,a4", 841890, 595276},
      {"portrait landscape a4", 841890, 595276},
      {"a4 landscape portrait", 595276, 841890},
      {"a5", 419528, 595276},
      {"a3", 841890, 1190551},
      {"letter", 612000, 792000},
      {"legal", 612000, 1008000},
      {"ledger", 792000, 1224000},
      {"TABLOID landscape", 1224000, 792000},
      {"612pt\n792pt", 612000, 792000},
      {"10in 5in", 720000, 360000},
      {"10in 5in portrait", 360000, 720000},
      {"5in 10in landscape", 720000, 360000},
      {"5in", none, none},
      {"5in 10%", none, none},
      {"1in 2in 3in", none, none},
      {"landscape", 841890, 595276},
      {" Portrait ", 595276, 841890},
      {"landscape portrait", 595276, 841890},
      {"a4 letter", none, none},
      {"bogus", none, none},
      {"", none, none},
  };
  for (const auto& c : cases) {
    const std::optional<Size> size = parse_page_size(c.text);
    EXPECT_EQ(size.has_value(), c.width.has_value()) << c.text;
    // Both sides must be present before they are dereferenced; a mismatch has been reported by the
    // line above.
    if (size && c.width) {
      EXPECT_EQ(size->width.to_milli(), *c.width) << c.text;
      EXPECT_EQ(size->height.to_milli(), *c.height) << c.text;
    }
  }
  // Compares the stored values themselves, which is stricter than the thousandths used in the
  // table.
  EXPECT_EQ(parse_page_size("A4")->width, Pt::from_raw(0x25346A7EF9E));
  EXPECT_EQ(parse_page_size("a5")->width, Pt::from_raw(0x1A3872B020C));
  // A lone orientation turns the page it is given.
  const Size letter{Pt::from_milli(612000), Pt::from_milli(792000)};
  // The extra parentheses are needed because the preprocessor would otherwise split the macro
  // argument at the comma inside the braces.
  EXPECT_EQ(parse_page_size("landscape", letter), (Size{Pt::from_milli(792000), Pt::from_milli(612000)}));
  // The page is already taller than wide, so asking for portrait must not swap its sides.
  EXPECT_EQ(parse_page_size("portrait", letter), letter);
}

}  // namespace
}  // namespace qv::style
