/*
 * Checks the text that tracing writes: JSON strings and lists, the path step that names an
 * element, and the debug form of strings and list symbols. JSON and debug output escape
 * differently, so each has its own table of awkward characters. The debug functions append to a
 * string supplied by the caller, while the others return theirs.
 */
#include "style/resolve/trace_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "style/record/values.h"

namespace qv::style {
namespace {

using namespace std::string_view_literals;

TEST(JsonQuote, NullEmptyAndEscapes) {
  EXPECT_EQ(json_quote(std::nullopt), "null");
  EXPECT_EQ(json_quote(""), R"("")");
  // Quote, tab, line feed and backslash get short escapes; the form feed,
  // like every other control character, becomes \u00XX so the line stays JSON.
  EXPECT_EQ(json_quote("a\"b\tc\fd\n\\\x01"), R"("a\"b\tc\u000cd\n\\\u0001")");
  // Bytes of UTF-8 text pass through unescaped; only quotes, backslashes and control characters
  // change.
  EXPECT_EQ(json_quote("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
  const std::optional<std::string> owned = "x";
  EXPECT_EQ(json_quote(owned), R"("x")");
}

TEST(JsonStringList, CompactArrays) {
  EXPECT_EQ(json_string_list(std::vector<std::string>{}), "[]");
  EXPECT_EQ(json_string_list(std::vector<std::string>{"x", "y"}), R"(["x","y"])");
  EXPECT_EQ(json_string_list(std::vector<std::string_view>{"a\"b", "--c"}), R"(["a\"b","--c"])");
  // A set iterates in sorted order, so --a comes first although --b was listed first.
  EXPECT_EQ(json_string_list(std::set<std::string>{"--b", "--a"}), R"(["--a","--b"])");
}

TEST(ElementPathStep, TagIdClassesAndPosition) {
  const std::vector<std::string> ab{"a", "b"};
  // Classes print in list order with repeats kept. The cases hold spans over these vectors, which
  // must outlive them.
  const std::vector<std::string> dup{"x", "x", "a"};
  struct Case {
    std::string_view tag;
    std::optional<std::string_view> id;
    std::span<const std::string> classes;
    std::uint64_t position, count;
    const char* text;
  };
  const Case cases[] = {
      {"div", "main", ab, 3, 5, "div#main.a.b:nth-child(3)"},
      {"p", std::nullopt, {}, 1, 1, "p:nth-child(1)"},  // an only child keeps its index
      {"span", std::nullopt, {}, 1, 0, "span"},         // no sibling count: no index
      {"li", std::nullopt, dup, 2, 2, "li.x.x.a:nth-child(2)"},
      {"em", "", {}, 7, 9, "em#:nth-child(7)"},
  };
  for (const Case& c : cases) {
    MatchElement e;
    e.tag = c.tag;
    e.id = c.id;
    e.classes = c.classes;
    e.position = c.position;
    e.sibling_count = c.count;
    EXPECT_EQ(element_path_step(e), c.text);
  }
}

TEST(DebugString, EscapesUnprintablesAndGraphemeExtenders) {
  struct Case {
    std::string_view in;
    const char* out;
  };
  // The sv suffix matters for the text with a zero byte: a plain literal would end there and
  // arrive as "a". The literal "\xFF" is split from "a" because the hex escape would otherwise
  // take in the letter as another digit.
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\t\r\n"sv, R"("\t\r\n")"},
      {"a\0b"sv, R"("a\0b")"},
      {"\x07\x7f", R"("\u{7}\u{7f}")"},
      {"e\xCC\x81", R"("e\u{301}")"},                       // combining acute after a base
      {"\xCC\x81", R"("\u{301}")"},                         // and at the start
      {"\xC3\xA9 \xE2\x80\xA2", "\"\xC3\xA9 \xE2\x80\xA2\""},  // printable non-ASCII copied
      {"\xC2\xA0", R"("\u{a0}")"},                          // a space other than the blank
      {"\xE2\x80\x8B", R"("\u{200b}")"},                    // format character
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"\xFF" "a\xC3", R"("\xffa\xc3")"},                   // not UTF-8
      {"\xED\xA0\x80", R"("\xed\xa0\x80")"},                // an encoded surrogate
  };
  for (const Case& c : cases) {
    std::string out;
    append_debug_string(out, c.in);
    EXPECT_EQ(out, c.out);
  }
}

TEST(ListStyleSymbolsDebug, SingleLineRecord) {
  // The prefix must still be there afterwards, which shows that fmt_debug appends; the later
  // records therefore clear the string first.
  std::string out = "> ";
  AnonymousListStyleSymbols{CounterSystem::Cyclic, {"a", "b"}, " ", 1}.fmt_debug(out);
  EXPECT_EQ(out, R"(> AnonymousListStyleSymbols { system: Cyclic, symbols: ["a", "b"], suffix: " ", fixed_start: 1 })");

  out.clear();
  AnonymousListStyleSymbols{CounterSystem::Fixed, {}, "\n", -3}.fmt_debug(out);
  EXPECT_EQ(out, R"(AnonymousListStyleSymbols { system: Fixed, symbols: [], suffix: "\n", fixed_start: -3 })");

  out.clear();
  AnonymousListStyleSymbols{CounterSystem::Symbolic, {"\xCC\x88", "\"*\""}, ". ", 1}.fmt_debug(out);
  EXPECT_EQ(out,
            R"(AnonymousListStyleSymbols { system: Symbolic, symbols: ["\u{308}", "\"*\""], suffix: ". ", fixed_start: 1 })");
}

}  // namespace
}  // namespace qv::style
