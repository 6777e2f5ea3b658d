/*
 * Checks how one text write changes a DeclaredStyle, and how two helpers pick keywords out of
 * text. write_width ties the value, the pending text and the revert flag of one property to
 * apply_text_writer, and the tests read those three places back after each write. Writes within a
 * test share one DeclaredStyle, so an expectation can depend on the writes before it.
 */
#include "style/values/writers.h"

#include <gtest/gtest.h>

#include "css/parser.h"
#include "style/record/declared_style.h"
#include "style/values/length.h"

namespace qv::style {
namespace {

// width through the shared text writer: the rule a Length property with a
// pending text follows.
bool write_width(DeclaredStyle& d, std::string_view text) {
  const WriterSlot<Length> slot{d.width, &d.width_raw, d.revert_flags[revert_flag::kWidth], Length::not_set()};
  // Width is not inherited in CSS, so only the first entry is inherit and the other three come out
  // as initial.
  const WideKeywordValues<Length> wide{Length::inherit(), Length::initial(), Length::initial(), Length::initial()};
  return apply_text_writer(slot, text, wide, [](std::string_view t) -> std::optional<Length> {
    const Length l = parse_length(t);
    // An unset Length becomes nullopt, so unreadable text counts as a failed write and does not
    // overwrite d.width.
    if (!l.is_set()) return std::nullopt;
    return l;
  });
}

TEST(TextWriter, WideKeywordsNeedTheWholeText) {
  DeclaredStyle d;
  EXPECT_TRUE(write_width(d, "  INHERIT "));
  EXPECT_EQ(d.width, Length::inherit());
  EXPECT_FALSE(write_width(d, "inherit x"));  // no keyword, and no length either
  EXPECT_EQ(d.width, Length::inherit());
}

TEST(TextWriter, PendingTextKeepsTheAuthorsText) {
  DeclaredStyle d;
  // The flag starts at 1 so that the pending write can be seen to clear it.
  d.revert_flags[revert_flag::kWidth] = 1;
  EXPECT_TRUE(write_width(d, " CALC(VAR(--mainGap) * 2) "));
  EXPECT_EQ(d.width, Length::not_set());
  ASSERT_TRUE(d.width_raw.has_value());
  // Outer blanks go but the case stays: custom property names are case-sensitive, so --maingap
  // would be another property.
  EXPECT_EQ(*d.width_raw, "CALC(VAR(--mainGap) * 2)");
  EXPECT_EQ(var_reference_name(*d.width_raw), "--mainGap");
  EXPECT_EQ(d.revert_flags[revert_flag::kWidth], 0);

  // A value clears the pending text; revert-layer clears both and sets the flag.
  EXPECT_TRUE(write_width(d, "10px"));
  EXPECT_FALSE(d.width_raw.has_value());
  EXPECT_TRUE(write_width(d, "revert-layer"));
  EXPECT_EQ(d.width, Length::not_set());
  EXPECT_EQ(d.revert_flags[revert_flag::kWidth], 1);
  EXPECT_FALSE(is_empty(d));

  // A value without effect changes nothing.
  EXPECT_FALSE(write_width(d, "bogus"));
  EXPECT_EQ(d.revert_flags[revert_flag::kWidth], 1);
}

TEST(FirstIdentLowercase, PlainIdentifiersOnly) {
  auto first = [](std::string_view text) {
    return first_ident_lowercase(css::build_token_list(css::parse_component_values(text)));
  };
  // The dimension, the string and the name with two dashes are passed over, and the result is
  // lower-cased.
  EXPECT_EQ(first("12px \"a\" --x Inherit"), "inherit");
  EXPECT_EQ(first("  REVERT-layer"), "revert-layer");
  EXPECT_FALSE(first("var(--a) 3").has_value());
  EXPECT_FALSE(first("").has_value());
}

TEST(CssWideKeyword, WholeLowerCasedTextOnly) {
  EXPECT_EQ(css_wide_keyword("revert-layer"), CssWideKeyword::RevertLayer);
  EXPECT_EQ(css_wide_keyword("unset"), CssWideKeyword::Unset);
  // No trimming or case folding happens here, so callers have to do both first.
  EXPECT_FALSE(css_wide_keyword("Inherit").has_value());
  EXPECT_FALSE(css_wide_keyword("inherit ").has_value());
}

}  // namespace
}  // namespace qv::style
