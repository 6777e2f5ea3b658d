/*
 * Covers turning component values into a list of typed items, and writing single values such as
 * angles and times back as text. The item tests build a list from a string with list() and compare
 * the summary that kinds() makes of it; fields the summary leaves out, such as fallbacks and
 * units, are read directly. Arguments sit in an item's own args list, so they need a separate
 * kinds() call.
 */
#include "css/token_list.h"

#include <gtest/gtest.h>

#include <string>

#include "css/parser.h"

namespace qv::css {
namespace {

TokenList list(std::string_view text, const TokenListOptions& options = {}) {
  return build_token_list(parse_component_values(text), options);
}

std::string kinds(const TokenList& items) {
  std::string out;
  for (const TokenListItem& i : items) {
    if (i.is_token(TokenKind::Whitespace)) continue;
    if (!out.empty()) out += ' ';
    // A new item kind needs a case here, otherwise its items add no word to the summary and a
    // mismatch is hard to read.
    switch (i.kind) {
      case TokenListItemKind::Token: out += "token"; break;
      case TokenListItemKind::Color: out += "color"; break;
      case TokenListItemKind::UnresolvedColor: out += "unresolved-color"; break;
      case TokenListItemKind::Url: out += "url:" + i.name; break;
      case TokenListItemKind::Var: out += "var:" + i.name; break;
      case TokenListItemKind::Env: out += "env:" + i.name; break;
      case TokenListItemKind::Function: out += "fn:" + i.name; break;
      case TokenListItemKind::Length: out += "length"; break;
      case TokenListItemKind::Angle: out += "angle"; break;
      case TokenListItemKind::Time: out += "time"; break;
      case TokenListItemKind::Resolution: out += "resolution"; break;
      case TokenListItemKind::DashedIdent: out += "dashed:" + i.name; break;
      case TokenListItemKind::AnimationName: out += "anim:" + i.name; break;
    }
  }
  return out;
}

TEST(TokenList, ItemKinds) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // A function gets its own kind only when its contents fit: var(a) lacks the two hyphens and
  // var(--a b) has a second token without a comma, so both stay plain functions. In the colour
  // rows, var() as the alpha gives an unresolved colour, while var() as the first channel leaves a
  // function.
  const Case cases[] = {
      {"var(--a, 1px)", "var:--a"},
      {"var( --a )", "var:--a"},
      {"var(a)", "fn:var"},
      {"var(--a b)", "fn:var"},
      {"env(safe-area-inset-top, 0)", "env:safe-area-inset-top"},
      {"url(x) url( 'y' ) url(\"a\" b)", "url:x url:y fn:url"},
      {"10px 2EM 90deg 1turn 2s 300ms 2dppx 2x 96dpi 12foo",
       "length length angle angle time time resolution resolution resolution token"},
      {"--name a 5 5% #fff", "dashed:--name token token token token"},
      {"calc(1px + var(--b))", "fn:calc"},
      {"(a [b])", "token token token token token token"},
      {"rgb(0 0 0 / var(--a)) rgba(1, 2, 3, var(--a))", "unresolved-color unresolved-color"},
      {"rgb(var(--x), 0, 0) rgb(0 0 0) hsl(1 2% 3% / 0.5)", "fn:rgb fn:rgb fn:hsl"},
  };
  for (const Case& c : cases) EXPECT_EQ(kinds(list(c.input)), c.expected) << c.input;
}

TEST(TokenList, ReferenceFields) {
  TokenList a = list("var(--a, 1px solid)");
  ASSERT_EQ(a.size(), 1u);
  EXPECT_TRUE(a[0].has_fallback);
  EXPECT_EQ(kinds(a[0].args), "length token");

  TokenList empty_fallback = list("var(--a,)");
  // An empty fallback still counts as one, so has_fallback must be checked rather than the size of
  // args.
  EXPECT_TRUE(empty_fallback[0].has_fallback);
  EXPECT_TRUE(empty_fallback[0].args.empty());
  EXPECT_FALSE(list("var(--a)")[0].has_fallback);

  TokenList env = list("env(viewport-segment-width 0 1, 10px)");
  // The integers between the name and the comma become the indices; 10px after the comma is the
  // fallback.
  ASSERT_TRUE(env[0].env_indices);
  EXPECT_EQ(*env[0].env_indices, (std::vector<std::int32_t>{0, 1}));
  EXPECT_TRUE(env[0].has_fallback);

  TokenList fn = list("calc(1px + var(--b))");
  EXPECT_EQ(kinds(fn[0].args), "length token var:--b");

  TokenList len = list("-2.5Q");
  EXPECT_EQ(len[0].value, -2.5f);
  EXPECT_EQ(len[0].length_unit, LengthUnit::Q);
  // Blocks stay flat: opener, contents, closer.
  TokenList block = list("[a]");
  ASSERT_EQ(block.size(), 3u);
  EXPECT_TRUE(block[0].is_token(TokenKind::SquareBracketBlock));
  EXPECT_TRUE(block[2].is_token(TokenKind::CloseSquareBracket));
}

TEST(TokenList, ColourReaderAndAnimationNames) {
  TokenListOptions options;
  options.read_color = [](const ComponentValue& v) -> std::optional<ColorValue> {
    if (v.kind() == TokenKind::HashId && v.token.text == "fff") {
      return ColorValue{std::array<float, 4>{1, 1, 1, 1}, true, false};
    }
    return std::nullopt;
  };
  TokenList t = list("#fff #zz", options);
  EXPECT_EQ(kinds(t), "color token");
  ASSERT_TRUE(t[0].color);
  EXPECT_TRUE(t[0].color->rgba8);
  // Without a reader in the options, even #fff stays a token.
  EXPECT_EQ(kinds(list("#fff")), "token");

  TokenListOptions anim;
  anim.animation_names = true;
  TokenList names = list("spin 'fade in' none inherit 2s", anim);
  EXPECT_EQ(kinds(names), "anim:spin anim:fade in token token time");
  // Whitespace is an item too, so the quoted name is at index 2, after spin and the space.
  EXPECT_TRUE(names[2].name_is_string);
}

TEST(TokenList, ContainsVarOrEnv) {
  // The search goes into nested blocks and ignores the case of the function name.
  EXPECT_TRUE(contains_var_or_env(parse_component_values("calc(1px + (VAR(--x)))")));
  EXPECT_TRUE(contains_var_or_env(parse_component_values("env(a)")));
  EXPECT_FALSE(contains_var_or_env(parse_component_values("variable --x")));
}

TEST(TokenList, ValueSerialisations) {
  EXPECT_EQ(serialize_angle(3.14159265f, AngleUnit::Rad), "180deg");
  EXPECT_EQ(serialize_angle(0.5f, AngleUnit::Turn), ".5turn");
  EXPECT_EQ(serialize_angle(-0.5f, AngleUnit::Deg), "-.5deg");
  EXPECT_EQ(serialize_angle(100.0f, AngleUnit::Grad), "100grad");
  struct TimeCase {
    float value;
    TimeUnit unit;
    const char* text;
  };
  // In these rows the shorter text wins, and ms wins a tie: 150ms takes five characters against
  // four for .15s, while 50ms and .05s both take four.
  const TimeCase times[] = {
      {0.05f, TimeUnit::S, "50ms"}, {0.5f, TimeUnit::S, ".5s"},    {0.0f, TimeUnit::S, "0s"},
      {-1.0f, TimeUnit::S, "-1s"},  {150.0f, TimeUnit::Ms, ".15s"}, {0.0f, TimeUnit::Ms, "0s"},
      {50.0f, TimeUnit::Ms, "50ms"},
  };
  for (const TimeCase& c : times) EXPECT_EQ(serialize_time(c.value, c.unit), c.text) << c.text;
  EXPECT_EQ(serialize_resolution(2.0f, ResolutionUnit::Dppx), "2x");
  EXPECT_EQ(serialize_resolution(96.0f, ResolutionUnit::Dpi), "96dpi");
  EXPECT_EQ(serialize_resolution(0.5f, ResolutionUnit::Dpcm), ".5dpcm");
  EXPECT_EQ(serialize_url("a b\""), "url(\"a b\\\"\")");
  EXPECT_EQ(serialize_animation_name("spin", false), "spin");
  EXPECT_EQ(serialize_animation_name("spin", true), "spin");
  // Quotes stay where the bare text would mean something else: none is a keyword, "fade in" would
  // be two identifiers and 1a would start with a number.
  EXPECT_EQ(serialize_animation_name("none", true), "\"none\"");
  EXPECT_EQ(serialize_animation_name("fade in", true), "\"fade in\"");
  EXPECT_EQ(serialize_animation_name("1a", true), "\"1a\"");
}

}  // namespace
}  // namespace qv::css
