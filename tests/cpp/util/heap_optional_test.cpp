#include "util/heap_optional.h"
#include "util/heap_value.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qv::util {
namespace {

TEST(HeapValue, AlwaysHoldsAValueCopiedDeepAndComparedByValue) {
  const HeapValue<std::string> empty;
  EXPECT_EQ(*empty, "");
  HeapValue<std::string> a = std::string("filter");
  HeapValue<std::string> b = a;
  EXPECT_TRUE(a == b);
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
  a = std::optional<std::string>("again");
  EXPECT_EQ(*a, "again");
}

TEST(HeapOptional, TakeLeavesItEmpty) {
  HeapOptional<std::string> a = std::string("pending");
  const std::optional<std::string> taken = a.take();
  EXPECT_EQ(taken, std::optional<std::string>("pending"));
  EXPECT_FALSE(a.has_value());
  EXPECT_FALSE(a.take().has_value());
  EXPECT_EQ(a.emplace(3, 'z'), "zzz");
}

}  // namespace
}  // namespace qv::util
