/*
 * Checks how page, column and region break keywords, and the counts for orphans and widows, become
 * small stored codes. The break readers take a property name and a value, and the name decides
 * between the modern table and the narrower page-break one. The apply functions start from tokens,
 * pick out the value and write it into a DeclaredStyle. A refused value must leave the style as it
 * was, so an earlier setting survives.
 */
#include "style/values/breaks.h"

#include <gtest/gtest.h>

#include <limits>

#include "css/parser.h"
#include "css/values/color.h"

namespace qv::style {
namespace {

css::TokenList tokens(std::string_view text) {
  return css::values::build_value_token_list(css::parse_component_values(text));
}

// The before and after readers answer 14 for a value they do not take. The inside reader uses 5
// for the same purpose.
constexpr std::uint8_t kRefused = 14;
constexpr std::uint8_t code(BreakValue v) { return static_cast<std::uint8_t>(v); }

TEST(Breaks, ModernAndLegacyTables) {
  struct Case {
    const char* value;
    std::uint8_t modern, legacy;
  };
  // The legacy names take fewer keywords, and always changes its meaning there: it is stored as
  // Page, not as Always. initial and unset both give Auto, while inherit and the revert keywords
  // are refused under either name.
  const Case cases[] = {
      {"auto", code(BreakValue::Auto), code(BreakValue::Auto)},
      {"avoid", code(BreakValue::Avoid), code(BreakValue::Avoid)},
      {"always", code(BreakValue::Always), code(BreakValue::Page)},
      {"all", code(BreakValue::All), kRefused},
      {"avoid-page", code(BreakValue::AvoidPage), kRefused},
      {"page", code(BreakValue::Page), kRefused},
      {"left", code(BreakValue::Left), code(BreakValue::Left)},
      {"right", code(BreakValue::Right), code(BreakValue::Right)},
      {"recto", code(BreakValue::Recto), kRefused},
      {"verso", code(BreakValue::Verso), kRefused},
      {"avoid-column", code(BreakValue::AvoidColumn), kRefused},
      {"column", code(BreakValue::Column), kRefused},
      {"avoid-region", code(BreakValue::AvoidRegion), kRefused},
      {"region", code(BreakValue::Region), kRefused},
      {"initial", code(BreakValue::Auto), code(BreakValue::Auto)},
      {"unset", code(BreakValue::Auto), code(BreakValue::Auto)},
      {"inherit", kRefused, kRefused},
      {"revert", kRefused, kRefused},
      {"revert-layer", kRefused, kRefused},
      {"AUTO", kRefused, kRefused},  // compared byte for byte
  };
  // Each row is read four times, and only the property name selects the column that applies.
  for (const auto& c : cases) {
    EXPECT_EQ(parse_break_before("break-before", c.value), c.modern) << c.value;
    EXPECT_EQ(parse_break_after("break-after", c.value), c.modern) << c.value;
    EXPECT_EQ(parse_break_before("page-break-before", c.value), c.legacy) << c.value;
    EXPECT_EQ(parse_break_after("page-break-after", c.value), c.legacy) << c.value;
  }
  // Each reader knows only its own legacy name.
  EXPECT_EQ(parse_break_before("page-break-after", "recto"), code(BreakValue::Recto));
  // Given the other reader's legacy name, the modern table applies, so always stays Always instead
  // of turning into Page.
  EXPECT_EQ(parse_break_after("page-break-before", "always"), code(BreakValue::Always));
}

TEST(Breaks, InsideTables) {
  struct Case {
    const char* value;
    std::uint8_t modern, legacy;
  };
  // Codes run from 0 for auto to 4 for avoid-region, and 5 means refused. The legacy name keeps
  // only auto and avoid, plus initial and unset, which both read as auto.
  const Case cases[] = {
      {"auto", 0, 0},         {"avoid", 1, 1},   {"avoid-page", 2, 5}, {"avoid-column", 3, 5},
      {"avoid-region", 4, 5}, {"initial", 0, 0}, {"unset", 0, 0},      {"inherit", 5, 5},
      {"always", 5, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_break_inside("break-inside", c.value), c.modern) << c.value;
    EXPECT_EQ(parse_break_inside("page-break-inside", c.value), c.legacy) << c.value;
  }
}

TEST(Breaks, ApplyReadsTheFirstIdentifier) {
  DeclaredStyle d;
  // The plain readers refuse AUTO, yet AVOID is taken here, so letter case is folded on the way
  // from the tokens.
  apply_break_tokens(d, "break-before", tokens("AVOID"));
  EXPECT_EQ(d.break_before.code, code(BreakValue::Avoid));
  // The second word does not count: the code is still Avoid, not Page.
  apply_break_tokens(d, "break-before", tokens("avoid page"));
  EXPECT_EQ(d.break_before.code, code(BreakValue::Avoid));
  // The legacy and the modern name write the same field, so this replaces the Avoid stored above.
  apply_break_tokens(d, "page-break-before", tokens("always"));
  EXPECT_EQ(d.break_before.code, code(BreakValue::Page));
  apply_break_tokens(d, "page-break-after", tokens("Always"));
  EXPECT_EQ(d.break_after.code, code(BreakValue::Page));
  apply_break_tokens(d, "break-after", tokens("recto"));
  EXPECT_EQ(d.break_after.code, code(BreakValue::Recto));
  apply_break_tokens(d, "break-inside", tokens("avoid-page"));
  EXPECT_EQ(d.break_inside.code, 2);

  // Refused values, a var()-only value and other names change nothing.
  const DeclaredStyle before = d;
  apply_break_tokens(d, "page-break-after", tokens("page"));
  apply_break_tokens(d, "page-break-after", tokens("recto"));
  apply_break_tokens(d, "page-break-inside", tokens("avoid-page"));
  apply_break_tokens(d, "break-before", tokens("inherit"));
  apply_break_tokens(d, "break-before", tokens("revert-layer"));
  apply_break_tokens(d, "break-before", tokens("var(--b)"));
  apply_break_tokens(d, "break-before", tokens("12px"));
  // The name is checked too: always is a good value, but column-break-before is not a property
  // this function knows.
  apply_break_tokens(d, "column-break-before", tokens("always"));
  EXPECT_EQ(d, before);
}

TEST(LineCount, Table) {
  using Kind = LineCountValue::Kind;
  // A default-built value is what the reader returns for a refusal.
  constexpr LineCountValue kRefusedCount{};
  struct Case {
    const char* css;
    LineCountValue expected;
  };
  // The number is cut toward zero before it is tested, so 2.9 counts as 2, while 0.5 becomes 0 and
  // is refused. unset reads as inherit because orphans and widows are inherited properties. A
  // number may follow a var(), as in "var(--n) 5", but an identifier decides the result even after
  // a number, so "4 auto" is refused.
  const Case cases[] = {
      {"3", {Kind::Count, 3}},
      {"2.9", {Kind::Count, 2}},  // toward zero
      {"0", kRefusedCount},
      {"-1", kRefusedCount},
      {"0.5", kRefusedCount},
      {"unset", {Kind::Inherit, 0}},
      {"inherit", {Kind::Inherit, 0}},
      {"revert-layer", {Kind::Inherit, 0}},
      {"initial", {Kind::Initial, 0}},
      {"auto", kRefusedCount},
      {"4 initial", {Kind::Initial, 0}},  // an identifier anywhere wins
      {"4 auto", kRefusedCount},
      {"3px", kRefusedCount},  // dimensions and percentages do not count
      {"50%", kRefusedCount},
      {"var(--n)", kRefusedCount},
      {"", kRefusedCount},
      {"var(--n) 5", {Kind::Count, 5}},
      // Huge numbers saturate at both ends of the 32-bit range.
      {"1e10", {Kind::Count, std::numeric_limits<std::int32_t>::max()}},
      {"99999999999", {Kind::Count, std::numeric_limits<std::int32_t>::max()}},
      {"-1e30", kRefusedCount},
      {"-99999999999", kRefusedCount},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tokens_to_line_count(tokens(c.css)), c.expected) << c.css;
  }
}

TEST(LineCount, ApplyOrphansAndWidows) {
  DeclaredStyle d;
  apply_line_count_tokens(d, "orphans", tokens("3"));
  apply_line_count_tokens(d, "widows", tokens("4 initial"));
  EXPECT_EQ(d.orphans, (LineCountValue{LineCountValue::Kind::Count, 3}));
  EXPECT_EQ(d.widows.kind, LineCountValue::Kind::Initial);
  // Neither of these two values may replace the 3 stored above, and the unknown name lines may not
  // write to either field.
  apply_line_count_tokens(d, "orphans", tokens("0"));
  apply_line_count_tokens(d, "orphans", tokens("auto"));
  apply_line_count_tokens(d, "lines", tokens("5"));
  EXPECT_EQ(d.orphans, (LineCountValue{LineCountValue::Kind::Count, 3}));
}

}  // namespace
}  // namespace qv::style
