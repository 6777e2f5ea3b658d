/*
 * Pins down the text forms accepted for a page-context operation, the message for a refused one,
 * and the defaults of a new watermark. The parser and the watermark constructors are each driven
 * by a table of cases; a case expecting nullopt means the text must be refused.
 */
#include "engine/settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qv::engine {
namespace {

// Case and outer white space are ignored, and a bare "sum" means scale 2. The limit is on the
// value, not the digit count: leading zeros before 18 pass. 10^18 fits in a signed 64-bit integer,
// 10^19 does not.
TEST(ParsePaginatedContextOp, AcceptsTheFourFormsAndNothingElse) {
  using Op = PaginatedContextOp;
  // The no-break space literal is split before "every" because its first "e" is a hex digit and
  // would extend the \xA0 escape.
  struct Case {
    std::string text;
    std::optional<Op> expected;
  } cases[] = {
      {"every", Op::every()},
      {"COUNT", Op::count()},
      {"sum", Op::sum(2)},
      {"  SUM:03 \t", Op::sum(3)},
      {"sum: 7 ", Op::sum(7)},  // the scale is trimmed again
      {"sum:+4", Op::sum(4)},
      {"sum:0", Op::sum(0)},
      {"\xC2\xA0" "every\xE3\x80\x80", Op::every()},  // Unicode white space at both ends
      {"sum:18", Op::sum(18)},
      {"sum:000000000000000000000018", Op::sum(18)},
      // A scale beyond what a signed 64-bit total holds is refused.
      {"sum:19", std::nullopt},
      {"sum:4294967295", std::nullopt},
      {"sum:99999999999999999999999", std::nullopt},
      {"sum:", std::nullopt},
      {"sum:   ", std::nullopt},
      {"sum:-1", std::nullopt},
      {"Sum:1.5", std::nullopt},
      {"sum:++1", std::nullopt},
      {"sum:1 2", std::nullopt},
      {"summary", std::nullopt},
      {"", std::nullopt},
      {"every:2", std::nullopt},
  };
  for (const Case& c : cases) {
    // The brackets make leading and trailing white space visible in a failure.
    EXPECT_EQ(parse_paginated_context_op(c.text), c.expected) << "text: [" << c.text << "]";
  }
}

TEST(ParsePaginatedContextOp, RefusalMessageNamesKeyAndText) {
  EXPECT_EQ(invalid_paginated_context_op_message("amount", "sum:x"),
            "Invalid paginated_context op for key amount: sum:x. Expected one of: 'every', 'count', 'sum', "
            "'sum:<scale>'");
}

TEST(Watermark, ConstructorsFixTheKindAndShareTheDefaults) {
  struct Case {
    Watermark w;
    WatermarkKind kind;
  } cases[] = {
      {Watermark::text("DRAFT"), WatermarkKind::Text},
      {Watermark::html("<b>x</b>"), WatermarkKind::Html},
      {Watermark::image("logo.png"), WatermarkKind::Image},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.w.kind, c.kind);
    EXPECT_EQ(c.w.font_name, "Helvetica");
    // 48000 thousandths is 48 pt.
    EXPECT_EQ(c.w.font_size.to_milli(), 48000);
    EXPECT_EQ(c.w.opacity, 0.15f);
    EXPECT_EQ(c.w.rotation_deg, 0.0f);
    EXPECT_EQ(c.w.color, (canvas::Color{0.6f, 0.6f, 0.6f}));
    EXPECT_EQ(c.w.layer, WatermarkLayer::Overlay);
    EXPECT_EQ(c.w.semantics, WatermarkSemantics::Artifact);
  }
  EXPECT_EQ(Watermark::image("logo.png").value, "logo.png");
}

}  // namespace
}  // namespace qv::engine
