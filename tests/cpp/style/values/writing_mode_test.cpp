/*
 * Runs the parsers for writing mode, vertical alignment and the container properties over tables
 * of texts and expected codes. parse_writing_mode and apply_container_text write into a
 * DeclaredStyle and may leave earlier values in place, while the other parsers return their
 * result. The tests of the writing kind therefore fill the style with other values first, so that
 * "left alone" and "reset" look different.
 */
#include "style/values/writing_mode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::style {
namespace {

TEST(WritingMode, LegacyValuesAndKeywords) {
  struct Case {
    const char* text;
    int code;  // -1: unchanged (the starting SidewaysLr, flag 1)
    int flag;
  };
  // The keyword unset gives the same code as revert, 6, and both clear the flag. With revert-layer
  // the flag stays 1 but the code still moves to 7, which tells it from the three unreadable texts
  // at the end.
  const Case cases[] = {
      {"TB-RL", 1, 0},       {"tb", 2, 0},          {"tb-lr", 2, 0},      {"rl", 0, 0},
      {"lr-tb", 0, 0},       {" horizontal-tb ", 0, 0}, {"sideways-rl", 3, 0}, {"inherit", 5, 0},
      {"unset", 6, 0},       {"revert", 6, 0},      {"revert-layer", 7, 1}, {"rl-tb", -1, 1},
      {"vertical", -1, 1},   {"var(--wm)", -1, 1},
  };
  for (const Case& c : cases) {
    DeclaredStyle d;
    d.writing_mode = DeclaredStyle::KeepsWide<WritingMode>::of(WritingMode::SidewaysLr);
    d.revert_flags[revert_flag::kWritingMode] = 1;
    parse_writing_mode(d, c.text);
    EXPECT_EQ(d.writing_mode.code, c.code < 0 ? 4 : c.code) << c.text;
    EXPECT_EQ(d.revert_flags[revert_flag::kWritingMode], c.flag) << c.text;
  }
}

TEST(VerticalAlign, Parser) {
  struct Case {
    const char* text;
    int code;
  };
  // Lengths, percentages, inherit, revert-layer and empty text share code 8, so the code alone
  // cannot tell them apart.
  const Case cases[] = {{"Text-Bottom", 6}, {"unset", 0}, {"initial", 0}, {"super", 2}, {"middle", 5},
                        {"10px", 8},        {"50%", 8},   {"inherit", 8}, {"", 8},      {"revert-layer", 8}};
  for (const Case& c : cases) EXPECT_EQ(parse_vertical_align(c.text), c.code) << c.text;
}

TEST(ContainerType, Parser) {
  struct Case {
    const char* text;
    int code;
  };
  const Case cases[] = {{"size", 2}, {"Scroll-State", 3}, {"normal", 0},  {"inline-size", 1},
                        {"inherit", 4}, {"revert-layer", 5}, {"auto", 6}, {"", 6}};
  for (const Case& c : cases) EXPECT_EQ(parse_container_type(c.text), c.code) << c.text;
}

TEST(ContainerName, Parser) {
  // Names keep their case and runs of blanks separate them, while the keyword none matches in any
  // case.
  EXPECT_EQ(parse_container_name(" Sidebar  Main "), ContainerNamesValue::list({"Sidebar", "Main"}));
  EXPECT_EQ(parse_container_name("NONE"), ContainerNamesValue::list({}));
  EXPECT_EQ(parse_container_name("unset"), ContainerNamesValue::list({}));
  EXPECT_EQ(parse_container_name("inherit"), ContainerNamesValue::inherit());
  // Blank text is "not set", which differs from the empty list that none gives.
  EXPECT_FALSE(parse_container_name("").is_set());
  EXPECT_FALSE(parse_container_name(" \t ").is_set());
}

TEST(ContainerShorthand, NameTypeAndKeywords) {
  struct Case {
    const char* text;
    std::vector<std::string> names;  // empty: the earlier names "old" stay
    int type;
  };
  // The type is written in each row: a missing or unreadable one turns the starting kSize into 0.
  // An empty name part leaves the names alone.
  const Case cases[] = {
      {"card / inline-size", {"card"}, 1},
      {"card / bogus", {"card"}, 0},
      {"card", {"card"}, 0},
      {"/ size", {}, 2},
      {"a b/size", {"a", "b"}, 2},
  };
  for (const Case& c : cases) {
    DeclaredStyle d;
    d.container_names = ContainerNamesValue::list({"old"});
    d.container_type = container_type::kSize;
    apply_container_text(d, c.text);
    const std::vector<std::string> want = c.names.empty() ? std::vector<std::string>{"old"} : c.names;
    EXPECT_EQ(d.container_names, ContainerNamesValue::list(want)) << c.text;
    EXPECT_EQ(d.container_type, c.type) << c.text;
  }
  DeclaredStyle d;
  apply_container_text(d, "INHERIT");
  EXPECT_EQ(d.container_names, ContainerNamesValue::inherit());
  EXPECT_EQ(d.container_type, container_type::kInherit);
  // The shorthand resolves revert-layer to initial values and raises no revert flag, unlike the
  // writing mode above.
  apply_container_text(d, "revert-layer");
  EXPECT_EQ(d.container_names, ContainerNamesValue::list({}));
  EXPECT_EQ(d.container_type, container_type::kInitial);
  EXPECT_TRUE(revert_flags_empty(d.revert_flags));
}

}  // namespace
}  // namespace qv::style
