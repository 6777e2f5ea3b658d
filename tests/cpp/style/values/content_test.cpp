/*
 * Checks how token lists of the content and quotes properties become stored values. Each table
 * parses CSS text, converts the tokens and compares the result with a value made by the small
 * builders below. A value-initialised result means nothing usable was found, and the apply
 * functions then keep what the style already holds. Counter style text is also tested on its own.
 */
#include "style/values/content.h"

#include <gtest/gtest.h>

#include "css/parser.h"
#include "css/values/color.h"

namespace qv::style {
namespace {

css::TokenList tokens(std::string_view text) {
  return css::values::build_value_token_list(css::parse_component_values(text));
}

using Kind = ContentValue::Kind;

ContentItem text(std::string s) { return ContentItem{ContentItem::Text{std::move(s)}}; }
ContentItem attr(std::string s) { return ContentItem{ContentItem::Attr{std::move(s)}}; }
ListStyle style(ListStyleType t) { return ListStyle{t, std::nullopt}; }
// Decimal is the default here because it is also what counter() gets when no style is written, so
// a plain counter("c") is the expected value for counter(c).
ContentItem counter(std::string name, ListStyleType t = ListStyleType::Decimal) {
  return ContentItem{ContentItem::Counter{std::move(name), style(t)}};
}
ContentItem counters(std::string name, std::string sep, ListStyleType t = ListStyleType::Decimal) {
  return ContentItem{ContentItem::Counters{std::move(name), std::move(sep), style(t)}};
}
// Mixed content is held in the item list and the text stays empty; of_text below does the reverse.
ContentValue items(std::vector<ContentItem> v) { return ContentValue{Kind::Items, {}, std::move(v)}; }
ContentValue of(Kind k) { return ContentValue{k, {}, {}}; }
ContentValue of_text(std::string s) { return ContentValue{Kind::Text, std::move(s), {}}; }

TEST(Content, Table) {
  struct Case {
    const char* css;
    ContentValue expected;
  };
  // Strings alone are joined into one Text value; a single item of another sort switches the
  // result to Items. A keyword such as none or normal wins over whatever stands before it.
  // Unusable parts are dropped without refusing the rest, and text on both sides of a dropped part
  // still joins, so "n" counter(none) "m" gives nm. attr() names are lowercased, counter names are
  // not.
  const Case cases[] = {
      {R"("a" "b")", of_text("ab")},
      {R"("")", of_text("")},
      {R"("a" attr(Title))", items({text("a"), attr("title")})},
      {R"(attr() "x")", of_text("x")},  // a broken attr() is left out
      {R"(open-quote "x" none)", of(Kind::None)},
      {R"("x" normal)", of(Kind::Normal)},
      {"inherit", of(Kind::Inherit)},
      {"unset", of(Kind::Initial)},
      {"REVERT-LAYER", of(Kind::Initial)},
      {"url(x.png)", ContentValue{}},
      {R"("x" url(x.png))", of_text("x")},
      {"var(--c)", ContentValue{}},
      {"bogus 12", ContentValue{}},
      {R"(Open-Quote "q" close-quote no-open-quote no-close-quote)",
       items({ContentItem{ContentItem::OpenQuote{}}, text("q"), ContentItem{ContentItem::CloseQuote{}},
              ContentItem{ContentItem::NoOpenQuote{}}, ContentItem{ContentItem::NoCloseQuote{}}})},
      {"counter(c)", items({counter("c")})},
      {"counter(Chapter)", items({counter("Chapter")})},  // name as written
      {"counter(c, upper-roman)", items({counter("c", ListStyleType::UpperRoman)})},
      {"counter(c, 12px)", items({counter("c")})},  // no list style: decimal
      {"counter(c, )", items({counter("c")})},
      {"counter(inherit)", ContentValue{}},
      {"counter()", ContentValue{}},
      {R"("n" counter(none) "m")", of_text("nm")},
      {"counters(c)", ContentValue{}},
      {R"(counters(c, ".", lower-alpha))", items({counters("c", ".", ListStyleType::LowerAlpha)})},
      {R"(counters(c, '-'))", items({counters("c", "-")})},
      {"counters(c, x)", ContentValue{}},  // the separator must be a string
      // Escaped characters of the separator come back as they were.
      {R"(counters(c, "\""))", items({counters("c", "\"")})},
      {R"(counters(c, "\\"))", items({counters("c", "\\")})},
      {R"(counters(c, "\A"))", items({counters("c", "\n")})},
      {R"(counters(c, "a\9 b"))", items({counters("c", "a\tb")})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tokens_to_content(tokens(c.css)), c.expected) << c.css;
  }
}

