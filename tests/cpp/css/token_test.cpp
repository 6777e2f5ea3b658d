#include "css/token.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "css/parser.h"
#include "css/serialize.h"

namespace qv::css {
namespace {

// Texts on both sides of the in-place limit, assigned, copied, moved and
// assigned from a piece of themselves.
TEST(TokenText, HoldsShortAndLongTextsAlike) {
  for (std::string s : {std::string(), std::string("a"), std::string(15, 'x'), std::string(16, 'y'),
                        std::string(1000, 'z') + "\xE2\x82\xAC"}) {
    TokenText t(s);
    EXPECT_EQ(t, s);
    EXPECT_EQ(t.size(), s.size());
    EXPECT_EQ(std::string(t), s);
    TokenText copy = t;
    EXPECT_EQ(copy, t);
    TokenText moved = std::move(copy);
    EXPECT_EQ(moved, s);
    EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from text is empty
    copy = moved;
    copy = copy;  // NOLINT: self-assignment keeps the text
    EXPECT_EQ(copy, s);
    if (!s.empty()) {
      copy = copy.substr(1);  // a piece of the text it replaces
      EXPECT_EQ(copy, s.substr(1));
    }
    moved = "short";
    EXPECT_EQ(moved, "short");
  }
  EXPECT_LT(TokenText("abc"), TokenText("abd"));
  EXPECT_EQ("--" + TokenText("x"), "--x");
}

// Every in-place length, from distinct bytes so that a misplaced one shows;
// assigned from a piece of itself at each length too.
TEST(TokenText, InPlaceTextsOfEveryLength) {
  const std::string source = "abcdefghijklmnopq";
  for (std::size_t n = 0; n <= TokenText::kInlineCapacity + 1; ++n) {
    const std::string s = source.substr(0, n);
    TokenText t(s);
    EXPECT_EQ(t.view(), s) << n;
    TokenText moved(std::move(t));
    EXPECT_EQ(moved.view(), s) << n;
    if (n > 0) {
      moved = moved.substr(1);
      EXPECT_EQ(moved.view(), s.substr(1)) << n;
    }
    TokenText assigned("x");
    assigned = std::string_view(s);
    EXPECT_EQ(assigned.view(), s) << n;
  }
}

// Equality reads every field a kind uses; the delim and the integer value
// share their storage, so tokens of other kinds never compare by it.
TEST(Token, EqualityComparesKindAndFields) {
  auto make = [](TokenKind kind, float value, std::int32_t int_value, bool integer, bool sign) {
    Token t;
    t.kind = kind;
    t.value = value;
    t.int_value = int_value;
    t.is_integer = integer;
    t.has_sign = sign;
    return t;
  };
  const Token base = make(TokenKind::Number, 1.0f, 1, true, false);
  EXPECT_EQ(base, make(TokenKind::Number, 1.0f, 1, true, false));
  EXPECT_NE(base, make(TokenKind::Number, 2.0f, 1, true, false));
  EXPECT_NE(base, make(TokenKind::Number, 1.0f, 2, true, false));
  EXPECT_NE(base, make(TokenKind::Number, 1.0f, 1, false, false));
  EXPECT_NE(base, make(TokenKind::Number, 1.0f, 1, true, true));
  EXPECT_NE(base, make(TokenKind::Dimension, 1.0f, 1, true, false));
  Token a;
  a.kind = TokenKind::Delim;
  a.delim = U'!';
  Token b = a;
  EXPECT_EQ(a, b);
  b.delim = U'?';
  EXPECT_NE(a, b);
  b.delim = U'!';
  b.text = "!";
  EXPECT_NE(a, b);
  EXPECT_EQ(sizeof(ComponentValue), 32u);
}

// Values copied from a parse (long texts, nested blocks, a function the
// input ended inside) equal the original and write the same text.
TEST(ComponentChildren, CopiesKeepContentsAndTheClosedFlag) {
  const std::string text =
      "f(a, [b {c}], \"a string longer than fifteen bytes\") g(h(i) ( url(x.png) g(unclosed [x";
  ComponentValues values = parse_component_values(text);
  ASSERT_GE(values.size(), 3u);
  const ComponentValue& open = values.back();
  ASSERT_TRUE(open.is_function());
  EXPECT_FALSE(open.closed());
  EXPECT_TRUE(values.front().closed());
  // The innermost "[x" is open too, and still has its child.
  const ComponentValue* deepest = &open;
  while (!deepest->children.empty() && deepest->children.back().is_block()) {
    deepest = &deepest->children.back();
  }
  EXPECT_FALSE(deepest->closed());

  ComponentValues copy = values;
  EXPECT_EQ(copy, values);
  EXPECT_EQ(serialize_component_values(copy), serialize_component_values(values));
  ComponentValue assigned;
  assigned = values.front();
  EXPECT_EQ(assigned, values.front());
  assigned = std::move(copy.back());
  EXPECT_FALSE(assigned.closed());
  EXPECT_EQ(assigned, values.back());

  // An empty block and an open empty one differ only by the flag.
  ComponentValues closed_empty = parse_component_values("()");
  ComponentValues open_empty = parse_component_values("(");
  ASSERT_EQ(closed_empty.size(), 1u);
  ASSERT_EQ(open_empty.size(), 1u);
  EXPECT_TRUE(closed_empty[0].children.empty() && open_empty[0].children.empty());
  EXPECT_TRUE(closed_empty[0].closed());
  EXPECT_FALSE(open_empty[0].closed());
  EXPECT_NE(closed_empty[0], open_empty[0]);
}

}  // namespace
}  // namespace qv::css
