/*
 * Checks the CSS tokenizer by flattening each token stream into one line of text and comparing it
 * with a table of inputs. The two describe() overloads do the flattening, so a row pins down the
 * kind, payload and order of the tokens together. Fields that the text leaves out, such as
 * int_value and has_sign, are read straight from the tokens in a test of their own. The other
 * tests cover the option that keeps comments, seeking back in a TokenStream, and read_number(),
 * which takes a whole text or nothing.
 */
#include "css/tokenizer.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "css/serialize.h"

namespace qv::css {
namespace {

// One word per token: kind and its data, so that a table row shows the
// whole token stream at a glance.
std::string describe(const Token& t) {
  switch (t.kind) {
    case TokenKind::Ident: return "ident:" + t.text;
    case TokenKind::AtKeyword: return "at:" + t.text;
    case TokenKind::HashUnrestricted: return "hash:" + t.text;
    case TokenKind::HashId: return "hash-id:" + t.text;
    case TokenKind::String: return "str:" + t.text;
    case TokenKind::Url: return "url:" + t.text;
    case TokenKind::Delim: return "delim:" + t.text;
    // The "i" comes from how the number was spelled, not from its value: 1000 written as "1e3"
    // prints "num:1000", while "12" prints "num:12i".
    case TokenKind::Number: return "num:" + format_number(t.value) + (t.is_integer ? "i" : "");
    // The value is a fraction, so "50%" prints as "pct:0.5".
    case TokenKind::Percentage: return "pct:" + format_number(t.value);
    case TokenKind::Dimension:
      return "dim:" + format_number(t.value) + (t.is_integer ? "i" : "") + ":" + t.text;
    case TokenKind::Whitespace: return "ws";
    case TokenKind::Comment: return "comment:" + t.text;
    case TokenKind::Colon: return ":";
    case TokenKind::Semicolon: return ";";
    case TokenKind::Comma: return ",";
    case TokenKind::IncludeMatch: return "~=";
    case TokenKind::DashMatch: return "|=";
    case TokenKind::PrefixMatch: return "^=";
    case TokenKind::SuffixMatch: return "$=";
    case TokenKind::SubstringMatch: return "*=";
    case TokenKind::Cdo: return "<!--";
    case TokenKind::Cdc: return "-->";
    // The stream is flat: an opener is a token of its own and its closer follows as another, so
    // "[(){}]" gives six tokens. The opening parenthesis of a function belongs to this token and
    // is not printed.
    case TokenKind::Function: return "fn:" + t.text;
    case TokenKind::ParenthesisBlock: return "(";
    case TokenKind::SquareBracketBlock: return "[";
    case TokenKind::CurlyBracketBlock: return "{";
    case TokenKind::BadUrl: return "bad-url";
    case TokenKind::BadString: return "bad-str:" + t.text;
    case TokenKind::CloseParenthesis: return ")";
    case TokenKind::CloseSquareBracket: return "]";
    case TokenKind::CloseCurlyBracket: return "}";
  }
  // Reached only by a kind without a case above. The switch has no default, so compilers that
  // check enum coverage can point out a new kind.
  return "?";
}

// One space goes between tokens, and token text is copied raw. Spaces inside a comment therefore
// add to the separator, which is why the expected text of the comment test has two spaces in a
// row.
std::string describe(const std::vector<Token>& tokens) {
  std::string out;
  for (const Token& t : tokens) {
    if (!out.empty()) out += ' ';
    out += describe(t);
  }
  return out;
}

struct Case {
  const char* input;
  const char* expected;
};

TEST(Tokenizer, TokenStreams) {
  // Several rows show where a token ends. In "1e+" no digit follows the exponent, so "e" becomes
  // the unit and "+" a delimiter. "U+0025-00FF" splits into U, the signed number +0025 and the
  // dimension -00 with the unit FF, whose zero keeps its minus sign. In "'ab\ncd'" the newline
  // ends the string as bad, and the last quote then opens a new, empty string that runs to the end
  // of the input.
  const Case cases[] = {
      // Units stick to their number only without a space, in any case.
      {"12PX", "dim:12i:PX"},
      {"12 PX", "num:12i ws ident:PX"},
      {"12px;", "dim:12i:px ;"},
      // Numbers: fractions, exponents, signs.
      {"1.5", "num:1.5"},
      {".5em", "dim:0.5:em"},
      {"1e3", "num:1000"},
      {"1E+3px", "dim:1000:px"},
      {"2.5e-2", "num:0.025"},
      {"1e", "dim:1i:e"},
      {"1e+", "dim:1i:e delim:+"},
      {"+.5", "num:0.5"},
      {"-0", "num:-0i"},
      {"1.", "num:1i delim:."},
      {"50%", "pct:0.5"},
      {"-12.5%", "pct:-0.125"},
      {"-1px", "dim:-1i:px"},
      {"+a", "delim:+ ident:a"},
      // Unicode-range-like input reads as ordinary tokens.
      {"U+0025-00FF", "ident:U num:25i dim:-0i:FF"},
      {"u+4??", "ident:u num:4i delim:? delim:?"},
      {"U+A5", "ident:U delim:+ ident:A5"},
      // Escapes.
      {"\\41 BC", "ident:ABC"},
      {"\\0 x", "ident:\xEF\xBF\xBDx"},
      {"\\110000", "ident:\xEF\xBF\xBD"},
      {"a\\", "ident:a\xEF\xBF\xBD"},
      {"a\\\nb", "ident:a delim:\\ ws ident:b"},
      {"\\-x", "ident:-x"},
      {"#\\31 23", "hash-id:123"},
      {"\"a\\\"b\"", "str:a\"b"},
      {"\"a\\\nb\"", "str:ab"},
      // Strings and urls that are unterminated or broken.
      {"\"abc", "str:abc"},
      {"'ab\ncd'", "bad-str:ab ws ident:cd str:"},
      {"url(foo", "url:foo"},
      {"url(  a  )", "url:a"},
      {"URL(x)", "url:x"},
      {"url( foo bar)", "bad-url"},
      {"url(a\"b) c", "bad-url ws ident:c"},
      {"url(a(b)", "bad-url"},
      {"url(\"x\")", "fn:url str:x )"},
      {"url( 'x')", "fn:url ws str:x )"},
      {"url(a\\)b)", "url:a)b"},
      // Hashes, at-keywords, names.
      {"#123", "hash:123"},
      {"#-a", "hash-id:-a"},
      {"#", "delim:#"},
      {"@media", "at:media"},
      {"@1", "delim:@ num:1i"},
      {"--x", "ident:--x"},
      {"-", "delim:-"},
      {"rgb(", "fn:rgb"},
      // Punctuation, match tokens, CDO and CDC.
      {"a:b;c,d", "ident:a : ident:b ; ident:c , ident:d"},
      {"~= |= ^= $= *= ||", "~= ws |= ws ^= ws $= ws *= ws delim:| delim:|"},
      {"<!-- -->", "<!-- ws -->"},
      {"[(){}]", "[ ( ) { } ]"},
      // Comments are dropped; an unterminated one runs to the end.
      {"a/**/b", "ident:a ident:b"},
      {"a/* x", "ident:a"},
      // Plain integers, names, hashes and functions take a short road; what
      // borders on an escape, a fraction, an exponent or url( does not.
      {"16777216 0000000016", "num:16777216i ws num:16i"},
      {"0007% 7%x", "pct:0.07 ws pct:0.07 ident:x"},
      {"5-a 5--b 1_c 2\xC3\xA9", "dim:5i:-a ws dim:5i:--b ws dim:1i:_c ws dim:2i:\xC3\xA9"},
      {"1\\41;1px\\41", "dim:1i:A ; dim:1i:pxA"},
      {"3e2px 3em 3E-x", "dim:300:px ws dim:3i:em ws dim:3i:E-x"},
      {"#a\\41 #1a #\xC3\xA9", "hash-id:aA hash:1a ws hash-id:\xC3\xA9"},
      {"foo(urlx(Url(x) uRl(\"z\")", "fn:foo fn:urlx url:x ws fn:uRl str:z )"},
      {"a.b .c.5 !important>d", "ident:a delim:. ident:b ws delim:. ident:c num:0.5 ws delim:! ident:important delim:> ident:d"},
      // Input preprocessing: CR LF, NUL and malformed UTF-8.
      {"a\r\nb", "ident:a ws ident:b"},
      {"\xff", "ident:\xEF\xBF\xBD"},
      {"\xC3\xA9t\xC3\xA9", "ident:\xC3\xA9t\xC3\xA9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(tokenize(c.input)), c.expected) << "input: " << c.input;
  }
}

TEST(Tokenizer, KeepsCommentsWhenAsked) {
  EXPECT_EQ(describe(tokenize("a/* x */b", {.keep_comments = true})), "ident:a comment: x  ident:b");
}

TEST(Tokenizer, NumberFields) {
  // Seven numbers and the six spaces between them make 13 tokens, so the numbers sit at the even
  // indexes. The size is asserted first because the indexing below relies on it.
  auto t = tokenize("+5 99999999999 -99999999999 7.9 1e39 -1e400 1e-400");
  ASSERT_EQ(t.size(), 13u);
  EXPECT_TRUE(t[0].has_sign);
  EXPECT_EQ(t[0].int_value, 5);
  // Integers saturate at 32 bits; values beyond the float range are clamped
  // to the largest finite float, tiny ones become zero.
  EXPECT_TRUE(t[2].is_integer);
  EXPECT_EQ(t[2].int_value, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(t[4].int_value, std::numeric_limits<std::int32_t>::min());
  EXPECT_FALSE(t[6].is_integer);
  // The fraction is cut off, not rounded: 7.9 gives 7.
  EXPECT_EQ(t[6].int_value, 7);
  EXPECT_EQ(t[8].value, FLT_MAX);
  EXPECT_EQ(t[10].value, -FLT_MAX);
  EXPECT_EQ(t[12].value, 0.0f);
  // The whitespace tokens are in this loop too, so a token without a number must also hold a
  // finite value.
  for (const Token& tok : t) EXPECT_TRUE(std::isfinite(tok.value));
}

TEST(Tokenizer, StreamReadsAgainFromAnOffset) {
  TokenStream stream("a: 1px; b");
  Token t;
  ASSERT_TRUE(stream.next(t));
  // Taken after "a" has been read, so reading from here starts at the colon.
  std::size_t after_a = stream.offset();
  // next() refills the same Token on each call, so each one is copied into the list before the
  // next read.
  std::vector<Token> first;
  while (stream.next(t)) first.push_back(t);
  // The stream has already run out here; seeking back must make next() deliver tokens again.
  stream.seek(after_a);
  std::vector<Token> again;
  while (stream.next(t)) again.push_back(t);
  EXPECT_EQ(first, again);
  EXPECT_EQ(describe(first), ": ws dim:1i:px ; ws ident:b");
  // A stream at its end keeps answering false.
  EXPECT_FALSE(stream.next(t));
}

// The whole text must be one number. The tokenizer splits "1." into a number and a delimiter, but
// here the leftover makes the call fail. "inf", "nan" and "0x10" are in the list because C's
// strtod() would accept them.
TEST(Tokenizer, ReadNumber) {
  EXPECT_FLOAT_EQ(read_number("-1.5e3")->value, -1500.0f);
  EXPECT_TRUE(read_number("12")->is_integer);
  EXPECT_FALSE(read_number("1.0")->is_integer);
  for (const char* bad : {"", "+", "1.", "e3", "1e", "inf", "nan", "0x10", "1 ", "--1", "1e+"}) {
    EXPECT_FALSE(read_number(bad)) << bad;
  }
}

}  // namespace
}  // namespace qv::css
