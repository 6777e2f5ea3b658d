/*
 * Drives the text writers for display, visibility, position and z-index with tables of raw CSS
 * text and checks the numeric code each one leaves in a DeclaredStyle. A case prepares a record,
 * applies one text, then compares the stored value and, except for position, the property's revert
 * flag. Where a table contains refused texts, the record is preloaded with a known value, so
 * "nothing happened" can be told from "something was stored". The closing test ties enum numbers
 * to their printed names.
 */
#include "style/values/display.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qv::style {
namespace {

TEST(DisplayText, Table) {
  struct Case {
    const char* text;
    int code;  // -1: unchanged
  };
  // Outer spaces and letter case are ignored but inner spacing counts: "list-item block" gives 3,
  // while the same words with two spaces are refused. unset and revert share 22, apart from 21 for
  // inherit.
  const Case cases[] = {
      {"  Table-Header-Group ", 8}, {"list-item  block", -1}, {"list-item block", 3},
      {"flow-root", 0},             {"inline list-item", 4},  {"run-in", -1},
      {"inherit", 21},              {"unset", 22},            {"revert", 22},
      {"revert-layer", -1},         {"var(--d)", -1},         {"none", 19},
      {"contents", 20},             {"inline-grid", 18},      {"inherit x", -1},
  };
  for (const Case& c : cases) {
    DeclaredStyle d;
    // Flex and a raised flag make both outcomes visible: "none" must store 19 and lower the flag
    // to 0, while "run-in" must leave Flex and 1 as they were.
    d.display = DeclaredStyle::KeepsWide<Display>::of(Display::Flex);
    d.revert_flags[revert_flag::kDisplay] = 1;
    apply_display_text(d, c.text);
    if (c.code < 0) {
      EXPECT_EQ(d.display.code, static_cast<int>(Display::Flex)) << c.text;
      EXPECT_EQ(d.revert_flags[revert_flag::kDisplay], 1) << c.text;
    } else {
      EXPECT_EQ(d.display.code, c.code) << c.text;
      EXPECT_EQ(d.revert_flags[revert_flag::kDisplay], 0) << c.text;
    }
  }
}

// A refused text must not make the record count as declaring something. For display that includes
// revert-layer, which for visibility does leave a non-empty record.
TEST(DisplayText, UnusableValueLeavesAnEmptyRecord) {
  DeclaredStyle d = DeclaredStyle::empty();
  apply_display_text(d, "bogus");
  EXPECT_TRUE(is_empty(d));
  apply_display_text(d, "revert-layer");
  EXPECT_TRUE(is_empty(d));
}

TEST(VisibilityText, KeywordsAndRevertLayer) {
  struct Case {
    const char* text;
    int code;
    int flag;
  };
  // unset shares 3 with inherit because visibility is an inherited property. revert and initial
  // share 4, and revert-layer has its own code 5 plus the raised flag.
  const Case cases[] = {
      {"REVERT-LAYER", 5, 1}, {"unset", 3, 0},   {"revert", 4, 0},   {"inherit", 3, 0},
      {"initial", 4, 0},      {"force-hidden", 1, 0}, {"collapse", 2, 0}, {" Visible ", 0, 0},
  };
  for (const Case& c : cases) {
    DeclaredStyle d;
    apply_visibility_text(d, c.text);
    EXPECT_EQ(d.visibility.code, c.code) << c.text;
    EXPECT_EQ(d.revert_flags[revert_flag::kVisibility], c.flag) << c.text;
  }
  // revert-layer declares something; a later value in the same rule clears the flag.
  DeclaredStyle d = DeclaredStyle::empty();
  apply_visibility_text(d, "revert-layer");
  EXPECT_FALSE(is_empty(d));
  apply_visibility_text(d, "hidden");
  EXPECT_EQ(d.visibility.code, 1);
  EXPECT_EQ(d.revert_flags[revert_flag::kVisibility], 0);
  // Text with var() has no effect in this writer, so the 1 stored by "hidden" must survive.
  apply_visibility_text(d, "var(--v)");
  EXPECT_EQ(d.visibility.code, 1);
}

TEST(PositionText, KeywordsAndExceptions) {
  struct Case {
    const char* text;
    int code;
  };
  const Case cases[] = {
      {"sticky", 1}, {"unset", 0}, {"initial", 0}, {"revert", 0}, {"ABSOLUTE", 2}, {"fixed", 3},
      {"inherit", 2}, {"revert-layer", 2}, {"float", 2},  // unchanged from the starting Absolute
  };
  for (const Case& c : cases) {
    DeclaredStyle d;
    d.position = DeclaredStyle::NoWide<Position>::of(Position::Absolute);
    apply_position_text(d, c.text);
    EXPECT_EQ(d.position.code, c.code) << c.text;
  }
}

TEST(ZIndexText, IntegersWithinThirtyTwoBits) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> expected;  // nullopt: unchanged (stays 99)
  };
  // The lowest value is spelled -2147483647 - 1 because the literal 2147483648 does not fit a
  // 32-bit int. One step past either limit is refused, not clamped.
  const Case cases[] = {
      {"auto", 0},          {"unset", 0},           {"-5", -5},
      {"+7", 7},            {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
      {"2147483648", {}},   {"-2147483649", {}},    {"99999999999999999999999", {}},
      {"1.5", {}},          {"-", {}},              {"inherit", {}},
      {"revert-layer", {}}, {"1e3", {}},            {" 12 ", 12},
  };
  for (const Case& c : cases) {
    DeclaredStyle d;
    d.z_index = 99;
    d.revert_flags[revert_flag::kZIndex] = 1;
    apply_auto_integer_text(d, c.text);
    EXPECT_EQ(d.z_index, c.expected.value_or(99)) << c.text;
    EXPECT_EQ(d.revert_flags[revert_flag::kZIndex], c.expected ? 0 : 1) << c.text;
  }
}

// The casts pin enum order: 19 is also the code that the display table expects for "none", so
// reordering the enumerators breaks both tests.
TEST(StyleEnumNames, PrintAsVariants) {
  EXPECT_EQ(printed_name(static_cast<Display>(19)), "None");
  EXPECT_EQ(printed_name(static_cast<BreakValue>(4)), "AvoidPage");
  EXPECT_EQ(printed_name(static_cast<LineStyle>(7)), "Outset");
  EXPECT_EQ(printed_name(BreakInside::AvoidRegion), "AvoidRegion");
  EXPECT_EQ(border_collapse_name(1), "Separate");
}

}  // namespace
}  // namespace qv::style