TEST(Content, CounterStyleText) {
  EXPECT_EQ(parse_counter_style_text("  upper-roman "), style(ListStyleType::UpperRoman));
  // none is a real style, to be told apart from nullopt, which means that no style could be read.
  EXPECT_EQ(parse_counter_style_text("none"), style(ListStyleType::None));
  EXPECT_EQ(parse_counter_style_text(""), std::nullopt);
  EXPECT_EQ(parse_counter_style_text("   "), std::nullopt);
  // Refused here, yet counter(c, 12px) in the table above still ends up as decimal.
  EXPECT_EQ(parse_counter_style_text("12px"), std::nullopt);
  // A symbols() value the record cannot use comes back as decimal.
  EXPECT_EQ(parse_counter_style_text("symbols(numeric \"1\")"), style(ListStyleType::Decimal));
  const auto sym = parse_counter_style_text("symbols(cyclic \"*\" \"+\")");
  // Both ASSERTs guard the dereferences that follow them.
  ASSERT_TRUE(sym.has_value());
  EXPECT_EQ(sym->type, ListStyleType::AnonymousSymbols);
  ASSERT_TRUE(sym->symbols.has_value());
  EXPECT_EQ(sym->symbols->symbols, (std::vector<std::string>{"*", "+"}));
}

// The url gives an empty result, which must not overwrite the earlier text; none is a value of its
// own and does replace it.
TEST(Content, ApplyKeepsFieldOnRefusal) {
  DeclaredStyle d;
  apply_content_tokens(d, tokens(R"("a")"));
  apply_content_tokens(d, tokens("url(x.png)"));
  EXPECT_EQ(d.content, of_text("a"));
  apply_content_tokens(d, tokens("none"));
  EXPECT_EQ(d.content, of(Kind::None));
}

TEST(Quotes, Table) {
  // Distinct from an empty list: not_set means the declaration gave nothing, while none asks for
  // no quotation marks.
  const QuotesValue not_set{};
  struct Case {
    const char* css;
    QuotesValue expected;
  };
  // Strings are paired in the order written and an unpaired last one is dropped, so three strings
  // give one pair and a single string gives not_set. Unknown tokens between strings are skipped
  // without breaking a pair. unset means inherit because quotes is an inherited property.
  const Case cases[] = {
      {R"q("<" ">" "(" ")")q", QuotesValue::list({{"<", ">"}, {"(", ")"}})},
      {R"q("<" ">" "(")q", QuotesValue::list({{"<", ">"}})},
      {R"("<")", not_set},
      {"", not_set},
      {"auto", QuotesValue::initial()},
      {"initial", QuotesValue::initial()},
      {"Revert-Layer", QuotesValue::initial()},
      {"match-parent", QuotesValue::inherit()},
      {"unset", QuotesValue::inherit()},
      {"inherit", QuotesValue::inherit()},
      {"none", QuotesValue::list({})},
      {R"("<" ">" none)", QuotesValue::list({})},  // a keyword ends the walk
      {R"(bogus "<" 12 ">")", QuotesValue::list({{"<", ">"}})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tokens_to_quotes(tokens(c.css)), c.expected) << c.css;
  }

  DeclaredStyle d;
  apply_quotes_tokens(d, tokens(R"("<" ">")"));
  // A lone string forms no pair, so the pair stored before has to survive.
  apply_quotes_tokens(d, tokens(R"("x")"));
  EXPECT_EQ(d.quotes, QuotesValue::list({{"<", ">"}}));
}

TEST(Quotes, DefaultQuotes) {
  // One pair only, with the same straight double quote for opening and closing.
  EXPECT_EQ(default_quotes(), (std::vector<QuotePair>{{"\"", "\""}}));
}

}  // namespace
}  // namespace qv::style
