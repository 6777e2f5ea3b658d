/*
 * Checks the helpers that work on raw CSS text rather than on token lists: top-level splitting,
 * lookup of function arguments and var() names, string literals and decimal numbers. The splitting
 * tests compare whole vectors, which fixes the number, order and trimming of the pieces. The
 * lookups and parsers return an optional, where no value means nothing was found or the text was
 * refused.
 */
#include "style/values/value_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qv::style {
namespace {

using Pieces = std::vector<std::string>;

TEST(SplitTopLevelCommas, QuotesParenthesesAndEmptyPieces) {
  struct Case {
    const char* text;
    Pieces expected;
  };
  // Pieces are trimmed and empty ones dropped, so ",,a,," leaves one piece. Inside quotes a
  // backslash does escape: in the fourth row it keeps the inner quote from closing the string, so
  // the comma after it does not split.
  const Case cases[] = {
      {"rgb(1, 2, 3), url(a,b)", {"rgb(1, 2, 3)", "url(a,b)"}},
      {"'a,b', c", {"'a,b'", "c"}},
      {"a\\,b", {"a\\", "b"}},  // a backslash outside quotes is ordinary
      {"\"x\\\",y\", z", {"\"x\\\",y\"", "z"}},
      {",,a,,", {"a"}},
      {"", {}},
      {"\"(\", b", {"\"(\"", "b"}},  // parentheses inside quotes do not nest
      {"a), b", {"a)", "b"}},        // a stray ")" keeps depth zero
      {"f(a, 'b", {"f(a, 'b"}},      // unclosed runs to the end
  };
  for (const Case& c : cases) EXPECT_EQ(split_top_level_commas(c.text), c.expected) << c.text;
}

TEST(SplitTopLevelWhitespace, UnicodeAndAsciiFlavours) {
  EXPECT_EQ(split_top_level_whitespace("translate(1px, 2px) rotate(3deg)"),
            (Pieces{"translate(1px, 2px)", "rotate(3deg)"}));
  // The no-break space and the ideographic space both separate here; the ASCII flavour below keeps
  // the first inside its piece.
  EXPECT_EQ(split_top_level_whitespace("a\u00a0b\u3000 c"), (Pieces{"a", "b", "c"}));
  EXPECT_EQ(split_top_level_ascii_whitespace("a\u00a0b c"), (Pieces{"a\u00a0b", "c"}));
  // The no-break space at the piece's end is trimmed, not a separator.
  EXPECT_EQ(split_top_level_ascii_whitespace("a\u00a0 b"), (Pieces{"a", "b"}));
  EXPECT_EQ(split_top_level_whitespace("a) b"), (Pieces{"a)", "b"}));
  EXPECT_EQ(split_top_level_ascii_whitespace("  f( 1 2 )\t\n g "), (Pieces{"f( 1 2 )", "g"}));
}

TEST(SplitTopLevelOn, KeepsSeparatedEmptyPieces) {
  struct Case {
    const char* text;
    char sep;
    Pieces expected;
  };
  // Unlike the comma splitter, this one keeps an empty piece that stands before a separator, but
  // drops an empty one at the end: "/a" gives two pieces and "a/" only one.
  const Case cases[] = {
      {"1 / 2", '/', {"1", "2"}},
      {"1 // 2", '/', {"1", "", "2"}},
      {"a//b", '/', {"a", "", "b"}},
      {"/a", '/', {"", "a"}},
      {"a/", '/', {"a"}},
      {"f(a/b)/c", '/', {"f(a/b)", "c"}},
      {"a,,b", ',', {"a", "", "b"}},
      {"", ',', {}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_top_level_on(c.text, c.sep), c.expected) << c.text;
}

TEST(FindFunctionArgs, NamesNestingAndCase) {
  EXPECT_EQ(find_function_args("LINEAR-GRADIENT(red, blue)", "linear-gradient("), "red, blue");
  EXPECT_EQ(find_function_args("linear-gradient(rgb(1,2,3), blue)", "linear-gradient("), "rgb(1,2,3), blue");
  // The name may start anywhere in the text, so a vendor prefix before it still matches. The
  // arguments come back trimmed.
  EXPECT_EQ(find_function_args("-webkit-linear-gradient( Red )", "linear-gradient("), "Red");
  EXPECT_FALSE(find_function_args("linear-gradient(red", "linear-gradient(").has_value());
  EXPECT_FALSE(find_function_args("radial-gradient(red)", "linear-gradient(").has_value());
}

TEST(VarReferenceName, KeepsTheNameAsWritten) {
  struct Case {
    const char* text;
    std::optional<std::string> expected;
  };
  // The word var matches in any case, but the name keeps its own. In "var(x, --b)" the search goes
  // on past the first argument to the first dashed name. A var() that is never closed gives no
  // name.
  const Case cases[] = {
      {"var(--Main-Color, red)", "--Main-Color"},
      {"VAR( --gap )", "--gap"},
      {"var(--a, var(--b))", "--a"},
      {"var(x, --b)", "--b"},
      {"var(foo)", std::nullopt},
      {"var(--a", std::nullopt},
      {"calc(var(--mainGap) * 2)", "--mainGap"},
      {"red", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(var_reference_name(c.text), c.expected) << c.text;
}

TEST(NeedsColorResolution, Markers) {
  EXPECT_TRUE(needs_color_resolution("CurrentColor"));
  EXPECT_TRUE(needs_color_resolution("COLOR-MIX(in srgb, red, blue)"));
  EXPECT_TRUE(needs_color_resolution("rgb(var(--x))"));
  EXPECT_FALSE(needs_color_resolution("red"));
}

TEST(ParseCssStringLiteral, QuotesEscapesAndRest) {
  using Result = std::optional<std::pair<std::string, std::string>>;
  // The pair holds the contents and the text after the closing quote. Spaces before the opening
  // quote are skipped, but the rest keeps its own leading space.
  EXPECT_EQ(parse_css_string_literal(" \"abc\" rest"), (Result{{"abc", " rest"}}));
  EXPECT_EQ(parse_css_string_literal("'it\\'s'"), (Result{{"it's", ""}}));
  EXPECT_EQ(parse_css_string_literal("'\\41'"), (Result{{"41", ""}}));  // no hex escapes
  // The other kind of quote is ordinary text inside the string.
  EXPECT_EQ(parse_css_string_literal("\"a'b\"x"), (Result{{"a'b", "x"}}));
  EXPECT_FALSE(parse_css_string_literal("\"unclosed").has_value());
  EXPECT_FALSE(parse_css_string_literal("abc").has_value());
  EXPECT_FALSE(parse_css_string_literal("").has_value());
}

TEST(CollectPieces, TrimAndDrop) {
  EXPECT_EQ(collect_split_pieces({" a ", "", "\u00a0", "b"}), (Pieces{"a", "b"}));
  // Parentheses do not protect spaces here, so "f(a b)" breaks in two, where
  // split_top_level_whitespace would keep it whole.
  EXPECT_EQ(collect_trimmed_strings("  f(a b)\u2003c "), (Pieces{"f(a", "b)", "c"}));
}

TEST(ParseDecimalNumber, Grammar) {
  struct Case {
    const char* text;
    bool words;
    std::optional<float> expected;
  };
  // The whole text must be a number: outer spaces are refused, not trimmed. "3." and "-.5" pass
  // because one side of the point has digits, and a lone "." does not. With the flag false, words
  // such as "inf" are refused.
  const Case cases[] = {
      {"12", false, 12.0f},   {"+1.5", false, 1.5f}, {"-.5", false, -0.5f}, {"3.", false, 3.0f},
      {"1e3", false, 1000.0f}, {"1E-2", false, 0.01f}, {".", false, std::nullopt},
      {"1e", false, std::nullopt}, {"+", false, std::nullopt}, {"0x1A", false, std::nullopt},
      {" 1", false, std::nullopt}, {"1 ", false, std::nullopt}, {"inf", false, std::nullopt},
      {"1e-60", false, 0.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_decimal_number(c.text, c.words), c.expected) << c.text;
  // Overflow still yields a value, infinity. parse_finite_decimal refuses the same text at the end
  // of this test.
  EXPECT_TRUE(std::isinf(*parse_decimal_number("1e39", false)));
  // Out of range either way: the first significant digit decides, not the exponent's sign.
  EXPECT_TRUE(std::isinf(*parse_decimal_number("1" + std::string(60, '0') + "e-10", false)));
  // This is 1e-56, too small for a float, so it becomes zero. The check above has 1e60 * 1e-10 =
  // 1e50, which is too large in spite of its negative exponent.
  EXPECT_EQ(parse_decimal_number("0.000001e-50", false), 0.0f);
  EXPECT_EQ(parse_decimal_number("-1e-60", false), -0.0f);
  EXPECT_TRUE(std::isinf(*parse_decimal_number("-Infinity", true)));
  EXPECT_TRUE(std::isnan(*parse_decimal_number("NAN", true)));
  // The C library's strtof accepts this form of NaN; the grammar here takes only the bare word.
  EXPECT_FALSE(parse_decimal_number("nan(1)", true).has_value());
  EXPECT_FALSE(parse_finite_decimal("1e39").has_value());
}

}  // namespace
}  // namespace qv::style
