// The walk over declaration lists, the dispatch table, the colour rule of
// the border sides, and the side setters and revert-layer markers of the
// declared record.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "apply_fixture.h"
#include "css/values/property.h"
#include "style/declare/detail/typed.h"

namespace qv::style {
namespace {

namespace cv = css::values;
using test::declare;
using test::declare_into;
using test::declare_pair;
using CK = StyleColor::Kind;

// Expected lengths are in points because the CSS texts compared with them use pt, so "2pt" is
// pt(2) with no unit conversion in between.
Length pt(float v) { return Length::points(Pt::from_f32(v)); }

TEST(DeclarePair, NormalAndImportantLandApart) {
  const DeclaredStylePair empty = declare_pair("");
  EXPECT_TRUE(is_empty(empty.normal));
  EXPECT_TRUE(is_empty(empty.important));

  // An important declaration leaves no trace in the normal record, not even a marker, or is_empty
  // would be false.
  const DeclaredStylePair only = declare_pair("color: red !important");
  EXPECT_TRUE(is_empty(only.normal));
  EXPECT_EQ(only.important.color, StyleColor::rgb(Color{1, 0, 0}));

  // The important width comes first and the normal one second, yet neither replaces the other
  // because each goes to its own record. Within one record the later declaration wins, so blue
  // replaces red, and the important record has no colour at all.
  const DeclaredStylePair both = declare_pair("width: 1pt !important; width: 2pt; color: red; color: blue");
  EXPECT_EQ(both.normal.width, pt(2));
  EXPECT_EQ(both.important.width, pt(1));
  EXPECT_EQ(both.normal.color, StyleColor::rgb(Color{0, 0, 1}));
  EXPECT_EQ(both.important.color.kind, CK::NotSet);
}

TEST(DeclarePair, AppliesOverAnExistingRecordInPlace) {
  DeclaredStyle d = declare("width: 4pt; height: 5pt");
  // The second width uses a container unit and does not displace the 6pt stored just before it.
  // The height is not named in the new list and keeps its 5pt, which shows that the record is
  // updated and not rebuilt.
  declare_into(d, "width: 6pt; width: 12cqw");
  EXPECT_EQ(d.width, pt(6));
  EXPECT_EQ(d.height, pt(5));
}

TEST(DeclareWalk, IgnoredDeclarationsChangeNothing) {
  // Mixes `all` with CSS-wide keywords and a few properties from kIgnored, here taken through the
  // full path from text to record pair. Both records are checked, so a value that strayed into the
  // important one would show.
  for (const char* css : {"all: initial", "all: revert-layer", "cursor: pointer", "transition: all 1s",
                          "fill: red", "aspect-ratio: 16 / 9", "border-top-left-radius: 5px",
                          "grid-template-areas: \"a b\"", "font-stretch: condensed", "justify-self: center"}) {
    SCOPED_TRACE(css);
    const DeclaredStylePair p = declare_pair(css);
    EXPECT_TRUE(is_empty(p.normal));
    EXPECT_TRUE(is_empty(p.important));
  }
}

// The properties whose typed values are ignored, exactly.
constexpr std::string_view kIgnored[] = {
    "background-position-x", "background-position-y", "background-attachment", "aspect-ratio",
    "border-top-left-radius", "border-top-right-radius", "border-bottom-left-radius", "border-bottom-right-radius",
    "border-start-start-radius", "border-start-end-radius", "border-end-start-radius", "border-end-end-radius",
    "border-image-source", "border-image-outset", "border-image-repeat", "border-image-width",
    "border-image-slice", "border-image", "border-block-color", "border-block-style", "border-block-width",
    "border-inline-color", "border-inline-style", "border-inline-width", "border-block", "border-inline",
    "justify-self", "justify-items", "box-orient", "box-direction", "box-ordinal-group", "box-align", "box-flex",
    "box-flex-group", "box-pack", "box-lines", "flex-pack", "flex-align", "flex-item-align", "flex-line-pack",
    "flex-positive", "flex-negative", "flex-preferred-size", "grid-auto-columns", "grid-auto-rows",
    "grid-auto-flow", "grid-template-areas", "grid-template", "grid", "grid-row-end", "grid-column-end",
    "scroll-margin-top", "scroll-margin-bottom", "scroll-margin-left", "scroll-margin-right",
    "scroll-margin-block-start", "scroll-margin-block-end", "scroll-margin-inline-start",
    "scroll-margin-inline-end", "scroll-margin-block", "scroll-margin-inline", "scroll-margin",
    "scroll-padding-top", "scroll-padding-bottom", "scroll-padding-left", "scroll-padding-right",
    "scroll-padding-block-start", "scroll-padding-block-end", "scroll-padding-inline-start",
    "scroll-padding-inline-end", "scroll-padding-block", "scroll-padding-inline", "scroll-padding",
    "font-stretch", "font-variant-caps", "font-palette", "transition-property", "transition-duration",
    "transition-delay", "transition-timing-function", "transition", "animation-name", "animation-duration",
    "animation-timing-function", "animation-iteration-count", "animation-direction", "animation-play-state",
    "animation-delay", "animation-fill-mode", "animation-composition", "animation-timeline",
    "animation-range-start", "animation-range-end", "animation-range", "animation", "transform-style",
    "transform-box", "backface-visibility", "perspective", "perspective-origin", "text-decoration-skip-ink",
    "text-emphasis-style", "text-emphasis-color", "text-emphasis", "text-emphasis-position", "text-size-adjust",
    "unicode-bidi", "box-decoration-break", "resize", "cursor", "caret-color", "caret-shape", "caret",
    "user-select", "accent-color", "appearance", "marker-side", "composes", "fill", "fill-rule", "fill-opacity",
    "stroke", "stroke-opacity", "stroke-width", "stroke-linecap", "stroke-linejoin", "stroke-miterlimit",
    "stroke-dasharray", "stroke-dashoffset", "marker-start", "marker-mid", "marker-end", "marker",
    "color-interpolation", "color-interpolation-filters", "color-rendering", "shape-rendering",
    "text-rendering", "image-rendering", "clip-rule", "mask-mode", "mask-repeat", "mask-position-x",
    "mask-position-y", "mask-position", "mask-clip", "mask-origin", "mask-size", "mask-composite", "mask-type",
    "mask-border-mode", "mask-border-slice", "mask-border-width", "mask-border-outset", "mask-border-repeat",
    "-webkit-mask-composite", "mask-source-type", "mask-box-image", "mask-box-image-source",
    "mask-box-image-slice", "mask-box-image-width", "mask-box-image-outset", "mask-box-image-repeat",
    "view-transition-name", "view-transition-class", "view-transition-group", "color-scheme",
    "print-color-adjust",
};

// One value per applied property that its applier stores something for.
struct Sample {
  // Must be a name that property_from_name knows; the tests look it up and stop if it is missing.
  std::string_view property;
  std::string_view value;
};
// A property that gains an applier has to move here from kIgnored, with a value that makes the
// applier store something. A value that parses but leaves the record empty fails
// EveryAppliedPropertyStoresItsTypedValue.
constexpr Sample kApplied[] = {
    // Backgrounds, colour, opacity, display and visibility.
    {"background-color", "red"}, {"background-image", "url(a.png)"}, {"background-position", "left top"},
    {"background-size", "cover"}, {"background-repeat", "no-repeat"}, {"background-clip", "content-box"},
    {"background-origin", "border-box"}, {"background", "url(a.png)"}, {"box-shadow", "1px 1px red"},
    {"opacity", "0.5"}, {"color", "red"}, {"display", "block"}, {"visibility", "hidden"},
    // Sizes, positioning, borders and outline.
    {"width", "1px"}, {"height", "1px"}, {"min-width", "1px"}, {"min-height", "1px"}, {"max-width", "1px"},
    {"max-height", "1px"}, {"block-size", "1px"}, {"inline-size", "1px"}, {"min-block-size", "1px"},
    {"min-inline-size", "1px"}, {"max-block-size", "1px"}, {"max-inline-size", "1px"},
    {"box-sizing", "border-box"}, {"overflow", "hidden"}, {"overflow-x", "hidden"}, {"overflow-y", "hidden"},
    {"text-overflow", "ellipsis"}, {"position", "absolute"}, {"top", "1px"}, {"bottom", "1px"}, {"left", "1px"},
    {"right", "1px"}, {"inset-block-start", "1px"}, {"inset-block-end", "1px"}, {"inset-inline-start", "1px"},
    {"inset-inline-end", "1px"}, {"inset-block", "1px"}, {"inset-inline", "1px"}, {"inset", "1px"},
    {"border-spacing", "1px"}, {"border-top-color", "red"}, {"border-bottom-color", "red"},
    {"border-left-color", "red"}, {"border-right-color", "red"}, {"border-block-start-color", "red"},
    {"border-block-end-color", "red"}, {"border-inline-start-color", "red"}, {"border-inline-end-color", "red"},
    {"border-top-style", "solid"}, {"border-bottom-style", "solid"}, {"border-left-style", "solid"},
    {"border-right-style", "solid"}, {"border-block-start-style", "solid"}, {"border-block-end-style", "solid"},
    {"border-inline-start-style", "solid"}, {"border-inline-end-style", "solid"}, {"border-top-width", "1px"},
    {"border-bottom-width", "1px"}, {"border-left-width", "1px"}, {"border-right-width", "1px"},
    {"border-block-start-width", "1px"}, {"border-block-end-width", "1px"}, {"border-inline-start-width", "1px"},
    {"border-inline-end-width", "1px"}, {"border-radius", "1px"}, {"border-color", "red"},
    {"border-style", "solid"}, {"border-width", "1px"}, {"border", "1px solid red"},
    {"border-top", "1px solid red"}, {"border-bottom", "1px solid red"}, {"border-left", "1px solid red"},
    {"border-right", "1px solid red"}, {"border-block-start", "1px solid red"},
    {"border-block-end", "1px solid red"}, {"border-inline-start", "1px solid red"},
    {"border-inline-end", "1px solid red"}, {"outline", "1px solid red"}, {"outline-color", "red"},
    {"outline-style", "solid"}, {"outline-width", "1px"},
    // Flex, grid, margins, paddings and fonts.
    {"flex-direction", "column"}, {"flex-wrap", "wrap"}, {"flex-flow", "column wrap"}, {"flex-grow", "1"},
    {"flex-shrink", "1"}, {"flex-basis", "1px"}, {"flex", "1"}, {"order", "1"}, {"align-content", "center"},
    {"justify-content", "center"}, {"place-content", "center"}, {"align-self", "center"},
    {"place-self", "center"}, {"align-items", "center"}, {"place-items", "center"}, {"row-gap", "1px"},
    {"column-gap", "1px"}, {"gap", "1px"}, {"flex-order", "1"}, {"grid-template-columns", "1fr 1fr"},
    {"grid-template-rows", "1fr"}, {"grid-row-start", "2"}, {"grid-column-start", "2"}, {"grid-row", "2"},
    {"grid-column", "2"}, {"grid-area", "2"}, {"margin-top", "1px"}, {"margin-bottom", "1px"},
    {"margin-left", "1px"}, {"margin-right", "1px"}, {"margin-block-start", "1px"}, {"margin-block-end", "1px"},
    {"margin-inline-start", "1px"}, {"margin-inline-end", "1px"}, {"margin-block", "1px"},
    {"margin-inline", "1px"}, {"margin", "1px"}, {"padding-top", "1px"}, {"padding-bottom", "1px"},
    {"padding-left", "1px"}, {"padding-right", "1px"}, {"padding-block-start", "1px"},
    {"padding-block-end", "1px"}, {"padding-inline-start", "1px"}, {"padding-inline-end", "1px"},
    {"padding-block", "1px"}, {"padding-inline", "1px"}, {"padding", "1px"}, {"font-weight", "bold"},
    {"font-size", "12px"}, {"font-family", "serif"}, {"font-style", "italic"}, {"line-height", "2"},
    {"font", "12px serif"}, {"vertical-align", "middle"},
    // Transforms and text properties.
    {"transform", "rotate(10deg)"}, {"transform-origin", "left top"}, {"translate", "10px"},
    {"rotate", "10deg"}, {"scale", "2"}, {"text-transform", "uppercase"}, {"white-space", "pre"},
    {"tab-size", "4"}, {"word-break", "break-all"}, {"line-break", "strict"}, {"hyphens", "auto"},
    {"overflow-wrap", "anywhere"}, {"word-wrap", "break-word"}, {"text-align", "center"},
    {"text-align-last", "right"}, {"text-justify", "inter-word"}, {"word-spacing", "2px"},
    {"letter-spacing", "1px"}, {"text-indent", "1em"}, {"text-decoration-line", "underline"},
    {"text-decoration-style", "wavy"}, {"text-decoration-color", "red"}, {"text-decoration-thickness", "2px"},
    {"text-decoration", "underline"}, {"text-shadow", "1px 1px red"}, {"direction", "rtl"},
    // Lists, clipping, masks, filters, stacking and containers.
    {"list-style-type", "square"}, {"list-style-image", "url(a.png)"}, {"list-style-position", "inside"},
    {"list-style", "square inside"}, {"clip-path", "circle(50%)"}, {"mask-image", "url(m.png)"},
    {"mask", "url(m.png)"}, {"mask-border-source", "url(m.png)"}, {"mask-border", "url(m.png) 30"},
    {"filter", "blur(2px)"}, {"backdrop-filter", "blur(2px)"}, {"z-index", "3"},
    {"container-type", "inline-size"}, {"container-name", "sidebar"}, {"container", "sidebar / inline-size"},
};

// The two lists and the dispatch table must describe the same split of the properties. Sizes and
// duplicates are checked first, then each property is looked up in both lists and compared with
// its table entry.
TEST(DeclareWalk, EveryPropertyIsAppliedOrIgnoredAsListed) {
  const auto& table = declare_detail::typed_applier_table();
  // The counts come from the property header, so adding a property there without listing it here
  // stops the test at this point.
  ASSERT_EQ(std::size(kIgnored), cv::kPropertyCount - cv::kAppliedPropertyCount);
  ASSERT_EQ(std::size(kApplied), cv::kAppliedPropertyCount);
  const std::set<std::string_view> ignored(std::begin(kIgnored), std::end(kIgnored));
  std::set<std::string_view> applied;
  for (const Sample& s : kApplied) applied.insert(s.property);
  // A set drops repeated names, so equal sizes mean that no name is listed twice. Without this, a
  // duplicate could hide a missing property behind a matching count.
  ASSERT_EQ(ignored.size(), std::size(kIgnored));
  ASSERT_EQ(applied.size(), std::size(kApplied));

  for (std::size_t i = 0; i < cv::kPropertyCount; ++i) {
    const cv::PropertyId id = cv::property_at(i);
    const std::string_view name = cv::property_name(id);
    SCOPED_TRACE(std::string(name));
    // The table is indexed in the order of property_at, and a null entry marks an ignored
    // property.
    const bool has_applier = table[i] != nullptr;
    // A property in neither list cannot pass this check and the next together: the first would
    // demand no applier and the second would demand one. The same holds for a property in both
    // lists. A misspelt name is caught this way too, since the real property is then in neither.
    EXPECT_EQ(has_applier, applied.count(name) == 1);
    EXPECT_EQ(has_applier, ignored.count(name) == 0);
    EXPECT_EQ(has_applier, cv::property_is_applied(id));
  }
}

TEST(DeclareWalk, EveryAppliedPropertyStoresItsTypedValue) {
  for (const Sample& s : kApplied) {
    SCOPED_TRACE(std::string(s.property) + ": " + std::string(s.value));
    // Skips the declaration list parser: the value is parsed for its property directly and wrapped
    // as one typed declaration. A failure therefore points at the value parser or the applier of
    // that property.
    const auto id = cv::property_from_name(s.property);
    ASSERT_TRUE(id.has_value());
    auto value = cv::parse_property_value(*id, s.value);
    ASSERT_TRUE(value.has_value());
    const std::vector<cv::TypedDeclarationForm> list{cv::TypedDeclaration{*id, std::move(*value)}};
    DeclaredStyle d = DeclaredStyle::empty();
    apply_declarations(list, d);
    // Shows that something was stored, not that it went to the right slot or has the right value.
    EXPECT_FALSE(is_empty(d));
  }
}

TEST(DeclareWalk, EveryIgnoredPropertyLeavesTheRecordEmpty) {
  for (const std::string_view name : kIgnored) {
    SCOPED_TRACE(std::string(name));
    const auto id = cv::property_from_name(name);
    ASSERT_TRUE(id.has_value());
    // One text serves for all ignored properties. What it turns into does not matter, as long as
    // parsing yields a value for the walk to pass over.
    auto value = cv::parse_property_value(*id, "1px red");
    ASSERT_TRUE(value.has_value());
    // The `all` declaration is added so that the walk also meets this second form of entry, which
    // must store nothing either.
    const std::vector<cv::TypedDeclarationForm> list{cv::TypedDeclaration{*id, std::move(*value)},
                                                     cv::AllDeclaration{cv::CssWideKeyword::Unset}};
    DeclaredStyle d = DeclaredStyle::empty();
    apply_declarations(list, d);
    EXPECT_TRUE(is_empty(d));
  }
}

// Custom property names are case-sensitive keys: --Brand and --brand are
// two properties.
TEST(DeclareWalk, CustomPropertiesKeepTheNameAsWritten) {
  const DeclaredStyle d = declare("--Brand: red; --brand: blue");
  // If names were folded to one case, the second declaration would overwrite the first and the
  // size would be 1.
  EXPECT_EQ(d.custom_raw.size(), 2u);
  EXPECT_TRUE(d.custom_raw.count("--Brand"));
  EXPECT_TRUE(d.custom_raw.count("--brand"));
}

TEST(DeclareWalk, UnparsedValuesReachTheTokenListHandling) {
  // Neither value can be typed as a plain colour or length. `inherit` ends up as a kind on the
  // colour itself, while var() leaves the width unset and keeps its text in width_raw.
  const DeclaredStyle d = declare("color: inherit; width: var(--w)");
  EXPECT_EQ(d.color.kind, CK::Inherit);
  EXPECT_FALSE(d.width.is_set());
  EXPECT_TRUE(d.width_raw.has_value());
}

TEST(BorderColorSide, ColourRuleBySide) {
  DeclaredStyle d = DeclaredStyle::empty();
  // The flag is raised by hand so that the check below can show that storing a colour lowers it
  // again.
  d.revert_flags[revert_flag::kBorderInlineEndColor] = 1;
  // Channels go from 0..255 to 0..1, so 255 becomes 1, while alpha is already a fraction. With
  // alpha 0 the blue channel is still kept; the colour is not collapsed to one transparent value.
  apply_border_color_side(d, BoxSide::InlineEnd, cv::CssColor::rgba(0, 0, 255, 0));
  EXPECT_EQ(d.border_inline_end_color, StyleColor::rgb(Color{0, 0, 1, 0}));
  EXPECT_EQ(d.revert_flags[revert_flag::kBorderInlineEndColor], 0);

  // BoxSide::All writes the whole-border slot and the single sides as well, so a later change to
  // one side finds the others already filled.
  apply_border_color_side(d, BoxSide::All, cv::CssColor::rgba(255, 0, 0));
  EXPECT_EQ(d.border_color, StyleColor::rgb(Color{1, 0, 0}));
  EXPECT_EQ(d.border_left_color, StyleColor::rgb(Color{1, 0, 0}));

  // Setting one side means that one colour no longer describes the border, so the whole-border
  // slot becomes not set. The top still has the red that All gave it.
  apply_border_color_side(d, BoxSide::Bottom, cv::CssColor::current_color());
  EXPECT_EQ(d.border_bottom_color.kind, CK::CurrentColor);
  EXPECT_EQ(d.border_color.kind, CK::NotSet);  // handed to the other sides first
  EXPECT_EQ(d.border_top_color, StyleColor::rgb(Color{1, 0, 0}));

  // A colour without a fixed value leaves the side as it was; so does a
  // side code outside 0..8.
  cv::CssColor system;
  system.kind = cv::ColorKind::System;
  system.keyword = "canvastext";
  // Comparing with a full copy covers the raw texts and revert flags too, not just the colour of
  // the side addressed.
  const DeclaredStyle before = d;
  apply_border_color_side(d, BoxSide::Top, system);
  apply_border_color_side(d, static_cast<BoxSide>(9), cv::CssColor::rgba(0, 0, 0));
  EXPECT_EQ(d, before);

  // Channels outside 0..1 are clamped when stored: 2.0 becomes 1, -1.0 becomes 0 and 0.5 stays.
  cv::CssColor lab = cv::CssColor::in_space(cv::ColorSpace::Srgb, 2.0f, -1.0f, 0.5f);
  apply_border_color_side(d, BoxSide::BlockStart, lab);
  EXPECT_EQ(d.border_block_start_color, StyleColor::rgb(Color{1, 0, 0.5f}));
}

// A colour that waits for custom properties keeps the author's text,
// trimmed: custom property names are case-sensitive.
TEST(ColourRule, WaitingTextsAreKeptAsWritten) {
  using declare_detail::ColorTarget;
  cv::CssColor mix;
  mix.kind = cv::ColorKind::Unresolved;
  // The outer spaces are to be trimmed, while the capitals must survive. Lower-casing the text
  // would turn var(--Brand) into a reference to another property.
  mix.keyword = " Color-Mix(in srgb, var(--Brand), White) ";
  const std::string kept = "Color-Mix(in srgb, var(--Brand), White)";
  // All three fields start with a fixed red, so the checks below can tell a colour that was reset
  // from one that was never stored.
  DeclaredStyle d = declare("color: red; background-color: red; border-top-color: red");
  d.revert_flags[revert_flag::kColor] = 1;
  // The same colour goes once through the side function and twice through the general rule, and
  // all three must treat it alike: store the text, reset the colour and, as checked for `color`,
  // lower the revert flag.
  apply_border_color_side(d, BoxSide::Top, mix);
  declare_detail::apply_color_rule(d, ColorTarget::Background, BoxSide::All, mix);
  declare_detail::apply_color_rule(d, ColorTarget::Color, BoxSide::All, mix);
  EXPECT_EQ(d.border_top_color_raw, kept);
  EXPECT_EQ(d.background_raw, kept);
  EXPECT_EQ(d.color_raw, kept);
  EXPECT_EQ(d.border_top_color.kind, CK::NotSet);
  EXPECT_EQ(d.background.kind, CK::NotSet);
  EXPECT_EQ(d.color.kind, CK::NotSet);
  EXPECT_EQ(d.revert_flags[revert_flag::kColor], 0);

  // A relative colour of currentcolor has no fixed value and waits for
  // nothing: the field keeps what it had.
  const DeclaredStyle rel = declare("color: blue; color: rgb(from currentcolor r g b)");
  // The earlier blue stays, and no text is stored that would be resolved later in its place.
  EXPECT_EQ(rel.color, StyleColor::rgb(Color{0, 0, 1}));
  EXPECT_FALSE(rel.color_raw.has_value());
}

TEST(ContainsConicGradient, AnyCaseAndTheRepeatingForm) {
  // The opening parenthesis is part of what is looked for: the bare name is not found, while the
  // name with an unclosed parenthesis is. The repeating form is found in the middle of a longer
  // list, so the match is not tied to the start.
  struct Case {
    const char* text;
    bool found;
  } cases[] = {{"conic-gradient(red, blue)", true},
               {"url(a.png), Repeating-Conic-Gradient(red 10%, blue 20%)", true},
               {"CONIC-GRADIENT(", true},
               {"conic-gradient", false},
               {"linear-gradient(red, blue)", false},
               {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(contains_conic_gradient(c.text), c.found);
  }
}

// --- Side setters --------------------------------------------------------

TEST(BorderSideSetters, ColourSidesAndTheWholeBorderSlot) {
  DeclaredStyle d = DeclaredStyle::empty();
  // A pending text for all sides is copied to the whole-border slot and to the sides, while the
  // colour itself stays not set. A slot holds either a colour or a waiting text.
  set_border_color_side_pending(d, BoxSide::All, "var(--c)");
  EXPECT_EQ(d.border_color_raw, "var(--c)");
  EXPECT_EQ(d.border_top_color_raw, "var(--c)");
  EXPECT_EQ(d.border_left_color_raw, "var(--c)");
  EXPECT_EQ(d.border_color.kind, CK::NotSet);

  // A fixed colour on the right drops the text of that side and the whole-border text, which no
  // longer holds for all four. The bottom keeps its own copy of var(--c).
  set_border_color_side(d, BoxSide::Right, StyleColor::rgb(Color{0, 1, 0}));
  EXPECT_FALSE(d.border_right_color_raw.has_value());
  EXPECT_FALSE(d.border_color_raw.has_value());
  EXPECT_EQ(d.border_bottom_color_raw, "var(--c)");

  // border-color red, then a revert-layer-like reset of the left side.
  DeclaredStyle e = DeclaredStyle::empty();
  set_border_color_side(e, BoxSide::All, StyleColor::rgb(Color{1, 0, 0}));
  // Clearing the left side takes the whole-border red away as well, or the left would still appear
  // to have a colour through it. The top and bottom keep the red they were given by All.
  clear_border_color_side(e, BoxSide::Left);
  e.revert_flags[revert_flag::kBorderLeftColor] = 1;
  EXPECT_EQ(e.border_top_color, StyleColor::rgb(Color{1, 0, 0}));
  EXPECT_EQ(e.border_bottom_color, StyleColor::rgb(Color{1, 0, 0}));
  EXPECT_EQ(e.border_left_color.kind, CK::NotSet);
  EXPECT_EQ(e.border_color.kind, CK::NotSet);
  // Even a keyword counts as a stored value, so `inherit` lowers the flag raised by hand above.
  set_border_color_side(e, BoxSide::Left, StyleColor::of(CK::Inherit));
  EXPECT_EQ(e.revert_flags[revert_flag::kBorderLeftColor], 0);
}

TEST(BorderSideSetters, WidthsAndStyles) {
  DeclaredStyle d = DeclaredStyle::empty();
  // The loop relies on the four width flags being consecutive, with top first and left last.
  for (std::size_t f = revert_flag::kBorderTopWidth; f <= revert_flag::kBorderLeftWidth; ++f) d.revert_flags[f] = 1;
  // The same text and number go to each of the four sides, and storing them lowers all four flags,
  // just as a fixed length would.
  set_border_width_side_pending(d, BoxSide::All, RawSideText{"--w", 0.5f});
  for (const auto& raw : d.border_width.raw) EXPECT_EQ(raw, (RawSideText{"--w", 0.5f}));
  for (std::size_t f = revert_flag::kBorderTopWidth; f <= revert_flag::kBorderLeftWidth; ++f) {
    EXPECT_EQ(d.revert_flags[f], 0);
  }
  // Index 0 is the top. Its text gives way to the length, while the right side at index 1 keeps
  // its waiting text.
  set_border_width_side(d, BoxSide::Top, pt(2));
  EXPECT_EQ(d.border_width.lengths[0], pt(2));
  EXPECT_FALSE(d.border_width.raw[0].has_value());
  EXPECT_TRUE(d.border_width.raw[1].has_value());

  // Raised again to show the difference from the setters: clearing the widths empties lengths and
  // texts but does not touch the flags, so a caller that wants them changed does so itself.
  d.revert_flags[revert_flag::kBorderTopWidth] = 1;
  clear_border_widths(d);
  for (const Length& l : d.border_width.lengths) EXPECT_FALSE(l.is_set());
  for (const auto& raw : d.border_width.raw) EXPECT_FALSE(raw.has_value());
  EXPECT_EQ(d.revert_flags[revert_flag::kBorderTopWidth], 1);  // flags untouched

  // A logical side has a field of its own. Index 2, the physical bottom, stays unset, so the
  // setter does not map block-end to a physical side.
  set_border_width_side(d, BoxSide::BlockEnd, pt(1));
  EXPECT_EQ(d.border_block_end_width, pt(1));
  EXPECT_FALSE(d.border_width.lengths[2].is_set());

  d.revert_flags[revert_flag::kBorderInlineStartStyle] = 1;
  // The logical style is set before the call for all sides. It still reads 3 afterwards, so All
  // covers the four physical styles and leaves the logical ones alone.
  set_border_style_side(d, BoxSide::InlineStart, 3);
  set_border_style_side(d, BoxSide::All, 0);
  EXPECT_EQ(d.border_inline_start_style, 3);
  EXPECT_EQ(d.revert_flags[revert_flag::kBorderInlineStartStyle], 0);
  for (const std::uint8_t s : d.border_style) EXPECT_EQ(s, 0);
  // A side code outside the known range is ignored. The 5 differs from the stored 0, so a write to
  // any of the four entries would show.
  set_border_style_side(d, static_cast<BoxSide>(12), 5);
  for (const std::uint8_t s : d.border_style) EXPECT_EQ(s, 0);
}

TEST(BorderSideSetters, OutlineOffset) {
  // The offset is in one of three states: a length, a waiting text or a revert-layer marker. The
  // steps go from marker to text to length and back to marker, and each must remove what the state
  // before it left behind.
  DeclaredStyle d = DeclaredStyle::empty();
  set_revert_layer_outline_offset(d);
  EXPECT_EQ(d.revert_flags[revert_flag::kOutlineOffset], 1);
  set_outline_offset_pending(d, "var(--o)");
  EXPECT_EQ(d.outline_offset_raw, "var(--o)");
  EXPECT_FALSE(d.outline_offset.is_set());
  EXPECT_EQ(d.revert_flags[revert_flag::kOutlineOffset], 0);
  set_outline_offset(d, pt(3));
  EXPECT_EQ(d.outline_offset, pt(3));
  EXPECT_FALSE(d.outline_offset_raw.has_value());
  set_revert_layer_outline_offset(d);
  EXPECT_FALSE(d.outline_offset.is_set());
  EXPECT_EQ(d.revert_flags[revert_flag::kOutlineOffset], 1);
}

// --- Revert-layer markers ------------------------------------------------

// Each marker against a record filled from CSS: the named slots end not
// set with their texts dropped and exactly their flags set.
TEST(RevertLayerMarkers, ResetExactlyTheirSlots) {
  struct Case {
    const char* name;
    // A plain function pointer, so each marker can be listed by name and run by the same loop.
    void (*mark)(DeclaredStyle&);
    // The complete set of flags the marker may raise; the loop below expects 0 for the rest.
    std::vector<std::size_t> flags;
    // True when the slots are not set and their texts are gone. The lambdas capture nothing, so
    // they convert to this pointer type.
    bool (*cleared)(const DeclaredStyle&);
  };
  const Case cases[] = {
      {"text-decoration", set_revert_layer_text_decoration,
       {revert_flag::kTextDecorationLine, revert_flag::kTextDecorationColor, revert_flag::kTextDecorationThickness,
        revert_flag::kTextDecorationStyle},
       [](const DeclaredStyle& d) {
         // For slots stored as codes, the cleared state is a code of its own, here 7. It differs
         // from field to field, as the other entries show, so a marker cannot simply write 0.
         return !d.text_decoration.is_set() && !d.text_decoration_color.is_set() &&
                !d.text_decoration_thickness.is_set() && d.text_decoration_style == 7 &&
                !d.text_decoration_color_raw && !d.text_decoration_thickness_raw;
       }},
      {"white-space", set_revert_layer_white_space, {revert_flag::kWhiteSpace, revert_flag::kTextWrapMode},
       [](const DeclaredStyle& d) {
         // Two slots are cleared by one marker, because white-space also covers the wrap mode;
         // both codes, both texts and both flags have to change together.
         return d.white_space.code == 9 && d.text_wrap_mode.code == 4 && !d.white_space_raw && !d.text_wrap_mode_raw;
       }},
      {"text-justify", set_revert_layer_text_justify, {revert_flag::kTextJustify},
       [](const DeclaredStyle& d) { return d.text_justify.code == 6 && !d.text_justify_raw; }},
      {"vertical-align", set_revert_layer_vertical_align, {revert_flag::kVerticalAlign},
       [](const DeclaredStyle& d) { return d.vertical_align.code == 8 && !d.vertical_align_raw; }},
      {"line-break", set_revert_layer_line_break, {revert_flag::kLineBreak},
       [](const DeclaredStyle& d) { return d.line_break.code == 7 && !d.line_break_raw; }},
      {"hyphens", set_revert_layer_hyphens, {revert_flag::kHyphens},
       [](const DeclaredStyle& d) { return d.hyphens.code == 5 && !d.hyphens_raw; }},
      {"list-style-type", set_revert_layer_list_style_type, {revert_flag::kListStyleType},
       [](const DeclaredStyle& d) { return !d.list_style_type.is_set() && !d.list_style_symbols; }},
      {"filter", set_revert_layer_filter, {revert_flag::kFilter},
       [](const DeclaredStyle& d) { return !d.paint_filter && !d.paint_filter_raw; }},
      {"backdrop-filter", set_revert_layer_backdrop_filter, {revert_flag::kBackdropFilter},
       [](const DeclaredStyle& d) { return !d.backdrop_filter && !d.backdrop_filter_raw; }},
      {"box-shadow", set_revert_layer_box_shadow, {revert_flag::kBoxShadow},
       [](const DeclaredStyle& d) { return !d.box_shadow && !d.box_shadow_first; }},
      {"text-shadow", set_revert_layer_text_shadow, {revert_flag::kTextShadow},
       [](const DeclaredStyle& d) { return !d.text_shadow.is_set() && !d.text_shadow_raw; }},
      {"outline-offset", set_revert_layer_outline_offset, {revert_flag::kOutlineOffset},
       [](const DeclaredStyle& d) { return !d.outline_offset.is_set() && !d.outline_offset_raw; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh record with the slots of all markers filled. On an empty
    // record the `cleared` checks would pass without the marker doing anything.
    DeclaredStyle d = DeclaredStyle::empty();
    d.text_decoration = TextDecorationLine::lines(true, false, false);
    d.text_decoration_color = StyleColor::rgb(Color{1, 0, 0});
    // Value and text are filled side by side, a mix the setters would not leave behind, so a
    // marker that drops just one of them is caught.
    d.text_decoration_color_raw = d.text_decoration_thickness_raw = "var(--t)";
    d.text_decoration_thickness = DecorationThickness::of(DecorationThickness::kAuto);
    d.text_decoration_style = 1;
    d.white_space.code = 1;
    // Here 0 is a filled value, not an empty one: the cleared code checked for this field is 4.
    d.text_wrap_mode.code = 0;
    d.white_space_raw = d.text_wrap_mode_raw = d.text_justify_raw = d.vertical_align_raw = "x";
    d.line_break_raw = d.hyphens_raw = d.paint_filter_raw = d.backdrop_filter_raw = d.text_shadow_raw = "x";
    d.text_justify.code = 1;
    d.vertical_align.code = 2;
    d.line_break.code = 1;
    d.hyphens.code = 1;
    d.list_style_type.set = true;
    d.list_style_symbols = AnonymousListStyleSymbols{};
    d.paint_filter = PaintFilterSpec{};
    d.backdrop_filter = PaintFilterSpec{};
    set_box_shadow(d, {ShadowSpec{}});
    d.text_shadow = TextShadowValue::list({});
    // This stores a text and leaves the length unset, so for the outline offset the case shows
    // that the text is dropped. The OutlineOffset test covers the length.
    set_outline_offset_pending(d, "var(--o)");
    c.mark(d);
    EXPECT_TRUE(c.cleared(d));
    // Goes over all flags, not just the expected ones, so a marker that raises a neighbour's flag
    // fails. It would also fail if the filling above had left a flag raised.
    for (std::size_t f = 0; f < kRevertFlagCount; ++f) {
      const bool expected = std::find(c.flags.begin(), c.flags.end(), f) != c.flags.end();
      EXPECT_EQ(d.revert_flags[f], expected ? 1 : 0) << "flag " << f;
    }
  }
}

TEST(RevertLayerMarkers, PhysicalAndLogicalBoxSidesStayApart) {
  // The shorthands fill the four physical sides, and the logical declarations go to separate
  // fields. The record therefore holds both kinds at once, and each marker must reset its own
  // kind.
  DeclaredStyle d = declare("margin: 1pt; margin-inline-start: 2pt; padding: 3pt; padding-block: 4pt");
  // Adds a waiting text on the bottom side, so the marker has to drop texts as well as lengths.
  d.margin.raw[2] = RawSideText{"--m", 1.0f};
  // The flag argument selects the box, true for margin and false for padding, and the name must
  // belong to that box. The result tells whether the name was accepted.
  EXPECT_TRUE(set_revert_layer_box_side(d, true, "margin"));
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_FALSE(d.margin.lengths[i].is_set());
    EXPECT_FALSE(d.margin.raw[i].has_value());
    // Relies on the four margin flags following the order of the lengths array: top, right,
    // bottom, left.
    EXPECT_EQ(d.revert_flags[revert_flag::kMarginTop + i], 1);
  }
  EXPECT_EQ(d.margin_inline_start, pt(2));
  EXPECT_EQ(d.revert_flags[revert_flag::kMarginInlineStart], 0);

  // A longhand name resets one side. Right is index 1, so the 3pt at index 0 and the flag of the
  // top stay as they were.
  EXPECT_TRUE(set_revert_layer_box_side(d, false, "padding-right"));
  EXPECT_FALSE(d.padding.lengths[1].is_set());
  EXPECT_EQ(d.padding.lengths[0], pt(3));
  EXPECT_EQ(d.revert_flags[revert_flag::kPaddingRight], 1);
  EXPECT_EQ(d.revert_flags[revert_flag::kPaddingTop], 0);

  // The block shorthand covers both the start and the end. The physical top keeps its 3pt although
  // it is commonly the same edge on the page.
  EXPECT_TRUE(set_revert_layer_logical_box_side(d, false, "padding-block"));
  EXPECT_FALSE(d.padding_block_start.is_set());
  EXPECT_FALSE(d.padding_block_end.is_set());
  EXPECT_EQ(d.revert_flags[revert_flag::kPaddingBlockStart], 1);
  EXPECT_EQ(d.revert_flags[revert_flag::kPaddingBlockEnd], 1);
  EXPECT_EQ(d.padding.lengths[0], pt(3));

  EXPECT_TRUE(set_revert_layer_logical_box_side(d, true, "margin-block"));
  EXPECT_EQ(d.revert_flags[revert_flag::kMarginBlockStart], 1);
  EXPECT_EQ(d.revert_flags[revert_flag::kMarginBlockEnd], 1);
  // The inline margin is a separate pair and must not be marked along with the block pair.
  EXPECT_EQ(d.revert_flags[revert_flag::kMarginInlineStart], 0);

  // From here to the comparison below, each call must return false and change nothing, so one
  // snapshot serves for all of them.
  const DeclaredStyle before = d;
  // These include logical names, the name of the other box, near misses such as "margins" and
  // "margin-", and an unrelated property. The near misses show that a shared prefix is not enough
  // to be accepted.
  for (const char* other : {"margin-block-start", "margin-inline", "padding", "margins", "margin-", "width", ""}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(set_revert_layer_box_side(d, true, other));
  }
  // Here the name is valid but the box argument contradicts it, so the call is refused. The calls
  // below do the same for the logical marker, along with physical names and an unknown side.
  EXPECT_FALSE(set_revert_layer_box_side(d, false, "margin-top"));
  EXPECT_FALSE(set_revert_layer_logical_box_side(d, true, "margin-top"));
  EXPECT_FALSE(set_revert_layer_logical_box_side(d, true, "padding-inline"));
  EXPECT_FALSE(set_revert_layer_logical_box_side(d, false, "padding"));
  EXPECT_FALSE(set_revert_layer_logical_box_side(d, false, "padding-block-middle"));
  EXPECT_EQ(d, before);

  // A value stored after the marker clears the flag again.
  declare_into(d, "margin-top: 5pt");
  // Later declarations win over an earlier marker, so the stored 5pt must lower the flag, or the
  // side would hold a value and still count as reverted.
  EXPECT_EQ(d.revert_flags[revert_flag::kMarginTop], 0);
  EXPECT_EQ(d.margin.lengths[0], pt(5));
}

TEST(RevertLayerMarkers, ClearRevertFlagIgnoresLogicalProperties) {
  DeclaredStyle d = DeclaredStyle::empty();
  // All flags start raised, so a call that lowers any of them is visible in the comparison with
  // the copy.
  d.revert_flags.fill(1);
  const DeclaredStyle before = d;
  // Three names that must have no effect: a logical side, a property that is not a box side, and a
  // physical margin side passed with the padding argument.
  clear_revert_flag(d, true, "margin-block-start");
  clear_revert_flag(d, true, "width");
  clear_revert_flag(d, false, "margin-top");
  EXPECT_EQ(d, before);
  // The one name that fits lowers its own flag and leaves the neighbouring padding-top flag
  // raised.
  clear_revert_flag(d, false, "padding-left");
  EXPECT_EQ(d.revert_flags[revert_flag::kPaddingLeft], 0);
  EXPECT_EQ(d.revert_flags[revert_flag::kPaddingTop], 1);
}

TEST(LogicalInsetClearer, ResetsLogicalSidesWithTheirPhysicalOnes) {
  struct Case {
    // Selects what is reset. In the table, 0 takes both inline sides, 1 the inline start, 2 the
    // inline end and 3 both block sides, while 4 resets nothing.
    std::uint8_t kind;
    // True means that the side is expected to be unset afterwards.
    bool inline_start, inline_end, block_start, block_end;
    // The physical sides expected to go with them: inline start pairs with left, inline end with
    // right, block start with top and block end with bottom. The pairing is fixed; no writing
    // direction is passed in.
    bool left, right, top, bottom;
  } cases[] = {
      {0, true, true, false, false, true, true, false, false},
      {1, true, false, false, false, true, false, false, false},
      {2, false, true, false, false, false, true, false, false},
      {3, false, false, true, true, false, false, true, true},
      {4, false, false, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    // All eight insets get a length, four physical and four logical, so a side that is unset
    // afterwards was reset by the call.
    DeclaredStyle d = declare("inset: 1pt; inset-inline: 2pt; inset-block: 3pt");
    // Each physical side also gets a waiting text, since a reset has to remove both the length and
    // the text.
    d.inset_left_raw = d.inset_right_raw = d.inset_top_raw = d.inset_bottom_raw = "var(--i)";
    // Left is among the sides that kinds 0 and 1 reset, so those rows show that its flag survives
    // even when its value does not.
    d.revert_flags[revert_flag::kLeft] = 1;
    clear_logical_inset(d, c.kind);
    EXPECT_EQ(!d.inset_inline_start.is_set(), c.inline_start);
    EXPECT_EQ(!d.inset_inline_end.is_set(), c.inline_end);
    EXPECT_EQ(!d.inset_block_start.is_set(), c.block_start);
    EXPECT_EQ(!d.inset_block_end.is_set(), c.block_end);
    EXPECT_EQ(!d.inset_left.is_set() && !d.inset_left_raw, c.left);
    EXPECT_EQ(!d.inset_right.is_set() && !d.inset_right_raw, c.right);
    EXPECT_EQ(!d.inset_top.is_set() && !d.inset_top_raw, c.top);
    EXPECT_EQ(!d.inset_bottom.is_set() && !d.inset_bottom_raw, c.bottom);
    EXPECT_EQ(d.revert_flags[revert_flag::kLeft], 1);  // flags untouched
  }
}

}  // namespace
}  // namespace qv::style
