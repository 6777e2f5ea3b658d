/*
 * Checks three value wrappers: HeapValue, which holds a value from the start, HeapOptional, which
 * may be empty, and PackedOptional, which marks emptiness inside the number itself. The two
 * optionals are held against std::optional, and must agree with it in comparisons, value_or and
 * conversion both ways. Copies of the heap wrappers are independent.
 */
#include "util/heap_optional.h"
#include "util/heap_value.h"
#include "util/packed_optional.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace qv::util {
namespace {

TEST(HeapValue, AlwaysHoldsAValueCopiedDeepAndComparedByValue) {
  // A default-built wrapper already holds a default string, so it can be dereferenced without a
  // check.
  const HeapValue<std::string> empty;
  EXPECT_EQ(*empty, "");
  HeapValue<std::string> a = std::string("filter");
  HeapValue<std::string> b = a;
  EXPECT_TRUE(a == b);
  // The change goes through b alone. If the copy shared its string with a, the next line would
  // read "filter!".
  b->append("!");
  EXPECT_EQ(*a, "filter");
  EXPECT_FALSE(a == b);
  HeapValue<std::string> moved = std::move(b);
  EXPECT_EQ(*moved, "filter!");
  b = a;  // a moved-from value takes a new one
  EXPECT_EQ(*b, "filter");
  b = std::move(moved);
  EXPECT_EQ(*b, "filter!");
}

TEST(HeapOptional, ReadsAndComparesLikeStdOptional) {
  HeapOptional<std::string> empty;
  EXPECT_FALSE(empty.has_value());
  EXPECT_TRUE(empty == std::nullopt);
  // An empty side is unequal to any value, and the comparison has to settle that without reading a
  // held string.
  EXPECT_FALSE(empty == std::string("x"));
  EXPECT_EQ(empty.value_or("fallback"), "fallback");
  EXPECT_FALSE(empty.as_optional().has_value());

  HeapOptional<std::string> text;
  text = "var(--a)";  // anything the value type is assigned from
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(text == "var(--a)");
  EXPECT_FALSE(text == "var(--b)");
  EXPECT_FALSE(text == std::nullopt);
  EXPECT_EQ(text.value_or("fallback"), "var(--a)");
  EXPECT_EQ(text.as_optional(), std::optional<std::string>("var(--a)"));
  EXPECT_FALSE(text == empty);

  // Against a std::optional, either way round, as two std::optionals compare.
  const std::optional<std::string> none, same("var(--a)"), other("var(--b)");
  EXPECT_TRUE(empty == none);
  EXPECT_FALSE(empty == same);
  EXPECT_TRUE(text == same);
  EXPECT_TRUE(same == text);
  EXPECT_FALSE(text == other);
  EXPECT_FALSE(text == none);
  EXPECT_FALSE(none == text);
  EXPECT_EQ(text, same);
}

TEST(HeapOptional, AssignmentReusesTheHeldValueAndCopiesStayApart) {
  HeapOptional<std::string> a;
  a = std::string("first");
  // This is the address of the string object, not of its characters. The string may move its own
  // buffer to fit the longer text while the object stays where it is.
  const std::string* held = &*a;
  a = "second, and longer than any inline string";
  EXPECT_EQ(&*a, held);
  EXPECT_EQ(*a, "second, and longer than any inline string");

  HeapOptional<std::string> b = a;
  *b += "!";
  EXPECT_EQ(*a, "second, and longer than any inline string");
  EXPECT_NE(&*a, &*b);

  a = std::nullopt;
  EXPECT_FALSE(a.has_value());
  // The wrapper was emptied above, so this assignment has to create a value again, and the old
  // address is no longer compared.
  a = std::optional<std::string>("again");
  EXPECT_EQ(*a, "again");
}

TEST(HeapOptional, TakeLeavesItEmpty) {
  HeapOptional<std::string> a = std::string("pending");
  const std::optional<std::string> taken = a.take();
  EXPECT_EQ(taken, std::optional<std::string>("pending"));
  EXPECT_FALSE(a.has_value());
  // Taking from an empty wrapper yields an empty optional and is not an error.
  EXPECT_FALSE(a.take().has_value());
  // The arguments go on to the string constructor, here a count of 3 and the letter z, and the
  // result can be compared as the new value.
  EXPECT_EQ(a.emplace(3, 'z'), "zzz");
}

TEST(PackedOptional, ReadsAndComparesLikeStdOptionalInTheNumbersOwnBytes) {
  // A separate flag would make the type larger, so "none" has to be one of the number's own bit
  // patterns.
  static_assert(sizeof(PackedOptional<std::uint32_t>) == sizeof(std::uint32_t));
  const PackedOptional<std::uint32_t> none;
  const PackedOptional<std::uint32_t> zero = 0u;
  const PackedOptional<std::uint32_t> seven = std::optional<std::uint32_t>(7);
  EXPECT_FALSE(none.has_value());
  ASSERT_TRUE(zero.has_value());  // zero is a value, not "none"
  EXPECT_EQ(*zero, 0u);
  EXPECT_EQ(seven.value_or(1), 7u);
  EXPECT_EQ(none.value_or(1), 1u);

  // Against std::optional both ways, empty equal to empty.
  const std::optional<std::uint32_t> empty;
  EXPECT_TRUE(none == empty);
  EXPECT_TRUE(empty == none);
  EXPECT_TRUE(seven == std::optional<std::uint32_t>(7));
  EXPECT_FALSE(zero == empty);
  EXPECT_TRUE(none == std::nullopt);
  EXPECT_FALSE(zero == std::nullopt);
  EXPECT_TRUE(seven == 7u);
  EXPECT_FALSE(none == 7u);
  EXPECT_FALSE(zero == none);
  EXPECT_EQ(std::optional<std::uint32_t>(seven), std::optional<std::uint32_t>(7));
  // Emptiness survives the conversion: the result is an empty optional, not one holding the marker
  // number.
  EXPECT_EQ(std::optional<std::uint32_t>(none), std::nullopt);

  // The largest value is what "none" is made of: set there (a saturated
  // counter), a value stays set, one below.
  constexpr std::uint32_t kTop = PackedOptional<std::uint32_t>::kNone;
  const PackedOptional<std::uint32_t> top = kTop;
  ASSERT_TRUE(top.has_value());
  EXPECT_EQ(*top, kTop - 1);
  // This holds although the stored number is kTop - 1, so the comparison must treat a plain kTop
  // as the same lowered value.
  EXPECT_TRUE(top == kTop);
  // The lowering also applies when the value arrives inside a std::optional. Otherwise a full
  // optional would turn into an empty one.
  EXPECT_TRUE(PackedOptional<std::uint32_t>(std::optional<std::uint32_t>(kTop)).has_value());
  EXPECT_FALSE(top == none);
  PackedOptional<std::uint32_t> reset = 3u;
  reset.reset();
  EXPECT_TRUE(reset == none);
}

}  // namespace
}  // namespace qv::util
