/*
 * Checks how the counter properties are read from tokens into lists of name, value and two flags
 * for reversed counters. tokens_to_counter_list does the reading and takes the number to use where
 * none is written. nullopt means the whole value is refused, while an empty list is the valid
 * result of none. apply_counter_tokens builds on this: it picks the default number by property,
 * drops duplicates for counter-reset and leaves the field alone on refusal.
 */
#include "style/values/counters.h"

#include <gtest/gtest.h>

#include <limits>

#include "css/parser.h"
#include "css/values/color.h"

namespace qv::style {
namespace {

css::TokenList tokens(std::string_view text) {
  return css::values::build_value_token_list(css::parse_component_values(text));
}

CounterEntry plain(std::string name, std::int32_t value) { return CounterEntry{std::move(name), value, false, false}; }
// implicit is true when no number followed reversed(), so that a default can be told from the same
// number written out.
CounterEntry rev(std::string name, std::int32_t value, bool implicit) {
  return CounterEntry{std::move(name), value, true, implicit};
}

// Counter values are 32-bit, and numbers beyond either end are held at these limits.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(CounterList, Table) {
  using List = std::optional<std::vector<CounterEntry>>;
  const List refused = std::nullopt;
  struct Case {
    const char* css;
    List expected;
  };
  // One bad part refuses the whole list. A number must be whole, so 2.0 passes and 1.5 does not. A
  // lone minus negates the number after it, once that number has been limited: "- 1e12" becomes
  // kMax and then -kMax, one above the kMin that "-1e12" gives. In "- -1e12" the number is kMin,
  // whose negation does not fit in 32 bits, so the result is kMax. Names keep their case, except
  // inside reversed(), where they are lowercased.
  const Case cases[] = {
      {"none", List(std::vector<CounterEntry>{})},
      {" NONE ", List(std::vector<CounterEntry>{})},
      {"unset", List(std::vector<CounterEntry>{})},
      {"revert-layer", List(std::vector<CounterEntry>{})},
      {"inherit", refused},  // refused as a counter name
      {"chapter", List(std::vector<CounterEntry>{plain("chapter", 7)})},
      {"a 1 b", List(std::vector<CounterEntry>{plain("a", 1), plain("b", 7)})},
      {"a, b", List(std::vector<CounterEntry>{plain("a", 7), plain("b", 7)})},
      {"a -2", List(std::vector<CounterEntry>{plain("a", -2)})},
      {"a - 2", List(std::vector<CounterEntry>{plain("a", -2)})},
      {"a 1.5", refused},
      {"a 2.0", List(std::vector<CounterEntry>{plain("a", 2)})},
      {"a 2px", refused},
      {"a -", refused},
      {"a 1 2", refused},  // a number no name claims
      {"Chapter 1 chapter 2", List(std::vector<CounterEntry>{plain("Chapter", 1), plain("chapter", 2)})},
      {"reversed(Chapter)", List(std::vector<CounterEntry>{rev("chapter", 7, true)})},
      {"reversed(c) 5", List(std::vector<CounterEntry>{rev("c", 5, false)})},
      {"Chapter 1 reversed(Chapter)", List(std::vector<CounterEntry>{plain("Chapter", 1), rev("chapter", 7, true)})},
      {"reversed()", refused},
      {"reversed(none)", refused},
      {"a none", refused},
      {"\"a\"", refused},  // a quoted name
      {"a \"b\"", refused},
      {"var(--c)", refused},
      {"a f(1)", refused},
      // Saturation at both ends; a negated saturated value does not overflow.
      {"a 1e12", List(std::vector<CounterEntry>{plain("a", kMax)})},
      {"a -1e12", List(std::vector<CounterEntry>{plain("a", kMin)})},
      {"a - 1e12", List(std::vector<CounterEntry>{plain("a", -kMax)})},
      {"a - -1e12", List(std::vector<CounterEntry>{plain("a", kMax)})},
      {"a 99999999999", List(std::vector<CounterEntry>{plain("a", kMax)})},
  };
  for (const auto& c : cases) {
    // 7 is passed as the default because no case writes it, so a 7 in a result can only come from
    // a missing number.
    EXPECT_EQ(tokens_to_counter_list(tokens(c.css), 7), c.expected) << c.css;
  }
}

// Of entries with the same name the last one stays, at its own position: a 1 and b 2 go, leaving a
// 3, A 4, b 5. Names differing in case are different counters.
TEST(CounterList, KeepLastEntries) {
  const std::vector<CounterEntry> in = {plain("a", 1), plain("b", 2), plain("a", 3), plain("A", 4), plain("b", 5)};
  const std::vector<CounterEntry> want = {plain("a", 3), plain("A", 4), plain("b", 5)};
  EXPECT_EQ(keep_last_counter_entries(in), want);
  EXPECT_TRUE(keep_last_counter_entries({}).empty());
}

TEST(CounterList, FirstNameLowercase) {
  // The number and the quoted string are passed over; only an identifier counts as a name.
  EXPECT_EQ(first_name_lowercase(tokens("1 \"x\" Title")), "title");
  EXPECT_EQ(first_name_lowercase(tokens("--My-Name")), "--my-name");
  EXPECT_EQ(first_name_lowercase(tokens("1 2")), std::nullopt);
}

TEST(CounterList, ApplyByProperty) {
  using Entries = std::vector<CounterEntry>;
  DeclaredStyle d;
  // The same text goes to three properties to show the default number: 0 for reset and set, 1 for
  // increment.
  apply_counter_tokens(d, "counter-reset", tokens("chapter"));
  apply_counter_tokens(d, "counter-increment", tokens("chapter"));
  apply_counter_tokens(d, "counter-set", tokens("chapter"));
  EXPECT_EQ(d.counter_reset, (Entries{plain("chapter", 0)}));
  EXPECT_EQ(d.counter_increment, (Entries{plain("chapter", 1)}));
  EXPECT_EQ(d.counter_set, (Entries{plain("chapter", 0)}));

  // Duplicates are dropped for counter-reset only.
  apply_counter_tokens(d, "counter-reset", tokens("a 1 a 2"));
  // Both increments have to be kept because they add up, whereas a second reset of the same
  // counter simply replaces the first.
  apply_counter_tokens(d, "counter-increment", tokens("a 1 a 2"));
  EXPECT_EQ(d.counter_reset, (Entries{plain("a", 2)}));
  EXPECT_EQ(d.counter_increment, (Entries{plain("a", 1), plain("a", 2)}));

  // A refused value keeps the field; none replaces it with an empty list.
  apply_counter_tokens(d, "counter-reset", tokens("inherit"));
  apply_counter_tokens(d, "counter-reset", tokens("a 1.5"));
  EXPECT_EQ(d.counter_reset, (Entries{plain("a", 2)}));
  apply_counter_tokens(d, "counter-increment", tokens("none"));
  EXPECT_EQ(d.counter_increment, Entries{});
}

}  // namespace
}  // namespace qv::style
