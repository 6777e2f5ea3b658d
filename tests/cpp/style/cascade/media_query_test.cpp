/*
 * Checks how media queries are evaluated against a page size, and how a stylesheet is searched for
 * print rules. Most cases start as text: a prelude is parsed into a query list, evaluated on an A4
 * page, and compared with the result in a table row. Later tests build features and conditions by
 * hand to see the three-valued QueryResult, which the list functions reduce to a bool. The tests
 * share constants and helpers but no mutable state, and only the counter test depends on the order
 * of its steps.
 */
#include "style/cascade/media_query.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "counter_log.h"
#include "css/parser.h"

namespace qv::style {
namespace {

using canvas::Pt;
using testing::CounterLog;

// The A4 page: 595.276 pt by 841.89 pt.
const Pt kA4Width = Pt::from_raw(0x25346A7EF9E);
// Raw values carry 32 fraction bits: 0x349 is 841 and 0xE3D70A3D / 2^32 is about 0.89. The width
// splits the same way, with 0x253 for 595.
const Pt kA4Height = Pt::from_raw(0x349E3D70A3D);

// Parsing takes two steps, text to component values and those to a query list. A malformed query
// is not reported here; it shows up only as a query that does not match.
css::MediaQueryList queries(std::string_view prelude) {
  return css::parse_media_query_list(css::parse_component_values(prelude));
}

// The last argument is left empty, so these evaluations log no counters. The bool merges False and
// Unknown, so a case that must tell them apart has to wrap the condition in `not`.
bool matches_a4(std::string_view prelude, bool prefer_print) {
  return media_query_list_matches(queries(prelude), kA4Width, kA4Height, prefer_print, {});
}

// One prelude with its expected result for each value of prefer_print.
struct QueryCase {
  std::string_view prelude;
  bool without_print_preference;
  bool with_print_preference;
};

// The preference decides which of screen and print matches, while "all" matches and "tv" fails
// either way. In "not screen and (width > 10em)" the unknown condition matters only if the type
// matches: with the print preference, screen already fails and the negation gives true; without
// it, the unknown result makes the query fail.
TEST(MediaQueryList, MediaTypesAndNegation) {
  const QueryCase cases[] = {
      {"print", true, true},
      {"all", true, true},
      {"screen", true, false},
      {"only screen", true, false},
      {"tv", false, false},
      // `not` negates the whole query, its type included.
      {"not screen", false, true},
      {"not print", false, false},
      {"not tv", true, true},
      {"not all and (hover)", true, true},
      {"not screen and (color)", false, true},
      {"not print and (hover)", true, true},
      // An unknown condition stays unknown under `not`.
      {"not all and (width > 10em)", false, false},
      {"not screen and (width > 10em)", false, true},
      {"screen, print", true, true},
      {"tv, screen", true, false},
      // A query that does not parse is "not all" and never matches.
      {"screen and", false, false},
  };
  // Each row runs twice, and the streamed prelude names the failing row. EXPECT does not abort, so
  // later rows still run.
  for (const QueryCase& c : cases) {
    EXPECT_EQ(matches_a4(c.prelude, false), c.without_print_preference) << c.prelude;
    EXPECT_EQ(matches_a4(c.prelude, true), c.with_print_preference) << c.prelude;
  }
}

// One input and one expected result. The stylesheet test reuses this type with a whole stylesheet
// in `prelude`.
struct FeatureCase {
  std::string_view prelude;
  bool matches;
};

// Expected values describe a fixed output device as well as the page: 8 bits of color, no hover,
// no grid, 1dppx. Relative units such as em and vw are not resolved, so comparisons with them are
// unknown.
TEST(MediaQueryList, FeaturesOnAnA4Page) {
  const FeatureCase cases[] = {
      // 500px is 375 pt, 400px 300 pt, 900px 675 pt.
      {"(width >= 500px)", true},
      {"(min-width: 500px)", true},
      {"(max-width: 500px)", false},
      {"(width > 10em)", false},
      {"(width > 50vw)", false},
      {"(400px <= width <= 900px)", true},
      {"(900px <= width <= 1000px)", false},
      {"(400px < width < 500px)", false},
      {"(height > 800pt)", true},
      {"(device-height > 800pt)", true},
      // Equal once both sides are on the 1/1000 pt grid.
      {"(width: 595.276pt)", true},
      {"(width: 595.277pt)", false},
      // Beyond the float range: still larger than the page.
      {"(width < 1e38in)", true},
      {"(width > 1e38in)", false},
      {"(width > -1e38in)", true},
      {"(orientation: portrait)", true},
      {"(orientation: landscape)", false},
      {"(orientation: Portrait)", false},
      {"(aspect-ratio < 1)", true},
      {"(aspect-ratio > 1/2)", true},
      {"(aspect-ratio: 595276/841890)", true},
      {"(aspect-ratio > 1/0)", false},
      {"(hover)", false},
      {"(hover: none)", true},
      {"(hover: hover)", false},
      {"(pointer: none)", true},
      {"(color)", true},
      {"(color: 8)", true},
      {"(min-color: 4)", true},
      {"(max-color: 4)", false},
      {"(color-index)", false},
      {"(monochrome: 0)", true},
      {"(grid)", false},
      {"(grid: 0)", true},
      {"(grid: 1)", false},
      {"(resolution: 1dppx)", true},
      {"(resolution: 1x)", true},
      {"(resolution: 96dpi)", true},
      {"(min-resolution: 2dppx)", false},
      {"(max-resolution: 100dpi)", true},
      {"(resolution: 37.795277dpcm)", true},
      {"(resolution)", true},
      {"(overflow-block: paged)", true},
      {"(overflow-block)", true},
      {"(overflow-inline)", false},
      {"(overflow-inline: none)", true},
      {"(scan: progressive)", true},
      {"(update: none)", true},
      {"(display-mode: browser)", true},
      {"(environment-blending: opaque)", true},
      {"(color-gamut: srgb)", true},
      {"(color-gamut: p3)", false},
      {"(dynamic-range: standard)", true},
      {"(prefers-color-scheme: light)", true},
      {"(prefers-color-scheme: dark)", false},
      {"(prefers-color-scheme)", false},
      {"(prefers-reduced-motion: no-preference)", true},
      {"(prefers-reduced-data: no-preference)", true},
      {"(prefers-reduced-data)", false},
      {"(horizontal-viewport-segments: 1)", true},
      {"(-webkit-device-pixel-ratio: 1)", true},
      {"(min--moz-device-pixel-ratio: 1.5)", false},
      {"(-webkit-device-pixel-ratio)", false},
      {"(-moz-device-pixel-ratio)", true},
      {"(device-width)", false},
      {"(width)", false},
      // Names outside the table.
      {"(shape: rect)", true},
      {"(shape: round)", false},
      {"(shape)", true},
      {"(device-posture: continuous)", true},
      {"(DEVICE-POSTURE: continuous)", true},
      {"(device-posture)", true},
      {"(-webkit-transform-2d)", true},
      {"(-webkit-transform-3d)", false},
      {"(-webkit-animation)", false},
      {"(frobnicate)", false},
      {"(frobnicate: 1)", false},
      {"(--custom)", false},
      {"(--custom: 1)", false},
      {"(video-width > 1px)", false},
      // Conditions: `and` and `or` stop at the first unknown.
      {"(color) and (hover: none)", true},
      {"(color) and (hover)", false},
      {"(hover) and (width > 10em)", false},
      {"(width > 10em) or (color)", false},
      {"(color) or (width > 10em)", true},
      {"(hover) or (grid)", false},
      {"not (hover)", true},
      {"not (width > 10em)", false},
      {"not (not (color))", true},
      {"(color) and ((not (hover)) or (grid))", true},
      // Not the grammar: the query becomes "not all".
      {"(color) and (not (hover) or (grid))", false},
      {"(foo-bar(1))", false},
  };
  // An expected false may stand for False or Unknown. The `not` rows separate them: "not (hover)"
  // is true because hover is False, but "not (width > 10em)" stays false because its operand is
  // Unknown.
  for (const FeatureCase& c : cases) {
    EXPECT_EQ(matches_a4(c.prelude, true), c.matches) << c.prelude;
  }
}

TEST(MediaQueryList, PageShapes) {
  const Pt side = Pt::from_f32(500.0f);
  // A square page counts as portrait, so equal sides must not fall through to landscape.
  EXPECT_TRUE(media_query_list_matches(queries("(orientation: portrait)"), side, side, true, {}));
  EXPECT_TRUE(media_query_list_matches(queries("(aspect-ratio: 1/1)"), side, side, true, {}));
  // 600px is exactly 450 pt.
  const Pt width = Pt::from_f32(450.0f);
  EXPECT_TRUE(media_query_list_matches(queries("(width: 600px)"), width, side, true, {}));
  // 601px is 450.75 pt, well clear of the 450 pt page, so this fails by value and not by rounding.
  EXPECT_FALSE(media_query_list_matches(queries("(width: 601px)"), width, side, true, {}));
  const Pt wide = Pt::from_f32(900.0f);
  EXPECT_TRUE(media_query_list_matches(queries("(orientation: landscape)"), wide, side, true, {}));
  // A page of no height has no aspect ratio.
  EXPECT_FALSE(
      media_query_list_matches(queries("(aspect-ratio > 0)"), wide, Pt(), true, {}));
  // The negated query fails too, which shows the ratio is Unknown: a plain False would have become
  // true under `not`. Only the height is zero here, so the rule that a 0 by 0 page matches does
  // not apply.
  EXPECT_TRUE(
      media_query_list_matches(queries("not (aspect-ratio > 0)"), wide, Pt(), true, {}) ==
      false);
}

TEST(MediaQueryList, Counters) {
  CounterLog counters;
  // ASSERT stops the test here if there is no log, since every later expectation reads counts from
  // it.
  ASSERT_TRUE(counters.log());

  EXPECT_TRUE(media_query_list_matches(queries("screen, print"), kA4Width, kA4Height, true,
                                       counters.log()));
  // Under the print preference, screen adds the unmatched count and print the matched one. Taking
  // the counts also resets them, so each block below sees only its own queries.
  EXPECT_EQ(counters.take_counts(), R"({"css.media.matched":1,"css.media.unmatched":1})");

  EXPECT_FALSE(media_query_list_matches(queries("(width > 10em), tv, (hover)"), kA4Width,
                                        kA4Height, true, counters.log()));
  // The em comparison is counted as unsupported rather than unmatched; tv and (hover) make up the
  // two unmatched.
  EXPECT_EQ(counters.take_counts(), R"({"css.media.unmatched":2,"css.media.unsupported":1})");

  // The first match ends the search.
  EXPECT_TRUE(media_query_list_matches(queries("print, tv"), kA4Width, kA4Height, true,
                                       counters.log()));
  EXPECT_EQ(counters.take_counts(), R"({"css.media.matched":1})");

  // A page of 0 by 0 and an empty list match, uncounted.
  EXPECT_TRUE(media_query_list_matches(queries("tv, (hover)"), Pt(), Pt(), true, counters.log()));
  EXPECT_TRUE(media_query_list_matches(queries(""), kA4Width, kA4Height, true, counters.log()));
  // Covers both calls above. Without the empty-page rule, "tv, (hover)" would fail and leave two
  // unmatched counts.
  EXPECT_EQ(counters.take_counts(), "{}");
}

// Calls the feature evaluator directly, so False and Unknown can be told apart. An ordering
// operator gives False on an identifier but Unknown on a boolean.
TEST(MediaFeature, OperatorsAndValueKinds) {
  const css::FeatureName scan{css::FeatureNameKind::Standard, "scan"};
  css::FeatureValue progressive;
  progressive.kind = css::FeatureValueKind::Ident;
  progressive.text = "progressive";
  EXPECT_EQ(media_feature_matches(scan, css::RangeOperator::Equal, progressive, kA4Width,
                                  kA4Height),
            QueryResult::True);
  // Identifiers allow only "=".
  EXPECT_EQ(media_feature_matches(scan, css::RangeOperator::Greater, progressive, kA4Width,
                                  kA4Height),
            QueryResult::False);

  const css::FeatureName grid{css::FeatureNameKind::Standard, "grid"};
  css::FeatureValue no;
  no.kind = css::FeatureValueKind::Boolean;
  no.boolean = false;
  EXPECT_EQ(media_feature_matches(grid, css::RangeOperator::Equal, no, kA4Width, kA4Height),
            QueryResult::True);
  // A boolean value is accepted for "=" only.
  EXPECT_EQ(media_feature_matches(grid, css::RangeOperator::Less, no, kA4Width, kA4Height),
            QueryResult::Unknown);
  // A value of the wrong kind.
  EXPECT_EQ(media_feature_matches(scan, css::RangeOperator::Equal, no, kA4Width, kA4Height),
            QueryResult::Unknown);
  // An env() value is not resolved, so even a well-known feature such as width compares as
  // Unknown.
  css::FeatureValue env;
  env.kind = css::FeatureValueKind::Env;
  env.text = "safe-area-inset-top";
  const css::FeatureName width{css::FeatureNameKind::Standard, "width"};
  EXPECT_EQ(media_feature_matches(width, css::RangeOperator::Equal, env, kA4Width, kA4Height),
            QueryResult::Unknown);
}

// Wraps one true feature in layers of `not`. The trees are built in code, so no parser limit
// affects the result.
TEST(MediaCondition, NestingBeyondTheCapIsUnknown) {
  css::QueryCondition condition;
  condition.kind = css::ConditionKind::Feature;
  condition.feature.form = css::FeatureForm::Boolean;
  condition.feature.name = {css::FeatureNameKind::Standard, "color"};
  // Copied, because the loop moves from its tree and `condition` is needed again for the deep one.
  css::QueryCondition shallow = condition;
  for (int i = 0; i < 10; ++i) {
    css::QueryCondition parent;
    parent.kind = css::ConditionKind::Not;
    // The tree so far becomes the only child of a new `not`, which then takes its place, so each
    // pass adds one level on the outside.
    parent.children.push_back(std::move(shallow));
    shallow = std::move(parent);
  }
  // Ten negations cancel out, leaving the True of (color). An odd count would give False.
  EXPECT_EQ(media_condition_matches(shallow, kA4Width, kA4Height), QueryResult::True);

  css::QueryCondition deep = condition;
  for (int i = 0; i < css::kMaxNestingDepth + 10; ++i) {
    css::QueryCondition parent;
    parent.kind = css::ConditionKind::Not;
    parent.children.push_back(std::move(deep));
    deep = std::move(parent);
  }
  // Unknown passes unchanged through the outer `not` layers, so the result does not depend on
  // whether the depth is odd or even. A False at the cap would be flipped by each layer instead.
  EXPECT_EQ(media_condition_matches(deep, kA4Width, kA4Height), QueryResult::Unknown);
}

// A mention of print is enough: "not print" counts, and so does print nested inside screen, though
// the two would not match together. The search descends only through @media, so an @supports,
// @layer or style rule hides what it contains, even when it sits inside an @media itself.
TEST(StylesheetHasPrintMedia, OnlyMediaRulesAreSearched) {
  const FeatureCase cases[] = {
      {"@media print { a { color: red } }", true},
      {"@media not print { }", true},
      {"@media screen, print { }", true},
      {"@media screen { @media print { } }", true},
      {"@media screen { a { color: red } }", false},
      {"@supports (display: grid) { @media print { } }", false},
      {"@layer base { @media print { } }", false},
      {"a { @media print { color: red } }", false},
      {"@media (color) { @supports (display: grid) { @media print { } } }", false},
      {"a { color: red }", false},
      {"", false},
  };
  for (const FeatureCase& c : cases) {
    EXPECT_EQ(stylesheet_has_print_media(css::parse_stylesheet(c.prelude).rules), c.matches)
        << c.prelude;
  }
}

}  // namespace
}  // namespace qv::style
