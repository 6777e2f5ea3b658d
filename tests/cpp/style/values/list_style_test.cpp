/*
 * Checks the road from CSS text to list marker data. Text is parsed and converted in one go
 * through parts(), or split by tokens() and handed to a writer that updates a DeclaredStyle. For
 * list-style-type, the writer has to keep the value, the symbols() data and the revert-layer flag
 * in step, so one style goes through several writes in a row. The last two tests cover how symbol
 * lists are collected and how a custom style name is looked up in a registry on a ComputedStyle.
 */
#include "style/values/list_style.h"

#include <gtest/gtest.h>

#include "css/parser.h"
#include "css/values/color.h"

namespace qv::style {
namespace {

css::TokenList tokens(std::string_view text) {
  return css::values::build_value_token_list(css::parse_component_values(text));
}

// A failed parse is reported here and then yields the default parts, so the caller can go on. Some
// cases expect exactly those default parts, so the EXPECT is what tells a failed parse from a real
// Auto result.
ListStyleTypeParts parts(std::string_view text) {
  const auto typed = css::values::parse_list_style_type_text(text);
  EXPECT_TRUE(typed.has_value()) << text;
  return typed ? list_style_type_from_css(*typed) : ListStyleTypeParts{};
}

TEST(ListStyleType, NamesAliasesAndCustomNames) {
  struct Case {
    const char* text;
    ListStyleType type;
    std::optional<std::string> marker;
  };
  // Aliases end in one enumerator: "lower-latin" gives LowerAlpha and "KHMER" gives Cambodian.
  // Built-in names match in any letter case, but a custom name keeps the author's case in marker.
  // A quoted string also uses marker, without its quotes, so type is needed to tell the two apart.
  const Case cases[] = {
      {"none", ListStyleType::None, std::nullopt},
      {"disc", ListStyleType::Disc, std::nullopt},
      {"decimal-leading-zero", ListStyleType::DecimalLeadingZero, std::nullopt},
      {"cjk-earthly-branch", ListStyleType::CjkEarthlyBranch, std::nullopt},
      {"disclosure-closed", ListStyleType::DisclosureClosed, std::nullopt},
      {"lower-latin", ListStyleType::LowerAlpha, std::nullopt},
      {"upper-latin", ListStyleType::UpperAlpha, std::nullopt},
      {"upper-armenian", ListStyleType::Armenian, std::nullopt},
      {"KHMER", ListStyleType::Cambodian, std::nullopt},
      {"CJK-Ideographic", ListStyleType::TradChineseInformal, std::nullopt},
      {"my-style", ListStyleType::CustomCounterStyleName, "my-style"},
      {"My-Style", ListStyleType::CustomCounterStyleName, "My-Style"},
      {"\"-\"", ListStyleType::CustomString, "-"},
  };
  for (const Case& c : cases) {
    const ListStyleTypeParts p = parts(c.text);
    EXPECT_EQ(p.type, c.type) << c.text;
    EXPECT_EQ(p.marker, c.marker) << c.text;
    EXPECT_FALSE(p.symbols.has_value()) << c.text;
  }
}

TEST(ListStyleType, SymbolsFunction) {
  const ListStyleTypeParts cyclic = parts("symbols(cyclic \"a\" \"b\")");
  EXPECT_EQ(cyclic.type, ListStyleType::AnonymousSymbols);
  ASSERT_TRUE(cyclic.symbols.has_value());
  EXPECT_EQ(*cyclic.symbols, (AnonymousListStyleSymbols{CounterSystem::Cyclic, {"a", "b"}, " ", 1}));

  EXPECT_EQ(parts("symbols(numeric \"a\")"), ListStyleTypeParts{});  // one numeric symbol: Auto
  // Two symbols are enough for alphabetic.
  EXPECT_EQ(parts("symbols(alphabetic \"a\" \"b\")").symbols->system, CounterSystem::Alphabetic);
  // With no system keyword, the system falls back to Symbolic.
  EXPECT_EQ(parts("symbols(\"*\")").symbols->system, CounterSystem::Symbolic);
  // Unlike numeric, fixed accepts a single symbol.
  EXPECT_EQ(parts("symbols(fixed \"x\")").type, ListStyleType::AnonymousSymbols);
  // An image among the symbols still parses, but the conversion gives Auto for the whole function
  // instead of keeping just "a".
  EXPECT_EQ(parts("symbols(\"a\" url(x.png))").type, ListStyleType::Auto);
}

TEST(ListStyleType, TokenWriter) {
  // The same style is used down to the end, so each write must also deal with what the one before
  // it left behind.
  DeclaredStyle d;
  apply_list_style_type_tokens(d, tokens("lower-roman"));
  EXPECT_EQ(d.list_style_type, (ListStyleTypeValue{true, ListStyleType::LowerRoman, std::nullopt}));

  apply_list_style_type_tokens(d, tokens("\"→ \""));  // strings survive the token round trip
  EXPECT_EQ(d.list_style_type.type, ListStyleType::CustomString);
  EXPECT_EQ(d.list_style_type.marker, "→ ");

  apply_list_style_type_tokens(d, tokens("symbols(cyclic \"a\" \"b\")"));
  EXPECT_EQ(d.list_style_type.type, ListStyleType::AnonymousSymbols);
  ASSERT_TRUE(d.list_style_symbols.has_value());

  // Comparing the whole style shows that a refused value touches neither the symbols nor the
  // revert flag.
  const DeclaredStyle before = d;
  apply_list_style_type_tokens(d, tokens("inherit"));  // not a list-style-type value
  EXPECT_EQ(d, before);

  // revert-layer clears type and symbols together and raises the flag. The next real value must
  // lower the flag again, or the style would hold a value and a revert at once.
  apply_list_style_type_tokens(d, tokens("Revert-Layer"));
  EXPECT_FALSE(d.list_style_type.is_set());
  EXPECT_FALSE(d.list_style_symbols.has_value());
  EXPECT_EQ(d.revert_flags[revert_flag::kListStyleType], 1);
  apply_list_style_type_tokens(d, tokens("square"));
  EXPECT_EQ(d.revert_flags[revert_flag::kListStyleType], 0);
}

TEST(ListStylePosition, TokenWriter) {
  using Code = DeclaredStyle::KeepsWide<ListStylePosition>;
  struct Case {
    const char* text;
    std::uint8_t code;
    std::uint8_t flag;
  };
  // unset and revert both end as inherit. Only revert-layer leaves the field unset and raises the
  // flag to 1.
  const Case cases[] = {
      {"unset", Code::kInherit, 0}, {"Initial", Code::kInitial, 0}, {"revert-layer", Code::kNotSet, 1},
      {"outside", 0, 0},            {"INSIDE", 1, 0},               {"revert", Code::kInherit, 0},
  };
  for (const Case& c : cases) {
    DeclaredStyle d;
    d.list_style_position = Code::of(ListStylePosition::Inside);
    // 7 is no expected result, so a writer that forgets to touch the flag fails in every case.
    d.revert_flags[revert_flag::kListStylePosition] = 7;
    apply_list_style_position_tokens(d, tokens(c.text));
    EXPECT_EQ(d.list_style_position.code, c.code) << c.text;
    EXPECT_EQ(d.revert_flags[revert_flag::kListStylePosition], c.flag) << c.text;
  }
  DeclaredStyle d;
  apply_list_style_position_tokens(d, tokens("bogus"));
  EXPECT_TRUE(is_empty(d));
}

TEST(CounterStyleSymbols, IdentifiersAndStringsOnly) {
  // A quoted string stays one symbol even with a space in it, and order and letter case are kept.
  EXPECT_EQ(collect_symbol_tokens(tokens("a \"b c\"  Roman")), (std::vector<std::string>{"a", "b c", "Roman"}));
  // One number, comma or url() refuses the whole list instead of being skipped. Blank input gives
  // no value, not an empty vector.
  EXPECT_FALSE(collect_symbol_tokens(tokens("a 1 b")).has_value());
  EXPECT_FALSE(collect_symbol_tokens(tokens("a, b")).has_value());
  EXPECT_FALSE(collect_symbol_tokens(tokens("url(x.png)")).has_value());
  EXPECT_FALSE(collect_symbol_tokens(tokens("  ")).has_value());
}

TEST(CounterStyleRegistry, ExactNameLookup) {
  const AnonymousListStyleSymbols registered{CounterSystem::Fixed, {"x", "y"}, ". ", 3};
  const CounterStyleRegistry registry{{"My-Style", registered}};

  ComputedStyle style = ComputedStyle::root(Pt::from_milli(12000));
  style.list_style_type = ListStyleType::CustomCounterStyleName;
  style.list_style_marker = "my-style";
  resolve_counter_style(style, registry);
  EXPECT_FALSE(style.list_style_symbols.has_value());  // letter case counts

  style.list_style_marker = "My-Style";
  resolve_counter_style(style, registry);
  // A hit fills in the symbols only. The type and the name stay, as the next two checks show.
  EXPECT_EQ(style.list_style_symbols, registered);
  EXPECT_EQ(style.list_style_type, ListStyleType::CustomCounterStyleName);
  EXPECT_EQ(style.list_style_marker, "My-Style");

  ComputedStyle other = ComputedStyle::root(Pt::from_milli(12000));
  // The same text as a quoted string is a literal marker, so it must not be looked up, even though
  // the registry has that name.
  other.list_style_type = ListStyleType::CustomString;
  other.list_style_marker = "My-Style";
  resolve_counter_style(other, registry);
  EXPECT_FALSE(other.list_style_symbols.has_value());
}

}  // namespace
}  // namespace qv::style
