/*
 * Pins the integer codes of the style enums by casting raw codes to each type and comparing the
 * names that fmt_debug appends. Name checks go through name_of, while other tests check the
 * variant counts directly. The counts matter beyond printing, because DeclaredKeyword places its
 * extra states directly after the last variant, so adding a variant moves those codes as well.
 */
#include "style/record/enums.h"

#include <gtest/gtest.h>

#include <string>

#include "style/record/values.h"

namespace qv::style {
namespace {

template <class E>
std::string name_of(int code) {
  // Starts empty because fmt_debug appends; a code without a name therefore comes back as an empty
  // string.
  std::string out;
  fmt_debug(static_cast<E>(code), out);
  return out;
}

TEST(StyleEnums, PrintedNamesDifferBetweenLookalikeTypes) {
  struct Case {
    std::string got;
    const char* want;
  };
  // The same code can mean opposite things in related types: 0 is Wrap in TextWrapMode but NoWrap
  // in FlexWrap, and TextAlignLast puts Auto first, which shifts Start from 0 to 1.
  const Case cases[] = {
      {name_of<TextWrapMode>(0), "Wrap"},
      {name_of<TextWrapMode>(1), "NoWrap"},
      {name_of<FlexWrap>(0), "NoWrap"},
      {name_of<FlexWrap>(1), "Wrap"},
      {name_of<TextAlign>(0), "Start"},
      {name_of<TextAlignLast>(0), "Auto"},
      {name_of<TextAlignLast>(1), "Start"},
      {name_of<JustifyContent>(3), "SpaceBetween"},
      {name_of<VerticalAlign>(1), "Sub"},
      {name_of<ListStyleType>(0), "Auto"},
      {name_of<ListStyleType>(1), "None"},
      {name_of<ListStyleType>(41), "LowerRoman"},
      {name_of<ListStyleType>(54), "AnonymousSymbols"},
      {name_of<Display>(19), "None"},
      {name_of<Display>(20), "Contents"},
      {name_of<Display>(0), "Block"},
      {name_of<BlendMode>(17), "PlusDarker"},
      {name_of<CounterSystem>(4), "Fixed"},
      {name_of<BreakValue>(13), "Region"},
      {name_of<BreakInside>(4), "AvoidRegion"},
      {name_of<LineStyle>(7), "Outset"},
      {name_of<WhiteSpace>(6), "PreserveSpaces"},
      {name_of<WritingMode>(4), "SidewaysLr"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(StyleEnums, VariantCounts) {
  EXPECT_EQ(variant_count<WhiteSpace>, 7);
  EXPECT_EQ(variant_count<TextWrapStyle>, 5);
  EXPECT_EQ(variant_count<TextAlign>, 7);
  EXPECT_EQ(variant_count<TextAlignLast>, 7);
  EXPECT_EQ(variant_count<TextJustify>, 4);
  EXPECT_EQ(variant_count<Hyphens>, 3);
  EXPECT_EQ(variant_count<VerticalAlign>, 8);
  EXPECT_EQ(variant_count<Overflow>, 2);
  EXPECT_EQ(variant_count<ObjectFit>, 5);
  EXPECT_EQ(variant_count<ListStyleType>, 55);
  EXPECT_EQ(variant_count<Display>, 21);
  EXPECT_EQ(variant_count<BlendMode>, 18);
  EXPECT_EQ(variant_count<BreakValue>, 14);
  EXPECT_EQ(variant_count<BreakInside>, 5);
  EXPECT_EQ(variant_count<LineStyle>, 8);
}

TEST(StyleEnums, ByteOutsideTheEnumerationPrintsNothing) {
  // Overflow has 2 variants and ListStyleType 55, so codes 2 and 55 are the first ones past the
  // end.
  EXPECT_EQ(name_of<Overflow>(2), "");
  EXPECT_EQ(name_of<ListStyleType>(55), "");
  EXPECT_EQ(name_of<BlendMode>(200), "");
  std::string sink = "x=";
  fmt_debug(Direction::Rtl, sink);
  EXPECT_EQ(sink, "x=Rtl");
}

TEST(StyleEnums, DeclaredStateCodesSitAboveTheVariants) {
  // Direction has variants 0 and 1, so inherit, initial and not-set follow as 2, 3 and 4.
  EXPECT_EQ((DeclaredKeyword<Direction, true>::kInherit), 2);
  EXPECT_EQ((DeclaredKeyword<Direction, true>::kInitial), 3);
  EXPECT_EQ((DeclaredKeyword<Direction, true>::kNotSet), 4);
  EXPECT_EQ((DeclaredKeyword<Display, true>::kNotSet), 23);
  // With the flag false, not-set takes the first code after the variants: TextAlign has 7, giving
  // 7 rather than 9.
  EXPECT_EQ((DeclaredKeyword<TextAlign, false>::kNotSet), 7);
  EXPECT_EQ((DeclaredKeyword<Position, false>::kNotSet), 4);
  EXPECT_EQ((DeclaredKeyword<BlendMode, false>::kNotSet), 18);
  static_assert(sizeof(DeclaredKeyword<Display, true>) == 1);

  const auto inherit = DeclaredKeyword<TextAlignLast, true>::inherit();
  EXPECT_EQ(inherit.code, 7);
  EXPECT_TRUE(inherit.is_set());
  EXPECT_FALSE(inherit.is_value());
  const auto v = DeclaredKeyword<TextAlignLast, true>::of(TextAlignLast::Justify);
  EXPECT_TRUE(v.is_value());
  EXPECT_EQ(v.value(), TextAlignLast::Justify);
}

TEST(StyleEnums, BorderCollapseAndTableLayoutPrintByZeroTest) {
  EXPECT_EQ(border_collapse_name(0), "Collapse");
  EXPECT_EQ(border_collapse_name(1), "Separate");
  // Codes other than zero share the second name, so 7 prints like 1 instead of printing nothing.
  EXPECT_EQ(border_collapse_name(7), "Separate");
  EXPECT_EQ(table_layout_name(0), "Auto");
  EXPECT_EQ(table_layout_name(2), "Fixed");
}

}  // namespace
}  // namespace qv::style
