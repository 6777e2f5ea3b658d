/*
 * Checks the path from Meta commands on pages to text in placeholders. Values are read as scaled
 * 64-bit integers, collected per page and in total according to the operation configured for their
 * key, and then put into tokens such as {sum:amount}. Scaled means that 150 at scale 2 stands for
 * 1.50. The parsing and formatting tests cover the two ends of this path, with the limits of the
 * integer range.
 */
#include "engine/page_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace qv::engine {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// The result is the number times ten to the power of the scale. Fraction digits beyond the scale
// are dropped and missing ones count as zero, so "$1.5" at scale 2 gives 150. Other characters are
// skipped, and only a text without any digit gives no value. Numbers too large stop at kMax or
// -kMax; kMin is not reached, even for negative input.
TEST(ParseScaledDecimal, ReadsSignsDotsAndDigitsOnly) {
  struct Case {
    std::string text;
    std::uint32_t scale;
    std::optional<std::int64_t> expected;
  } cases[] = {
      {"$1.5", 2, 150},
      {"2", 2, 200},
      {"1,2.5", 2, 1250},       // a thousands separator is ignored
      {"-1.239", 2, -123},      // cut off, not rounded
      {"12-", 0, -12},          // a sign after the digits still counts
      {"+-5", 0, 5},            // only the first sign counts
      {"1.2.3", 2, 123},        // a second dot is ignored
      {".5", 0, 0},             // fraction digits play no part at scale 0, but it is a number
      {"0.05", 2, 5},
      {"EUR 7", 3, 7000},
      {"abc", 2, std::nullopt},
      {"", 2, std::nullopt},
      {"-.", 2, std::nullopt},
      {"99999999999999999999", 0, kMax},
      {"-99999999999999999999", 0, -kMax},
      {"1", 19, kMax},          // 10^19 does not fit
      {"0.1", 25, kMax},
      {"0", 4000000000u, 0},    // a zero stays zero at any scale, quickly
      {"0.1", 4000000000u, kMax},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_scaled_decimal(c.text, c.scale), c.expected) << c.text << " at scale " << c.scale;
  }
}

// Digits are padded with zeros until one stands before the point: 5 at scale 2 becomes 005 and
// then 0.05. The sign is kept apart from the padding, so -5 gives -0.05. The kMin case matters
// because its magnitude does not fit in a signed 64-bit integer, so plain negation would overflow.
TEST(FormatScaledValue, PadsTheFractionToTheScale) {
  struct Case {
    std::int64_t value;
    std::uint32_t scale;
    std::string expected;
  } cases[] = {
      {350, 2, "3.50"},
      {5, 2, "0.05"},
      {-5, 2, "-0.05"},
      {-123, 2, "-1.23"},
      {0, 2, "0.00"},
      {0, 0, "0"},
      {-7, 0, "-7"},
      {1250, 2, "12.50"},
      {kMin, 2, "-92233720368547758.08"},
      {kMax, 18, "9.223372036854775807"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_scaled_value(c.value, c.scale), c.expected) << c.value << " at scale " << c.scale;
  }
}

TEST(FormatScaledValue, HugeScaleGivesABoundedText) {
  // Padding to the full scale would take about four billion zeros. The number of fraction digits
  // is capped instead, so at such a scale the text no longer shows the exact value.
  const std::string text = format_scaled_value(123, 4000000000u);
  EXPECT_EQ(text, "0.0000000000000000123");
}

canvas::Command meta(std::string key, std::string value) { return canvas::cmd::Meta{std::move(key), std::move(value)}; }

canvas::Document three_pages() {
  canvas::Document doc;
  doc.pages.resize(3);
  doc.pages[0].commands = {meta("amount", "$1.5"), meta("tag", "a"), meta("other", "9"), meta("amount", "abc")};
  // Nothing configured on page 2, but a value inside a form definition,
  // which is not collected.
  canvas::cmd::DefineForm form;
  // If forms were searched, this 100 would raise the total of amount from 3.50 to 103.50.
  form.resource_id = "f1";
  form.commands.push_back(meta("amount", "100"));
  doc.pages[1].commands.push_back(std::move(form));
  doc.pages[2].commands = {meta("amount", "2"), meta("tag", "b"), meta("tag", "c")};
  return doc;
}

// Keys are matched against the keys of Meta commands. The name amount_count therefore does not
// count the amount values: three_pages has no Meta with that key, and its count is 0.
PaginatedContext context() {
  return {{"amount", PaginatedContextOp::sum(2)},
          {"tag", PaginatedContextOp::every()},
          {"amount_count", PaginatedContextOp::count()}};
}

