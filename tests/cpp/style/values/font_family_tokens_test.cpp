/*
 * Checks how font-family values become lists of names, from plain text and from parsed CSS tokens.
 * Both routes map unquoted generic families to standard font names and append Helvetica when the
 * list has no standard name. The text route also reports a state, so CSS-wide keywords can be told
 * from a list or from nothing usable; the token route returns an optional list. Tests go from the
 * quote check and the single name up to whole lists.
 */
#include "style/values/font_family_tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "css/parser.h"
#include "css/values/color.h"

namespace qv::style {
namespace {

using Names = std::vector<std::string>;

// Runs the CSS parser and the token builder in turn, because font_families_from_tokens takes a
// prepared token list, not text.
css::TokenList tokens(std::string_view text) {
  return css::values::build_value_token_list(css::parse_component_values(text));
}

// Copies the shared strings out, so lists compare by content, and keeps "no list" distinct from an
// empty one.
std::optional<Names> names(const std::optional<FontFamilyList>& list) {
  if (!list) return std::nullopt;
  Names out;
  for (const SharedString& s : *list) out.push_back(*s);
  return out;
}

TEST(IsQuotedText, Table) {
  EXPECT_TRUE(is_quoted_text("\"a\""));
  EXPECT_TRUE(is_quoted_text("  'a b'  "));
  EXPECT_TRUE(is_quoted_text("\"\""));
  EXPECT_FALSE(is_quoted_text("\"a'"));
  // A lone quote cannot serve as both opening and closing mark.
  EXPECT_FALSE(is_quoted_text("\""));
  EXPECT_FALSE(is_quoted_text("a"));
}

TEST(FontFamilyFromText, Table) {
  struct Case {
    const char* text;
    bool quoted;
    const char* expected;  // null: none
  };
  // The quoted flag turns the generic mapping off: serif becomes Times-Roman, but a quoted serif
  // stays a font called "serif". Names without a mapping, such as cursive, pass through. Outer
  // spaces are dropped while spaces inside the quotes stay, and a text with no name left gives
  // null.
  const Case cases[] = {
      {"serif", false, "Times-Roman"},
      {"UI-Serif", false, "Times-Roman"},
      {"sans-serif", false, "Helvetica"},
      {"ui-sans-serif", false, "Helvetica"},
      {"MONOSPACE", false, "Courier"},
      {"ui-monospace", false, "Courier"},
      {"cursive", false, "cursive"},
      {"system-ui", false, "system-ui"},
      {"serif", true, "serif"},
      {"  \"'Foo Bar'\"  ", true, "Foo Bar"},
      {"'\"Foo\"'", true, "\"Foo\""},  // double quotes go first, so they stay inside single ones
      {"\" padded \"", true, " padded "},
      {"\"\"", true, nullptr},
      {"   ", false, nullptr},
  };
  for (const auto& c : cases) {
    const SharedString got = font_family_from_text(c.text, c.quoted);
    if (!c.expected) {
      EXPECT_EQ(got, nullptr) << c.text;
    } else {
      ASSERT_NE(got, nullptr) << c.text;
      EXPECT_EQ(*got, c.expected) << c.text;
    }
  }
  // Mapped names share the process-wide standard strings.
  EXPECT_EQ(font_family_from_text("sans-serif", false), helvetica_name());
  EXPECT_EQ(font_family_from_text("serif", false), font_family_from_text("ui-serif", false));
}

TEST(ParseFontFamilyValue, Table) {
  using State = FontFamilyValue::State;
  struct Case {
    const char* text;
    State state;
    Names list;
  };
  // Quotes also protect keywords: "inherit" in quotes is a font name, and a quoted serif is no
  // standard name, so Helvetica follows it. COURIER counts as standard despite its case and keeps
  // its spelling. Commas inside quotes do not split. revert, unset and revert-layer act as
  // inherit, while initial has its own state.
  const Case cases[] = {
      {"Arial, sans-serif", State::List, {"Arial", "Helvetica"}},
      {"Arial", State::List, {"Arial", "Helvetica"}},
      {"\"Times-Roman\"", State::List, {"Times-Roman"}},
      {"COURIER", State::List, {"COURIER"}},
      {"\"serif\"", State::List, {"serif", "Helvetica"}},
      {"monospace, ui-serif", State::List, {"Courier", "Times-Roman"}},
      {"'Times New Roman', Georgia, serif", State::List, {"Times New Roman", "Georgia", "Times-Roman"}},
      {"\"a, b\", c", State::List, {"a, b", "c", "Helvetica"}},
      {"INHERIT", State::Inherit, {}},
      {"Revert-Layer", State::Inherit, {}},
      {" unset ", State::Inherit, {}},
      {"revert", State::Inherit, {}},
      {"initial", State::Initial, {}},
      {"\"inherit\"", State::List, {"inherit", "Helvetica"}},
      {"'initial'", State::List, {"initial", "Helvetica"}},
      {"", State::NotSet, {}},
      {"  ", State::NotSet, {}},
      {",,,", State::NotSet, {}},
      {"\"", State::NotSet, {}},
  };
  for (const auto& c : cases) {
    const FontFamilyValue v = parse_font_family_value(c.text);
    EXPECT_EQ(v.state, c.state) << c.text;
    // The names matter only in the List state; for the other states the table leaves its list
    // empty and nothing is compared.
    if (c.state == State::List) {
      Names got;
      for (const SharedString& s : v.items) got.push_back(*s);
      EXPECT_EQ(got, c.list) << c.text;
    }
  }
}

TEST(FinishFontFamilyList, AppendsHelveticaOnlyWithoutAStandardName) {
  // An empty list stays "no list" and does not turn into one holding just Helvetica.
  EXPECT_EQ(finish_font_family_list({}), std::nullopt);
  EXPECT_EQ(names(finish_font_family_list({make_shared_string("A")})), (Names{"A", "Helvetica"}));
  // The search for a standard name ignores case, so "times-roman" is enough to stop the fallback.
  EXPECT_EQ(names(finish_font_family_list({make_shared_string("A"), make_shared_string("times-roman")})),
            (Names{"A", "times-roman"}));
}

TEST(FontFamiliesFromTokens, Table) {
  struct Case {
    const char* css;
    std::optional<Names> expected;
  };
  // Neighbouring words and strings between commas join with one space, whatever spacing the source
  // had. Numbers, slashes and functions contribute nothing, and an item left without a name
  // disappears: "Foo, f(x), Bar" keeps two families. An unquoted inherit is skipped inside a list.
  // When no name remains, the result is empty, with no fallback added.
  const Case cases[] = {
      {"Times New Roman, serif", Names{"Times New Roman", "Times-Roman"}},
      {"Times   New\n Roman", Names{"Times New Roman", "Helvetica"}},
      {"Arial, inherit, serif", Names{"Arial", "Times-Roman"}},
      {"\"inherit\"", Names{"inherit", "Helvetica"}},
      {"\"serif\", monospace", Names{"serif", "Courier"}},
      {"\"My Font\" Bold, Courier", Names{"My Font Bold", "Courier"}},
      {"Foo 12 Bar", Names{"Foo Bar", "Helvetica"}},  // the number is dropped
      {"Foo / Bar", Names{"Foo Bar", "Helvetica"}},
      {"Foo, f(x), Bar", Names{"Foo", "Bar", "Helvetica"}},
      {"initial", std::nullopt},
      {"12, 13", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names(font_families_from_tokens(tokens(c.css))), c.expected) << c.css;
  }
}

}  // namespace
}  // namespace qv::style
