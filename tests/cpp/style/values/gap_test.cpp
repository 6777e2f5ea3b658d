/*
 * Checks how the tokens of a gap declaration update a style record. The function under test writes
 * two fields together: the gap itself, and the raw text kept when the value cannot be settled yet.
 * A declaration may set one and must clear or replace the other, so both are compared after each
 * call.
 */
#include "style/values/gap.h"

#include <gtest/gtest.h>

#include "css/parser.h"
#include "css/values/color.h"

namespace qv::style {
namespace {

css::TokenList tokens(std::string_view text) {
  return css::values::build_value_token_list(css::parse_component_values(text));
}

Length pts(float p) { return Length::points(Pt::from_f32(p)); }

TEST(Gap, Table) {
  struct Case {
    const char* css;
    Length gap;
    std::optional<std::string> raw;
  };
  const Length before = pts(2);  // what the record held
  // A length beats "inherit" but not "normal", whatever their order. Of two lengths the first is
  // taken: 10px gives 7.5 pt.
  const Case cases[] = {
      {"normal", pts(0), std::nullopt},
      {"5px normal", pts(0), std::nullopt},  // the first identifier decides
      {"10px 20px", pts(7.5f), std::nullopt},
      {"inherit", Length::inherit(), std::nullopt},
      {"unset", Length::initial(), std::nullopt},
      {"inherit 5px", pts(3.75f), std::nullopt},
      {"50%", Length::percent(0.5f), std::nullopt},
      {"var(--G)", before, "var(--G)"},  // kept as written
      {"calc(var(--Gap) * 2)", before, "calc(var(--Gap) * 2)"},
      {"VAR --Gap", before, "--Gap"},
      {"bogus", before, std::nullopt},
      // A first value only the element can fold waits as its text alone.
      {"calc(1ex + 5vw)", before, "calc(1ex + 5vw)"},
      {"calc(1ex + 5vw) 2px", before, "calc(1ex + 5vw)"},
      {"2px calc(1ex + 5vw)", pts(1.5f), std::nullopt},
      {"calc(1ex + 5deg)", before, std::nullopt},
  };
  for (const auto& c : cases) {
    DeclaredStyle d;
    // Both fields start filled, so a case shows what is overwritten and what survives. Even
    // "bogus", which leaves the gap alone, clears the old raw text.
    d.gap = before;
    d.gap_raw = "var(--old)";
    apply_gap_tokens(tokens(c.css), d);
    EXPECT_EQ(d.gap, c.gap) << c.css;
    EXPECT_EQ(d.gap_raw, c.raw) << c.css;
  }
}

TEST(Gap, LaterLengthClearsDeferredText) {
  DeclaredStyle d;
  apply_gap_tokens(tokens("var(--Gap)"), d);
  EXPECT_FALSE(d.gap.is_set());
  EXPECT_EQ(d.gap_raw, "var(--Gap)");
  // If the raw text outlived this call, the record would hold both a settled gap and a deferred
  // one.
  apply_gap_tokens(tokens("4pt"), d);
  EXPECT_EQ(d.gap, pts(4));
  EXPECT_EQ(d.gap_raw, std::nullopt);
}

}  // namespace
}  // namespace qv::style