TEST(AggregatePageData, CollectsPerPageAndTotals) {
  const PaginatedContext ctx = {{"amount", PaginatedContextOp::sum(2)},
                                 {"tag", PaginatedContextOp::every()},
                                 {"tag_count", PaginatedContextOp::count()}};
  canvas::Document doc = three_pages();
  // These two feed tag_count under its own key. The count on page 1 is therefore 2, although the
  // page has only one tag.
  doc.pages[0].commands.push_back(meta("tag_count", "x"));
  doc.pages[0].commands.push_back(meta("tag_count", "abc"));

  const PageData data = aggregate_page_data(doc, ctx);
  ASSERT_EQ(data.page_count, 3u);
  ASSERT_EQ(data.pages.size(), 3u);

  using V = PageValue;
  EXPECT_EQ(data.pages[0].at("amount"), (V{V::Sum{150, 2}}));  // "abc" is skipped by the sum
  EXPECT_EQ(data.pages[0].at("tag"), (V{V::Every{{"a"}}}));
  EXPECT_EQ(data.pages[0].at("tag_count"), (V{V::Count{2}}));  // ... but counted by a count
  // Page 2 still holds every key, empty.
  EXPECT_EQ(data.pages[1].at("amount"), (V{V::Sum{0, 2}}));
  EXPECT_EQ(data.pages[1].at("tag"), (V{V::Every{}}));
  EXPECT_EQ(data.pages[1].at("tag_count"), (V{V::Count{0}}));
  EXPECT_EQ(data.pages[2].at("amount"), (V{V::Sum{200, 2}}));
  EXPECT_EQ(data.pages[2].at("tag"), (V{V::Every{{"b", "c"}}}));
  EXPECT_EQ(data.pages[0].count("other"), 0u);

  // Page sums of 150, 0 and 200 at scale 2.
  EXPECT_EQ(data.totals.at("amount"), (V{V::Sum{350, 2}}));
  EXPECT_EQ(format_scaled_value(std::get<V::Sum>(data.totals.at("amount").v).total, 2), "3.50");
  EXPECT_EQ(data.totals.at("tag"), (V{V::Every{{"a", "b", "c"}}}));
  EXPECT_EQ(data.totals.at("tag_count"), (V{V::Count{2}}));
}

TEST(AggregatePageData, SumsSaturate) {
  canvas::Document doc;
  doc.pages.resize(2);
  doc.pages[0].commands = {meta("n", "9000000000000000000"), meta("n", "9000000000000000000")};
  doc.pages[1].commands = {meta("n", "-9000000000000000000")};
  const PageData data = aggregate_page_data(doc, {{"n", PaginatedContextOp::sum(0)}});
  EXPECT_EQ(std::get<PageValue::Sum>(data.pages[0].at("n").v).total, kMax);
  // The first page would reach 18000000000000000000 and is held at kMax, so the excess is lost for
  // good. Taking off the second page's value leaves 223372036854775807, not the
  // 9000000000000000000 of an exact sum.
  EXPECT_EQ(std::get<PageValue::Sum>(data.totals.at("n").v).total, kMax - 9000000000000000000);
}

TEST(AggregatePageData, EmptyDocumentKeepsTotals) {
  const PageData data = aggregate_page_data(canvas::Document{}, context());
  EXPECT_EQ(data.page_count, 0u);
  EXPECT_TRUE(data.pages.empty());
  // Every configured key has a total even when there are no pages to collect from.
  EXPECT_EQ(data.totals.size(), 3u);
}

TEST(SubstitutePagePlaceholders, ReplacesPageNumbersAndResolvedTokens) {
  canvas::Document doc = three_pages();
  doc.pages[2].commands.push_back(meta("tag", "{count:n}"));  // replacement text is not scanned again
  PaginatedContext ctx = context();
  // No Meta has the key n, so its count is 0 everywhere. A second scan of the inserted tag text
  // would thus show up as a 0 in place of {count:n}.
  ctx["n"] = PaginatedContextOp::count();
  const PageData data = aggregate_page_data(doc, ctx);

  // Page numbers start at 1. Without page data only {page} and {pages} are replaced, and a token
  // that cannot be resolved stays as written, braces included. A token runs from the first opening
  // brace to the next closing one: in "a{b{sum:amount}c" that is the unknown "b{sum:amount", so
  // the inner sum is not replaced.
  struct Case {
    std::string text;
    std::uint64_t page;
    const PageData* data;
    std::string expected;
  } cases[] = {
      {"Page {page} of {pages}", 2, nullptr, "Page 2 of 5"},
      {"Page {page} of {pages}", 2, &data, "Page 2 of 5"},
      {"{sum:amount}", 1, &data, "1.50"},
      {"{ sum : amount }", 1, &data, "1.50"},
      {"{SUM:amount}", 1, &data, "{SUM:amount}"},
      {"{total:amount}", 1, &data, "3.50"},
      {"{total:amount}", 1, nullptr, "{total:amount}"},
      {"{total:missing}", 1, &data, "{total:missing}"},
      {"{total:n}", 1, &data, "{total:n}"},  // a count is not a sum
      {"{total_count:n}", 1, &data, "0"},
      {"{count:n}", 3, &data, "0"},
      {"{every:tag}", 3, &data, "b,c,{count:n}"},
      {"{total_every:tag}", 2, &data, "a,b,c,{count:n}"},
      {"{every:tag}", 2, &data, ""},
      {"{sum:amount}", 4, &data, "{sum:amount}"},  // past the last page
      {"{total:amount}", 0, &data, "{total:amount}"},  // no page
      {"{sum:}", 1, &data, "{sum:}"},
      {"{amount}", 1, &data, "{amount}"},
      {"total {", 1, &data, "total {"},
      {"{", 1, nullptr, "{"},
      {"a{b{sum:amount}c", 1, &data, "a{b{sum:amount}c"},
      {"{sum:amount}{", 1, &data, "1.50{"},
      {"}{page}{", 7, nullptr, "}7{"},
      {"no tokens", 1, &data, "no tokens"},
  };
  for (const Case& c : cases) {
    // The page total of 5 is passed separately and differs on purpose from the three pages in the
    // data: {pages} must follow this argument, while page 4 has no values to look up.
    EXPECT_EQ(substitute_page_placeholders(c.text, c.page, 5, c.data), c.expected) << c.text << " on page " << c.page;
  }
}

}  // namespace
}  // namespace qv::engine
