/*
 * Checks how list-style-type text is sorted into none, predefined names, custom names, strings and
 * symbols(), and that each form can be written and read again. The first test runs a table through
 * the parser and the serialiser, followed by texts that must be refused. The second looks into the
 * parts of symbols().
 */
#include "css/values/list_style.h"

#include <gtest/gtest.h>

namespace qv::css::values {
namespace {

TEST(ListStyleType, Forms) {
  struct Case {
    const char* text;
    ListStyleType::Kind kind;
    const char* name;
  };
  // Predefined names are stored in lower case, while a custom name keeps the case it was written
  // with. In the last string the first space ends the escape and the second is content, so the
  // name is a UTF-8 bullet followed by one space.
  const Case cases[] = {
      {"none", ListStyleType::Kind::None, ""},
      {"disc", ListStyleType::Kind::Predefined, "disc"},
      {"lower-latin", ListStyleType::Kind::Predefined, "lower-latin"},
      {"KHMER", ListStyleType::Kind::Predefined, "khmer"},
      {"Upper-Roman", ListStyleType::Kind::Predefined, "upper-roman"},
      {"CJK-Ideographic", ListStyleType::Kind::Custom, "CJK-Ideographic"},
      {"my-style", ListStyleType::Kind::Custom, "my-style"},
      {"\"-\"", ListStyleType::Kind::String, "-"},
      {"'\\2022  '", ListStyleType::Kind::String, "\xE2\x80\xA2 "},
  };
  for (const Case& c : cases) {
    auto v = parse_list_style_type_text(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(v->kind, c.kind) << c.text;
    EXPECT_EQ(v->name, c.name) << c.text;
    auto text = serialize_list_style_type(*v);
    ASSERT_TRUE(text) << c.text;
    EXPECT_EQ(parse_list_style_type_text(*text), v) << *text;
  }
  // CSS-wide keywords and default are not taken as custom names, and symbols() needs at least one
  // string or image.
  for (const char* bad : {"inherit", "initial", "unset", "revert", "revert-layer", "default", "disc square", "1",
                          "symbols()", "symbols(cyclic)", "symbols(cyclic 1)", ""}) {
    EXPECT_FALSE(parse_list_style_type_text(bad)) << bad;
  }
}

TEST(ListStyleType, Symbols) {
  auto v = parse_list_style_type_text("symbols(cyclic \"a\" \"b\")");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->kind, ListStyleType::Kind::Symbols);
  EXPECT_EQ(v->symbols.type, SymbolsType::Cyclic);
  ASSERT_EQ(v->symbols.symbols.size(), 2u);
  EXPECT_EQ(v->symbols.symbols[1].text, "b");
  EXPECT_EQ(serialize_list_style_type(*v), "symbols(cyclic \"a\" \"b\")");

  auto plain = parse_list_style_type_text("symbols('*')");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->symbols.type, SymbolsType::Symbolic);
  // Symbolic is the default type. The flag records that it was not written, so the serialiser
  // leaves it out.
  EXPECT_FALSE(plain->symbols.type_written);
  EXPECT_EQ(serialize_list_style_type(*plain), "symbols(\"*\")");

  auto image = parse_list_style_type_text("symbols(numeric url(a.png) \"b\")");
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->symbols.symbols[0].is_image);
  EXPECT_EQ(parse_list_style_type_text(*serialize_list_style_type(*image)), image);
}

}  // namespace
}  // namespace qv::css::values
