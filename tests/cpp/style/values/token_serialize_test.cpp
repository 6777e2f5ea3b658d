#include "style/values/token_serialize.h"

#include <gtest/gtest.h>

#include <string>

#include "css/parser.h"
#include "css/values/color.h"

namespace qv::style {
namespace {

css::TokenList tokens(std::string_view text, bool animation_names = false) {
  return css::values::build_value_token_list(css::parse_component_values(text), animation_names);
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct SerializeCase {
  const char* css;
  const char* expected;
};

TEST(SerializeTokens, Table) {
  const SerializeCase cases[] = {
      {"", ""},
      {"a  \n\t b", "a b"},
      {"Foo-Bar", "Foo-Bar"},
      {"#abc #Main", "#abc #Main"},
      {"a,b , c", "a,b , c"},
      {"+2 -0.75 0.5", "2 -0.75 0.5"},
      {"50% 12.5%", "50% 12.5%"},
      {"12abc", "12abc"},
      {"a / b", "a / b"},
      // var(): the reference stays, an empty fallback is dropped with its comma.
      {"var(--a)", "var(--a)"},
      {"var(--a,)", "var(--a)"},
      {"var(--a, 1px)", "var(--a, 0.750pt)"},
      {"var(--a,1px)", "var(--a, 0.750pt)"},
      {"var(--a, var(--b, 2em))", "var(--a, var(--b, 2em))"},
      {"env(safe-area-inset-top, 5px)", "env(safe-area-inset-top)"},
      // Opaque colours as hex; translucent ones keep their alpha.
      {"rgba(0, 0, 0, 0)", "rgb(0 0 0 / 0)"},
      {"rgb(255 128 0)", "#ff8000"},
      {"rgb(0 0 255 / 50%)", "rgb(0 0 255 / 0.502)"},  // alpha held as the byte 128
      {"light-dark(red, blue)", "color"},
      // The unresolved colour keeps its function text and its var().
      {"rgb(0 0 0 / var(--a))", "rgb(0 0 0 / var(--a))"},
      {"rgba(1, 2, 3, var(--a))", "rgba(1, 2, 3, var(--a))"},
      // Lengths: absolute units in points, em, rem and the units the element
      // finishes (ex, ch, the page units) as written, the rest a word.
      {"10px", "7.500pt"},
      {"16px", "12.000pt"},
      {"1in", "72.000pt"},
      {"-3px", "-2.250pt"},
      {"2.54cm", "72.000pt"},
      {"1pc", "12.000pt"},
      {"2em", "2em"},
      {"1.5REM", "1.5rem"},
      {"5vw", "5vw"},
      {"2ex", "2ex"},
      {"1.5CH", "1.5ch"},
      {"10vmax", "10vmax"},
      {"3cqw", "length"},
      // Angles, times, resolutions in the parser's forms.
      {"3.14159265rad", "180deg"},
      {"0.5turn", ".5turn"},
      {"-0.5deg", "-.5deg"},
      {"100grad", "100grad"},
      {"2s", "2s"},
      {"0.05s", "50ms"},
      {"250ms", ".25s"},
      {"96dpi", "96dpi"},
      {"2dppx", "2x"},
      {"url(x.png)", "url(\"x.png\")"},
      {"url('a b')", "url(\"a b\")"},
      {"--foo", "--foo"},
      // Functions keep their name as written; blocks and punctuation are words.
      {"f()", "f()"},
      {"F(a, 2px)", "F(a, 1.500pt)"},
      {"calc(10px + var(--x))", "calc(7.500pt + var(--x))"},
      {"a:b", "atokenb"},
      {";", "token"},
      {"(a)", "tokenatoken"},
      {"[a] {b}", "tokenatoken tokenbtoken"},
      {"~= |= ^= $= *=", "token token token token token"},
      {"@media", "token"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(serialize_tokens(tokens(c.css), false), c.expected) << c.css;
  }
}

TEST(SerializeTokens, WhitespaceTokensEachPrintOneSpace) {
  css::TokenList list(3);  // three whitespace tokens, whatever they held
  list[0].token.text = "\n\n";
  list[1].token.text = " ";
  list[2].token.text = "\t";
  EXPECT_EQ(serialize_tokens(list, false), "   ");
  EXPECT_EQ(serialize_tokens(css::TokenList{}, true), "");
}

TEST(SerializeTokens, Strings) {
  // a"b\c, a line feed, a tab and a carriage return inside one string.
  const css::TokenList list = tokens(R"("a\"b\\c\a d\9 e\d f")");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].token.text, "a\"b\\c\nd\te\rf");
  EXPECT_EQ(serialize_tokens(list, true), R"("a\"b\\c\a d\9 e\d f")");
  EXPECT_EQ(serialize_tokens(list, false), "a\"b\\c\nd\te\rf");
  // The flag reaches nested lists.
  const css::TokenList nested = tokens(R"(var(--a, "x y") f("q"))");
  EXPECT_EQ(serialize_tokens(nested, true), R"(var(--a, "x y") f("q"))");
  EXPECT_EQ(serialize_tokens(nested, false), "var(--a, x y) f(q)");
}

TEST(SerializeTokens, AnimationNames) {
  EXPECT_EQ(serialize_tokens(tokens("slide 2s", true), false), "slide 2s");
  EXPECT_EQ(serialize_tokens(tokens("\"none\"", true), false), "\"none\"");
}

// The deepest list the parser keeps is walked without trouble, and the text
// closes every function it opens.
TEST(SerializeTokens, DeepestNesting) {
  const css::TokenList list = tokens(repeat("f(", 10000));
  const std::string text = serialize_tokens(list, false);
  std::size_t opens = 0;
  while (text.compare(opens * 2, 2, "f(") == 0) ++opens;
  EXPECT_GE(opens, static_cast<std::size_t>(css::kMaxNestingDepth - 1));
  // The function that starts at the cap is kept without its contents.
  EXPECT_LE(opens, static_cast<std::size_t>(css::kMaxNestingDepth + 1));
  EXPECT_EQ(text, repeat("f(", static_cast<int>(opens)) + repeat(")", static_cast<int>(opens)));
}

}  // namespace
}  // namespace qv::style
