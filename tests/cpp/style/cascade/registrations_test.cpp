/*
 * Checks what @property and @counter-style rules leave in their registries. Most tests parse a
 * sheet with register_sheet, which hands the rules over in order, so a later rule of the same name
 * meets the entry of an earlier one. Counter-style tests wrap a bare body in a rule named `s` and
 * read a missing entry as a rejected definition. The counter test builds its @property rules by
 * hand, to control exactly which fields are set.
 */
#include "style/cascade/registrations.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "counter_log.h"
#include "css/parser.h"

namespace qv::style {
namespace {

using testing::CounterLog;

// Registers every @property and @counter-style rule of a sheet, in order.
struct Registered {
  PropertyRegistrations properties;
  CounterStyleRegistry counter_styles;
};

// Walks the sheet's top-level list alone, so a rule nested in @media or @supports would not be
// registered by this helper. The log goes to the property registration; counter styles are
// registered without one.
Registered register_sheet(std::string_view css, const diag::DiagLog& log = {}) {
  Registered out;
  for (const css::Rule& rule : css::parse_stylesheet(css).rules) {
    // The cast yields null for other rule types, so ordinary rules in the sheet pass through
    // without effect.
    if (const auto* p = rule.as<css::PropertyRule>()) register_property_rule(*p, out.properties, log);
    if (const auto* c = rule.as<css::CounterStyleRule>()) {
      register_counter_style_rule(*c, out.counter_styles);
    }
  }
  return out;
}

// The syntax is stored as a quoted string with double quotes, even though the sheet uses single
// ones: `<length>` has 8 characters and is stored with 10. Names differing in case are separate
// entries, hence three registrations.
TEST(RegisterPropertyRule, KeyedByTheNameAsWritten) {
  const Registered r = register_sheet(
      "@property --Gap { syntax: '<length>'; inherits: false; initial-value: 1px }"
      "@property --gap { syntax: '<color>'; inherits: true; initial-value: red }"
      "@property --any { syntax: '*'; inherits: false }");
  ASSERT_EQ(r.properties.size(), 3u);
  const PropertyRegistration& upper = r.properties.at("--Gap");
  EXPECT_EQ(upper.syntax, "\"<length>\"");
  EXPECT_EQ(upper.syntax.size(), 10u);
  EXPECT_FALSE(upper.inherits);
  EXPECT_EQ(upper.initial_value, "1px");
  const PropertyRegistration& lower = r.properties.at("--gap");
  EXPECT_EQ(lower.syntax, "\"<color>\"");
  EXPECT_TRUE(lower.inherits);
  EXPECT_EQ(lower.initial_value, "red");
  const PropertyRegistration& any = r.properties.at("--any");
  EXPECT_EQ(any.syntax, "\"*\"");
  EXPECT_EQ(any.initial_value, std::nullopt);
}

// Nothing is merged from the earlier rule: the `1px` is gone because the later rule has no initial
// value of its own.
TEST(RegisterPropertyRule, LaterRuleReplacesWhole) {
  const Registered r = register_sheet(
      "@property --x { syntax: '<length>'; inherits: true; initial-value: 1px }"
      "@property --x { syntax: '*'; inherits: false }");
  ASSERT_EQ(r.properties.size(), 1u);
  EXPECT_EQ(r.properties.at("--x"), (PropertyRegistration{"\"*\"", false, std::nullopt}));
}

TEST(RegisterPropertyRule, CountersAndBlankInitialValue) {
  CounterLog counters;
  ASSERT_TRUE(counters.log());
  PropertyRegistrations registered;
  css::PropertyRule blank;
  blank.name = "--blank";
  blank.syntax = "*";
  // An initial value that is present but made of spaces alone. It is stored as absent, yet still
  // counted as given, so the counters show one initial value for two rules.
  blank.initial_value = css::parse_component_values("   ");
  register_property_rule(blank, registered, counters.log());
  ASSERT_EQ(registered.count("--blank"), 1u);
  EXPECT_EQ(registered.at("--blank").initial_value, std::nullopt);

  css::PropertyRule bare;
  bare.name = "--bare";
  bare.syntax = "*";
  register_property_rule(bare, registered, counters.log());
  EXPECT_EQ(counters.take_counts(),
            R"({"css.property.initial_values":1,"css.property.rules":2,)"
            R"("css.property.rules_registered":2})");

  // Without a log the registration is the same.
  PropertyRegistrations quiet;
  register_property_rule(blank, quiet, {});
  ASSERT_EQ(quiet.count("--blank"), 1u);
  // The registration made with a log is the reference, so logging must not alter what is stored.
  EXPECT_EQ(quiet.at("--blank"), registered.at("--blank"));
}

// Returns a copy, since the registry it was found in ends with this call. An empty result means
// that the rule was not registered.
std::optional<CounterStyleDefinition> counter_style(std::string_view body) {
  const Registered r = register_sheet("@counter-style s { " + std::string(body) + " }");
  const auto it = r.counter_styles.find("s");
  if (it == r.counter_styles.end()) return std::nullopt;
  return it->second;
}

TEST(RegisterCounterStyleRule, Defaults) {
  const std::optional<CounterStyleDefinition> s = counter_style("symbols: a b");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->system, CounterSystem::Symbolic);
  EXPECT_EQ(s->fixed_start, 1);
  EXPECT_EQ(s->symbols, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(s->suffix, ". ");
  EXPECT_EQ(default_counter_style().suffix, ". ");
}

// Numeric and alphabetic systems need at least two symbols, while cyclic, fixed and the default
// system accept one. An invalid `symbols` value does not erase an earlier valid one, so `symbols:
// a; symbols: url(a.png)` still registers.
TEST(RegisterCounterStyleRule, Registration) {
  const struct {
    std::string_view body;
    bool registered;
  } cases[] = {
      {"system: numeric; symbols: a", false},
      {"system: numeric; symbols: a b", true},
      {"system: alphabetic; symbols: 'x'", false},
      {"system: alphabetic; symbols: 'x' 'y'", true},
      {"system: cyclic; symbols: a", true},
      {"system: fixed; symbols: a", true},
      {"symbols: a", true},
      {"system: cyclic", false},
      // An image or a number is no symbol: the value is ignored.
      {"symbols: url(a.png) b", false},
      {"symbols: 1 2", false},
      {"symbols: a; symbols: url(a.png)", true},
      {"symbols: ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(counter_style(c.body).has_value(), c.registered) << c.body;
}

// The number after `fixed` is cut to a whole number, so 2.9 gives 2, and is held within 1 and the
// largest 32-bit value: -2 gives 1 and 99999999999 gives 2147483647. A later valid `system` resets
// it, as in `fixed 5` followed by `cyclic`, which gives 1. The unaccepted `additive` leaves the
// earlier `alphabetic` in place.
TEST(RegisterCounterStyleRule, SystemAndFirstSymbolValue) {
  const struct {
    std::string_view system;
    CounterSystem expected;
    std::int32_t first;
  } cases[] = {
      {"system: fixed 3", CounterSystem::Fixed, 3},
      {"system: fixed 0", CounterSystem::Fixed, 1},
      {"system: fixed -2", CounterSystem::Fixed, 1},
      {"system: fixed", CounterSystem::Fixed, 1},
      {"system: fixed 2.9", CounterSystem::Fixed, 2},
      {"system: fixed 1e30", CounterSystem::Fixed, std::numeric_limits<std::int32_t>::max()},
      {"system: fixed 99999999999", CounterSystem::Fixed, std::numeric_limits<std::int32_t>::max()},
      {"system: FIXED 4", CounterSystem::Fixed, 4},
      {"system: fixed 5; system: cyclic", CounterSystem::Cyclic, 1},
      {"system: alphabetic; system: additive", CounterSystem::Alphabetic, 1},
      {"system: extends decimal", CounterSystem::Symbolic, 1},
      {"system: numeric", CounterSystem::Numeric, 1},
  };
  for (const auto& c : cases) {
    // Two symbols are added to the body because numeric and alphabetic styles with fewer would not
    // be registered, and the assertion below would fail for them.
    const std::optional<CounterStyleDefinition> s =
        counter_style(std::string(c.system) + "; symbols: a b");
    ASSERT_TRUE(s) << c.system;
    EXPECT_EQ(s->system, c.expected) << c.system;
    EXPECT_EQ(s->fixed_start, c.first) << c.system;
  }
}

// Several strings are joined without a separator, so `'(' ')'` gives `()`. A number is no valid
// suffix and leaves the default, and an important suffix holds against a later normal one.
TEST(RegisterCounterStyleRule, SuffixAndImportance) {
  const struct {
    std::string_view body;
    std::string_view suffix;
  } cases[] = {
      {"symbols: a b; suffix: ')'", ")"},
      {"symbols: a b; suffix: '(' ')'", "()"},
      {"symbols: a b; suffix: 1", ". "},
      {"symbols: a b; suffix: ' - ' !important; suffix: ':'", " - "},
  };
  for (const auto& c : cases) {
    const std::optional<CounterStyleDefinition> s = counter_style(c.body);
    ASSERT_TRUE(s) << c.body;
    EXPECT_EQ(s->suffix, c.suffix) << c.body;
  }
  const std::optional<CounterStyleDefinition> s =
      counter_style("symbols: a b !important; symbols: c d");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->symbols, (std::vector<std::string>{"a", "b"}));
}

// The second `Roman` replaces the first entirely, so its suffix returns to the default instead of
// keeping `)`. `dropped` has one symbol for a numeric system and leaves no entry, which makes the
// count 1.
TEST(RegisterCounterStyleRule, NamesKeepTheirCaseAndLaterReplaces) {
  const Registered r = register_sheet(
      "@counter-style Roman { symbols: I V X; suffix: ')' }"
      "@counter-style Roman { symbols: i v }"
      "@counter-style dropped { system: numeric; symbols: a }");
  ASSERT_EQ(r.counter_styles.size(), 1u);
  EXPECT_EQ(r.counter_styles.count("roman"), 0u);
  const CounterStyleDefinition& roman = r.counter_styles.at("Roman");
  EXPECT_EQ(roman.symbols, (std::vector<std::string>{"i", "v"}));
  EXPECT_EQ(roman.suffix, ". ");
}

}  // namespace
}  // namespace qv::style
