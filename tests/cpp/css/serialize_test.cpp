/*
 * Checks that CSS values are written as short, exact text that reads back as the same thing. Some
 * tests compare with tables of expected strings, others run the output through read_number or the
 * tokenizer again. The selector and declaration tests parse their input first, so they rely on the
 * parser too.
 */
#include "css/serialize.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "css/parser.h"
#include "css/tokenizer.h"

namespace qv::css {
namespace {

TEST(Serialize, NumberForms) {
  struct Case {
    float value;
    const char* number;
    const char* dimension;
  };
  // Neither form uses an exponent, so 1e20f is spelled out in full. In these rows the dimension
  // form differs only by dropping the zero before the point.
  const Case cases[] = {
      {2.0f, "2", "2"},
      {0.5f, "0.5", ".5"},
      {-0.75f, "-0.75", "-.75"},
      {0.1f, "0.1", ".1"},
      {1e-7f, "0.0000001", ".0000001"},
      {16777216.0f, "16777216", "16777216"},
      {1e20f, "100000000000000000000", "100000000000000000000"},
      {-0.0f, "-0", "-0"},
      {0.0f, "0", "0"},
      {std::numeric_limits<float>::quiet_NaN(), "0", "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_number(c.value), c.number) << c.value;
    EXPECT_EQ(format_dimension_number(c.value), c.dimension) << c.value;
  }
  // Shortest text that reads back as the same float.
  for (float f : {0.3f, 1.0f / 3.0f, 123.456f, FLT_MAX, FLT_MIN}) {
    EXPECT_EQ(read_number(format_number(f))->value, f) << f;
  }
  EXPECT_EQ(serialize_dimension(0.5f, "turn"), ".5turn");
  // Written plainly, 1e3 would read as the number 1000. The e is escaped by its hex code 65, and
  // the space ends the escape so that the 3 isn't taken as another hex digit.
  EXPECT_EQ(serialize_dimension(1.0f, "e3"), "1\\65 3");
}

TEST(Serialize, IdentifiersAndStrings) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case idents[] = {
      {"a", "a"},       {"1a", "\\31 a"},   {"-1", "-\\31 "}, {"-", "\\-"},
      {"--x", "--x"},   {"a b", "a\\ b"},   {"a\n", "a\\a "}, {"\xC3\xA9", "\xC3\xA9"},
      {"a.b", "a\\.b"}, {"_x-1", "_x-1"},
  };
  for (const Case& c : idents) EXPECT_EQ(serialize_identifier(c.in), c.out) << c.in;
  const Case strings[] = {
      {"a\"b\\", "\"a\\\"b\\\\\""},
      {"a\nb", "\"a\\a b\""},
      {"\t", "\"\\9 \""},
      {"'", "\"'\""},
  };
  for (const Case& c : strings) EXPECT_EQ(serialize_string(c.in), c.out) << c.in;
}

// Component values written back read as the same tokens, also where two
// tokens only stood apart thanks to a comment.
TEST(Serialize, ComponentValuesReadBackAsTheSameTokens) {
  const char* inputs[] = {
      "a/**/b",      "1/**/2",        "#a/**/-b",     "a/**/(x)",     "-/**/-a",
      "1/**/%",      "@a/**/b",       "./**/5",       "+/**/5",       "//**/*",
      "</**/!--",    "|/**/=",        "x/**/-->",     "1/**/-->",     "-/**/1",
      "\\41 b",      "url(a\\ b)",    "\"a\\\"b\"",   "#\\31 23",     "1\\65 3px",
      "a\\.b",       "U+0025-00FF",   "f(a, [b] {c})", "--x",         "\\-",
      "+5 -0 1.0 1e3 .5em", "a:b;c,d ~= |= ^= $= *=", "<!-- -->", "50% 12.5%",
      "#-a #123",    "@-x",           "/**/*=",
  };
  for (const char* in : inputs) {
    std::string out = serialize_component_values(parse_component_values(in));
    EXPECT_EQ(tokenize(out), tokenize(in)) << in << " -> " << out;
  }
}

TEST(Serialize, SelectorLists) {
  auto sel = [](const char* text) { return serialize_selector_list(parse_component_values(text)); };
  EXPECT_EQ(sel("  a  >  b ,c  ,\n d "), "a > b, c, d");
  // Commas inside parentheses gain no space, unlike those of the outer list.
  EXPECT_EQ(sel("a:not(.x,.y)"), "a:not(.x,.y)");
  EXPECT_EQ(sel("[data-x=\"1\"] p"), "[data-x=\"1\"] p");
  // Two identifiers that only a comment kept apart stay apart.
  EXPECT_EQ(sel("a/* c */b"), "a/**/b");
}

TEST(Serialize, Declarations) {
  ParsedDeclarations p = parse_declaration_list("b: 2 !important; a: url( x ) 1px; --Z: {x}");
  // The !important declaration is written after the normal ones, though it came first in the
  // input.
  EXPECT_EQ(serialize_declaration_block(p.declarations), "a: url(x) 1px; --Z: {x}; b: 2 !important;");
}

}  // namespace
}  // namespace qv::css
