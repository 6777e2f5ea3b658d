// Unparsed declarations (CSS-wide keywords, revert-layer, var()) by
// property, and custom or unrecognised names.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "apply_fixture.h"
#include "css/parser.h"
#include "css/values/color.h"
#include "style/declare/detail/appliers.h"
#include "style/values/box_sides.h"

namespace qv::style {
namespace {

namespace cv = css::values;
namespace rf = revert_flag;
using cv::PropertyId;
using test::declare;
using test::declare_into;

// Feeds CSS-wide keywords, revert-layer and var() values to the appliers and compares the records
// they leave. Some tests hand a token list straight to apply_unparsed or apply_custom, others send
// whole declaration text through the fixture, so both routes are covered. The table in
// revert_cases is shared by two tests: one walks it to check which flags rise and that the rest of
// the record is cleared, the other uses it as the complete list of properties that may raise a
// flag at all. The later tests go through pending texts and keywords group by group, and end with
// custom names and important declarations.
css::TokenList tokens(std::string_view text) {
  return cv::build_value_token_list(css::parse_component_values(text));
}

// Points, as the record stores them: 3px in the CSS is pts(2.25f) here.
Length pts(float p) { return Length::points(Pt::from_f32(p)); }

// An unknown name is reported as a failure and then replaced by Color, so the caller can go on
// with a usable id instead of reading an empty optional.
PropertyId id_of(std::string_view name) {
  const auto id = cv::property_from_name(name);
  EXPECT_TRUE(id.has_value()) << name;
  return id.value_or(PropertyId::Color);
}

// A record that declares nothing but the given revert-layer flags.
DeclaredStyle only_flags(const std::vector<std::size_t>& flags) {
  // Starts from a default record, so comparing a result with it checks two things at once: the
  // right flags are up and no other field still holds anything.
  DeclaredStyle d;
  for (const std::size_t f : flags) d.revert_flags[f] = 1;
  return d;
}

// Every property with a revert-layer entry, a declaration that fills what
// the entry clears (a value, and where the property keeps one, a pending
// text), and the flags it sets.
struct RevertCase {
  // The CSS spelling, used both to look up the id and to build the declaration text.
  const char* name;
  // An ordinary value that must leave something in the record; otherwise there would be nothing to
  // clear.
  const char* value;
  const char* pending;  // a value that leaves a pending text, or null
  // Indexes into revert_flags. A shorthand lists one for each longhand it covers, and their order
  // does not matter.
  std::vector<std::size_t> flags;
};

// Built on the first call and kept for the whole run, so the returned reference stays valid while
// the tests loop over it.
const std::vector<RevertCase>& revert_cases() {
  // Several properties can share one flag because they share a field: overflow-wrap and word-wrap
  // use the one of word-break, and the mask properties all use kMask. Others raise more than one,
  // such as white-space, which also covers the wrap mode. A property that stores its value in
  // several fields needs a row here that names all of their flags.
  static const std::vector<RevertCase> cases = {
      {"background-color", "red", "var(--Bg)", {rf::kBackgroundColor}},
      {"box-shadow", "1px 1px red", nullptr, {rf::kBoxShadow}},
      {"opacity", "0.5", nullptr, {rf::kOpacity}},
      {"color", "red", "var(--Ink)", {rf::kColor}},
      {"display", "block", nullptr, {rf::kDisplay}},
      {"visibility", "hidden", nullptr, {rf::kVisibility}},
      {"width", "10px", "var(--W)", {rf::kWidth}},
      {"height", "10px", "var(--H)", {rf::kHeight}},
      {"box-sizing", "border-box", nullptr, {rf::kBoxSizing}},
      {"overflow", "hidden", nullptr, {rf::kOverflowX, rf::kOverflowY}},
      {"overflow-x", "hidden", nullptr, {rf::kOverflowX}},
      {"overflow-y", "hidden", nullptr, {rf::kOverflowY}},
      {"text-overflow", "ellipsis", nullptr, {rf::kTextOverflow}},
      {"position", "relative", nullptr, {rf::kPosition}},
      {"top", "1px", "var(--T)", {rf::kTop}},
      {"bottom", "1px", "var(--T)", {rf::kBottom}},
      {"left", "1px", "var(--T)", {rf::kLeft}},
      {"right", "1px", "var(--T)", {rf::kRight}},
      {"inset-block-start", "1px", "var(--T)", {rf::kInsetBlockStart}},
      {"inset-block-end", "1px", "var(--T)", {rf::kInsetBlockEnd}},
      {"inset-inline-start", "1px", "var(--T)", {rf::kInsetInlineStart}},
      {"inset-inline-end", "1px", "var(--T)", {rf::kInsetInlineEnd}},
      {"inset-block", "1px 2px", "var(--T)", {rf::kInsetBlockStart, rf::kInsetBlockEnd}},
      {"inset-inline", "1px", "var(--T)", {rf::kInsetInlineStart, rf::kInsetInlineEnd}},
      {"inset", "1px", "var(--T)", {rf::kTop, rf::kRight, rf::kBottom, rf::kLeft}},
      {"border-top-color", "red", "var(--C)", {rf::kBorderTopColor}},
      {"border-bottom-color", "red", "var(--C)", {rf::kBorderBottomColor}},
      {"border-left-color", "red", "var(--C)", {rf::kBorderLeftColor}},
      {"border-right-color", "red", "var(--C)", {rf::kBorderRightColor}},
      {"border-block-start-color", "red", "var(--C)", {rf::kBorderBlockStartColor}},
      {"border-block-end-color", "red", "var(--C)", {rf::kBorderBlockEndColor}},
      {"border-inline-start-color", "red", "var(--C)", {rf::kBorderInlineStartColor}},
      {"border-inline-end-color", "red", "var(--C)", {rf::kBorderInlineEndColor}},
      {"border-top-style", "solid", nullptr, {rf::kBorderTopStyle}},
      {"border-bottom-style", "solid", nullptr, {rf::kBorderBottomStyle}},
      {"border-left-style", "solid", nullptr, {rf::kBorderLeftStyle}},
      {"border-right-style", "solid", nullptr, {rf::kBorderRightStyle}},
      {"border-block-start-style", "solid", nullptr, {rf::kBorderBlockStartStyle}},
      {"border-block-end-style", "solid", nullptr, {rf::kBorderBlockEndStyle}},
      {"border-inline-start-style", "solid", nullptr, {rf::kBorderInlineStartStyle}},
      {"border-inline-end-style", "solid", nullptr, {rf::kBorderInlineEndStyle}},
      {"border-top-width", "1px", "var(--Bw)", {rf::kBorderTopWidth}},
      {"border-bottom-width", "1px", "var(--Bw)", {rf::kBorderBottomWidth}},
      {"border-left-width", "1px", "var(--Bw)", {rf::kBorderLeftWidth}},
      {"border-right-width", "1px", "var(--Bw)", {rf::kBorderRightWidth}},
      {"border-block-start-width", "1px", "var(--Bw)", {rf::kBorderBlockStartWidth}},
      {"border-block-end-width", "1px", "var(--Bw)", {rf::kBorderBlockEndWidth}},
      {"border-inline-start-width", "1px", "var(--Bw)", {rf::kBorderInlineStartWidth}},
      {"border-inline-end-width", "1px", "var(--Bw)", {rf::kBorderInlineEndWidth}},
      {"border-color", "red", "var(--C)",
       {rf::kBorderTopColor, rf::kBorderRightColor, rf::kBorderBottomColor, rf::kBorderLeftColor}},
      {"border-style", "solid", nullptr,
       {rf::kBorderTopStyle, rf::kBorderRightStyle, rf::kBorderBottomStyle, rf::kBorderLeftStyle}},
      {"border-width", "1px", "var(--Bw)",
       {rf::kBorderTopWidth, rf::kBorderRightWidth, rf::kBorderBottomWidth, rf::kBorderLeftWidth}},
      {"outline", "1px solid red", nullptr, {rf::kOutlineWidth, rf::kOutlineStyle, rf::kOutlineColor}},
      {"outline-color", "red", nullptr, {rf::kOutlineColor}},
      {"outline-style", "solid", nullptr, {rf::kOutlineStyle}},
      {"outline-width", "1px", nullptr, {rf::kOutlineWidth}},
      {"margin-top", "1px", "var(--M)", {rf::kMarginTop}},
      {"margin-bottom", "1px", "var(--M)", {rf::kMarginBottom}},
      {"margin-left", "1px", "var(--M)", {rf::kMarginLeft}},
      {"margin-right", "1px", "var(--M)", {rf::kMarginRight}},
      {"margin-block-start", "1px", "var(--M)", {rf::kMarginBlockStart}},
      {"margin-block-end", "1px", "var(--M)", {rf::kMarginBlockEnd}},
      {"margin-inline-start", "1px", "var(--M)", {rf::kMarginInlineStart}},
      {"margin-inline-end", "1px", "var(--M)", {rf::kMarginInlineEnd}},
      {"margin-block", "1px", "var(--M)", {rf::kMarginBlockStart, rf::kMarginBlockEnd}},
      {"margin-inline", "1px", "var(--M)", {rf::kMarginInlineStart, rf::kMarginInlineEnd}},
      {"margin", "1px", "var(--M)", {rf::kMarginTop, rf::kMarginRight, rf::kMarginBottom, rf::kMarginLeft}},
      {"padding-top", "1px", "var(--P)", {rf::kPaddingTop}},
      {"padding-bottom", "1px", "var(--P)", {rf::kPaddingBottom}},
      {"padding-left", "1px", "var(--P)", {rf::kPaddingLeft}},
      {"padding-right", "1px", "var(--P)", {rf::kPaddingRight}},
      {"padding-block-start", "1px", "var(--P)", {rf::kPaddingBlockStart}},
      {"padding-block-end", "1px", "var(--P)", {rf::kPaddingBlockEnd}},
      {"padding-inline-start", "1px", "var(--P)", {rf::kPaddingInlineStart}},
      {"padding-inline-end", "1px", "var(--P)", {rf::kPaddingInlineEnd}},
      {"padding-block", "1px", "var(--P)", {rf::kPaddingBlockStart, rf::kPaddingBlockEnd}},
      {"padding-inline", "1px", "var(--P)", {rf::kPaddingInlineStart, rf::kPaddingInlineEnd}},
      {"padding", "1px", "var(--P)", {rf::kPaddingTop, rf::kPaddingRight, rf::kPaddingBottom, rf::kPaddingLeft}},
      {"vertical-align", "middle", "var(--V)", {rf::kVerticalAlign}},
      {"text-transform", "uppercase", nullptr, {rf::kTextTransform}},
      {"white-space", "pre", "var(--Ws)", {rf::kWhiteSpace, rf::kTextWrapMode}},
      {"tab-size", "4", nullptr, {rf::kTabSize}},
      {"word-break", "break-all", nullptr, {rf::kWordBreak}},
      {"line-break", "strict", "var(--Lb)", {rf::kLineBreak}},
      {"hyphens", "auto", "var(--Hy)", {rf::kHyphens}},
      {"overflow-wrap", "anywhere", nullptr, {rf::kWordBreak}},
      {"word-wrap", "break-word", nullptr, {rf::kWordBreak}},
      {"text-align", "center", nullptr, {rf::kTextAlign}},
      {"text-align-last", "end", nullptr, {rf::kTextAlignLast}},
      {"text-justify", "none", "var(--J)", {rf::kTextJustify}},
      {"word-spacing", "1px", nullptr, {rf::kWordSpacing}},
      {"letter-spacing", "1px", nullptr, {rf::kLetterSpacing}},
      {"text-indent", "1em hanging", nullptr, {rf::kTextIndent}},
      {"text-decoration-line", "underline", nullptr, {rf::kTextDecorationLine}},
      {"text-decoration-style", "wavy", nullptr, {rf::kTextDecorationStyle}},
      {"text-decoration-color", "red", "var(--Dc)", {rf::kTextDecorationColor}},
      {"text-decoration-thickness", "2px", "var(--Dt)", {rf::kTextDecorationThickness}},
      {"text-decoration", "underline red 2px dotted", nullptr,
       {rf::kTextDecorationLine, rf::kTextDecorationColor, rf::kTextDecorationThickness, rf::kTextDecorationStyle}},
      {"text-shadow", "1px 1px red", "var(--Sh)", {rf::kTextShadow}},
      {"direction", "rtl", nullptr, {rf::kDirection}},
      {"list-style-type", "square", nullptr, {rf::kListStyleType}},
      {"list-style-image", "url(a.png)", nullptr, {rf::kListStyleImage}},
      {"list-style-position", "inside", nullptr, {rf::kListStylePosition}},
      {"clip-path", "circle(5px)", nullptr, {rf::kClipPath}},
      {"mask-image", "url(m.png)", nullptr, {rf::kMask}},
      {"mask", "url(m.png)", nullptr, {rf::kMask}},
      {"mask-border-source", "url(b.png)", nullptr, {rf::kMask}},
      {"mask-border", "url(b.png) 30", nullptr, {rf::kMask}},
      {"filter", "blur(2px)", nullptr, {rf::kFilter}},
      {"backdrop-filter", "blur(2px)", nullptr, {rf::kBackdropFilter}},
      {"z-index", "2", nullptr, {rf::kZIndex}},
  };
  return cases;
}

TEST(DeclareRevertLayer, EveryEntrySetsItsFlagsAndClearsItsFields) {
  // Pins the size of the table, so a row cannot be added or lost unnoticed; a new entry needs this
  // number raised as well.
  ASSERT_EQ(revert_cases().size(), 111u);
  // Upper, lower and mixed case, surrounding blanks with a tab, and a comment in front must all be
  // read as the same keyword.
  const char* spellings[] = {"revert-layer", "REVERT-LAYER", "Revert-Layer", "  revert-LAYER\t ", "/**/revert-layer"};
  for (const RevertCase& c : revert_cases()) {
    const PropertyId id = id_of(c.name);
    const DeclaredStyle expected = only_flags(c.flags);
    // Runs the row twice, once over a typed value and once over a pending text, as the two are
    // kept in different fields and each has to be cleared.
    for (const char* before : {c.value, c.pending}) {
      // A row without a pending text has just the first run.
      if (before == nullptr) continue;
      const std::string filled = std::string(c.name) + ": " + before;
      // Proves that there is something to clear. If the first declaration had stored nothing, the
      // comparison below would pass without testing the clearing.
      ASSERT_FALSE(is_empty(declare(filled))) << filled;
      for (const char* spelling : spellings) {
        SCOPED_TRACE(filled + "; then " + spelling);
        // Filled anew for each spelling, since the record is already cleared after the first one.
        DeclaredStyle d = declare(filled);
        declare_detail::apply_unparsed(id, tokens(spelling), d);
        // Compares the whole record, so a leftover value, a leftover pending text and a flag too
        // many all fail here.
        EXPECT_EQ(d, expected);
      }
      // The same through a declaration list.
      SCOPED_TRACE(filled);
      // Goes through the parser as well, which has to deliver the keyword as an unparsed value
      // before the same code can act on it.
      EXPECT_EQ(declare(filled + "; " + c.name + ": Revert-Layer"), expected);
    }
  }
}

// Every other property treats revert-layer as any other unparsed value:
// no flag anywhere.
TEST(DeclareRevertLayer, PropertiesWithoutAnEntrySetNoFlag) {
  // Ids rather than names, so that the lookup in the loop below can use what property_at returns.
  std::set<PropertyId> with_entry;
  for (const RevertCase& c : revert_cases()) with_entry.insert(id_of(c.name));
  // Walks the full property list and not the table, so a property that gained a flag without a row
  // here is found.
  for (std::size_t i = 0; i < cv::kPropertyCount; ++i) {
    const PropertyId id = cv::property_at(i);
    SCOPED_TRACE(cv::property_name(id));
    DeclaredStyle d;
    declare_detail::apply_unparsed(id, tokens(" revert-layer "), d);
    // Compares two truth values, which catches both errors: a listed property that raises no flag,
    // and an unlisted one that does.
    EXPECT_EQ(!revert_flags_empty(d.revert_flags), with_entry.contains(id));
  }
  // The transform lists take it as Initial.
  EXPECT_EQ(declare("translate: revert-layer").translate, TransformListValue::initial());
}

TEST(DeclareRevertLayer, ValueAfterRevertLayerClearsTheFlag) {
  // Margin-block raises the flags of both ends, and the later margin-block-start takes back just
  // its own. The end flag must remain at 1.
  const DeclaredStyle d =
      declare("color: revert-layer; color: blue; margin-block: revert-layer; margin-block-start: 2px");
  EXPECT_EQ(d.revert_flags[rf::kColor], 0);
  EXPECT_EQ(d.revert_flags[rf::kMarginBlockStart], 0);
  EXPECT_EQ(d.revert_flags[rf::kMarginBlockEnd], 1);
  // The markers of one group never touch the other kind of side.
  const DeclaredStyle physical = declare("margin-inline-start: 3px; margin: revert-layer");
  EXPECT_EQ(physical.margin_inline_start, pts(2.25f));
  EXPECT_EQ(physical.revert_flags[rf::kMarginInlineStart], 0);
  // A whole-border colour is handed to the sides before one side reverts.
  const DeclaredStyle sides = declare("border-color: red; border-left-color: revert-layer");
  const StyleColor red = StyleColor::rgb(canvas::Color{1, 0, 0});
  EXPECT_EQ(sides.border_top_color, red);
  EXPECT_EQ(sides.border_bottom_color, red);
  EXPECT_FALSE(sides.border_left_color.is_set());
  // The common colour field must be empty in the end. Its red now stands in the sides that did not
  // revert, and keeping it would leave a colour that still speaks for the left side.
  EXPECT_FALSE(sides.border_color.is_set());
}

// --- The general table ---------------------------------------------------

TEST(DeclareUnparsed, ColoursKeepTheirPendingTextsAsWritten) {
  const DeclaredStyle d = declare("color: var(--Ink); background-color: var(--Paper)");
  // The typed colour stays not set while the text waits, so the two forms do not compete.
  EXPECT_FALSE(d.color.is_set());
  EXPECT_EQ(d.color_raw, "var(--Ink)");
  EXPECT_EQ(d.background_raw, "var(--Paper)");

  // One var() in a list of layers makes the whole value wait. The checks look for the parts
  // instead of the exact text, so the spacing between them is left open, but the case of the file
  // name must survive.
  const DeclaredStyle layers = declare("background: url(Logo.PNG), var(--g)");
  ASSERT_TRUE(layers.background_raw.has_value());
  EXPECT_NE(layers.background_raw->find("Logo.PNG"), std::string::npos);
  EXPECT_NE(layers.background_raw->find("var(--g)"), std::string::npos);

  // unset depends on the property: colour is inherited and gives Inherit, while the background
  // below is not and gives Initial.
  EXPECT_EQ(declare("color: unset").color, StyleColor::of(StyleColor::Kind::Inherit));
  EXPECT_EQ(declare("background-color: unset").background, StyleColor::of(StyleColor::Kind::Initial));
  EXPECT_EQ(declare("background: inherit").background, StyleColor::of(StyleColor::Kind::Inherit));
}

// The record has no alpha: a fully transparent background colour is no
// background, and a translucent one is blended over white.
TEST(DeclareUnparsed, TransparentBackgroundIsNoBackground) {
  // Starts from red, so that a call which did nothing would be seen.
  DeclaredStyle d = declare("background-color: red");
  declare_detail::apply_unparsed(PropertyId::BackgroundColor, tokens("transparent"), d);
  EXPECT_EQ(d.background, StyleColor::of(StyleColor::Kind::Initial));
  // The alpha is zero in each of these notations. In the middle one a var() follows the colour,
  // yet the colour in front is already enough to decide.
  for (const char* value : {"hsl(0 100% 50% / 0)", "rgba(255, 0, 0, 0) var(--x)", "rgb(0 0 0 / 0%)"}) {
    SCOPED_TRACE(value);
    // Puts red back before each value; otherwise the Initial left by the previous round would make
    // the check pass by itself.
    declare_into(d, "background-color: red");
    declare_detail::apply_unparsed(PropertyId::Background, tokens(value), d);
    EXPECT_EQ(d.background, StyleColor::of(StyleColor::Kind::Initial));
  }
  // A half-transparent red is stored as a colour with its alpha: green stays at 0 and alpha at
  // 0.5, within a small tolerance for the hsl conversion.
  declare_detail::apply_unparsed(PropertyId::BackgroundColor, tokens("hsl(0 100% 50% / 0.5)"), d);
  ASSERT_EQ(d.background.kind, StyleColor::Kind::Rgb);
  EXPECT_NEAR(d.background.color.g, 0.0f, 1e-5f);
  EXPECT_NEAR(d.background.color.a, 0.5f, 1e-5f);
  // For the text colour there is no such replacement: transparent remains an rgb value with alpha
  // 0, and its channels are stored as white.
  declare_detail::apply_unparsed(PropertyId::Color, tokens("transparent"), d);
  EXPECT_EQ(d.color, StyleColor::rgb(canvas::Color{1, 1, 1, 0}));
}

TEST(DeclareUnparsed, SizesAndInsets) {
  // The later declaration decides in both directions: a var() removes the 5px, and in the next
  // record inherit removes the waiting var().
  const DeclaredStyle w = declare("width: 5px; width: var(--W)");
  EXPECT_FALSE(w.width.is_set());
  EXPECT_EQ(w.width_raw, "var(--W)");
  const DeclaredStyle wide = declare("width: var(--W); width: inherit");
  EXPECT_EQ(wide.width, Length::inherit());
  EXPECT_FALSE(wide.width_raw.has_value());
  // A calc() around the variable is kept whole, unlike the border widths further down, which are
  // reduced to a name and a factor.
  const DeclaredStyle min = declare("min-width: 10px; min-width: calc(var(--M) * 2)");
  EXPECT_FALSE(min.min_width.is_set());
  EXPECT_EQ(min.min_width_raw, "calc(var(--M) * 2)");
  // The logical maximum has a field of its own and is not folded onto the height.
  EXPECT_EQ(declare("max-block-size: initial").max_block_size, Length::initial());

  // Logical insets are written to the physical fields, unlike logical margins: block start becomes
  // top, and the inline pair becomes left and right. unset gives initial because insets are not
  // inherited.
  const DeclaredStyle logical = declare("inset-block-start: inherit; inset-inline: unset");
  EXPECT_EQ(logical.inset_top, Length::inherit());
  EXPECT_EQ(logical.inset_left, Length::initial());
  EXPECT_EQ(logical.inset_right, Length::initial());
  EXPECT_TRUE(declare("top: var(--T)").inset_top_raw.has_value());
  const DeclaredStyle all = declare("inset: inherit");
  EXPECT_EQ(all.inset_bottom, Length::inherit());
}

// A border shorthand holding var() keeps the whole value in a carrier for
// every longhand of its sides, whatever the var() stands for; nothing of it
// is typed before the custom properties are known.
TEST(DeclareUnparsed, BorderShorthandHoldingVarKeepsItsWholeValue) {
  // thin and solid could be read at once, but they must wait too: the variable may expand to
  // tokens that change how the whole shorthand is read.
  const std::string whole = "thin solid var(--Edge)";
  const DeclaredStyle d = declare("border: " + whole);
  // Listed as top, right, bottom, left, so that one index fits the colours as well as the width
  // and style arrays.
  const DeclaredStyle::OptText* colours[4] = {&d.border_top_color_raw, &d.border_right_color_raw,
                                              &d.border_bottom_color_raw, &d.border_left_color_raw};
  for (std::size_t i = 0; i < 4; ++i) {
    // The carrier is built from the kind and the whole text, so colour, width and style each get
    // their own version of the same shorthand.
    EXPECT_EQ(*colours[i], border_shorthand_carrier(BoxSidesKind::Color, whole)) << i;
    // Fatal, because the next line reads through the optional.
    ASSERT_TRUE(d.border_width.raw[i].has_value()) << i;
    // A width carrier also needs a factor; 1.0f leaves the later width unscaled.
    EXPECT_EQ(*d.border_width.raw[i], (RawSideText{border_shorthand_carrier(BoxSidesKind::BorderWidth, whole), 1.0f}));
    EXPECT_EQ(d.border_style_raw[i], border_shorthand_carrier(BoxSidesKind::BorderStyle, whole)) << i;
    EXPECT_FALSE(d.border_width.lengths[i].is_set()) << i;
    EXPECT_EQ(d.border_style[i], border_style_code::kNotSet) << i;
  }
  // The common border colour waits as well, beside the four sides.
  EXPECT_EQ(d.border_color_raw, border_shorthand_carrier(BoxSidesKind::Color, whole));

  // One side alone: the other sides are left as they were.
  const DeclaredStyle top = declare("border-right: 2px dotted blue; border-top: var(--w) solid red");
  EXPECT_EQ(top.border_top_color_raw, border_shorthand_carrier(BoxSidesKind::Color, "var(--w) solid red"));
  EXPECT_FALSE(top.border_top_color.is_set());
  EXPECT_EQ(top.border_style_raw[0], border_shorthand_carrier(BoxSidesKind::BorderStyle, "var(--w) solid red"));
  EXPECT_EQ(top.border_right_color, StyleColor::rgb(canvas::Color{0, 0, 1}));
  EXPECT_FALSE(top.border_style_raw[1].has_value());
  EXPECT_EQ(top.border_style[1], static_cast<std::uint8_t>(LineStyle::Dotted));

  // Logical sides follow the four physical ones in the style array: inline start is at index 4,
  // and index 0 must stay empty.
  const DeclaredStyle logical = declare("border-inline-start: var(--b)");
  EXPECT_EQ(logical.border_inline_start_color_raw, border_shorthand_carrier(BoxSidesKind::Color, "var(--b)"));
  ASSERT_TRUE(logical.border_inline_start_width_raw.has_value());
  EXPECT_EQ(logical.border_style_raw[4], border_shorthand_carrier(BoxSidesKind::BorderStyle, "var(--b)"));
  EXPECT_FALSE(logical.border_style_raw[0].has_value());

  // A later longhand replaces its side's carrier.
  const DeclaredStyle later = declare("border: var(--b); border-left-style: dotted; border-top-color: red");
  EXPECT_FALSE(later.border_style_raw[3].has_value());
  EXPECT_EQ(later.border_style[3], static_cast<std::uint8_t>(LineStyle::Dotted));
  EXPECT_FALSE(later.border_top_color_raw.has_value());
  EXPECT_TRUE(later.border_right_color_raw.has_value());

  // A longhand keeps its whole text; keywords go first.
  EXPECT_EQ(declare("border-left-color: var(--Line)").border_left_color_raw, "var(--Line)");
  EXPECT_EQ(declare("border-top-color: inherit").border_top_color, StyleColor::of(StyleColor::Kind::Inherit));
  // A width shorthand of its own needs no carrier: it is reduced to the variable's name and a
  // factor, so the division by 2 becomes 0.5f. Index 3 shows that the single value reached the
  // left side.
  const DeclaredStyle widths = declare("border-width: calc(var(--Bw) / 2)");
  ASSERT_TRUE(widths.border_width.raw[3].has_value());
  EXPECT_EQ(*widths.border_width.raw[3], (RawSideText{"--Bw", 0.5f}));
}

TEST(DeclareUnparsed, FlexAndGrid) {
  // The numbers in front are read although a variable follows them. The basis must not pick up the
  // 2 as a length, so it stays not set and keeps the bare name --Basis.
  const DeclaredStyle flex = declare("flex: 2 1 var(--Basis)");
  EXPECT_EQ(flex.flex_grow, 2.0f);
  EXPECT_FALSE(flex.flex_basis.is_set());  // the grow number is no basis
  EXPECT_EQ(flex.flex_basis_raw, "--Basis");
  // Here the length comes after the variable and is still found: 10px gives 7.5pt.
  const DeclaredStyle sized = declare("flex: var(--g) 10px");
  EXPECT_EQ(sized.flex_basis, pts(7.5f));
  EXPECT_EQ(declare("flex: inherit").flex_basis, Length::inherit());

  // The longhand keeps the text as written, with var() around the name, where the shorthand above
  // keeps the name alone.
  const DeclaredStyle basis = declare("flex-basis: 4px; flex-basis: var(--B)");
  EXPECT_FALSE(basis.flex_basis.is_set());
  EXPECT_EQ(basis.flex_basis_raw, "var(--B)");

  // order is a whole number in the record, so 2.6 is rounded to 3 and not cut to 2.
  EXPECT_EQ(declare("order: 2.6").order, 3);
  // The trailing var() keeps these values from being parsed as typed ones. The keyword in front is
  // taken all the same, and is folded as usual: wrap-reverse to Wrap and self-end to FlexEnd.
  EXPECT_EQ(declare("flex-direction: column var(--x)").flex_direction.value(), FlexDirection::Column);
  EXPECT_EQ(declare("flex-wrap: wrap-reverse var(--x)").flex_wrap.value(), FlexWrap::Wrap);
  EXPECT_EQ(declare("justify-content: space-evenly var(--x)").justify_content.value(), JustifyContent::SpaceEvenly);
  EXPECT_EQ(declare("align-self: self-end var(--x)").align_self.value(), AlignSelf::FlexEnd);
  EXPECT_EQ(declare("gap: var(--G)").gap_raw, "var(--G)");
  // A keyword on one axis reaches the shared gap field, as there is no separate row gap.
  EXPECT_EQ(declare("row-gap: inherit").gap, Length::inherit());
}

TEST(DeclareUnparsed, MarginsPaddingsAndFonts) {
  // The physical and the logical margin each keep their own pending text, while the keyword on the
  // padding shorthand reaches its sides; index 1 is the right one.
  const DeclaredStyle d = declare("margin-top: var(--M); padding: inherit; margin-inline-start: var(--Mi)");
  ASSERT_TRUE(d.margin.raw[0].has_value());
  EXPECT_EQ(d.margin.raw[0]->text, "--M");
  EXPECT_EQ(d.padding.lengths[1], Length::inherit());
  ASSERT_TRUE(d.margin_inline_start_raw.has_value());

  // Three outcomes in one record: a pending size, an inherited family and an initial weight, none
  // of which may affect the others.
  const DeclaredStyle fonts = declare("font-size: var(--Fs); font-family: inherit; font-weight: initial");
  EXPECT_TRUE(fonts.font_size_raw.has_value());
  EXPECT_EQ(fonts.font_family.state, FontFamilyValue::State::Inherit);
  EXPECT_EQ(fonts.font_weight.kind, FontWeightValue::Kind::Initial);
}

TEST(DeclareUnparsed, ByNameFallback) {
  // The keyword is matched without regard to case.
  const DeclaredStyle d = declare("list-style-position: INHERIT; background-size: inherit");
  EXPECT_TRUE(d.list_style_position.is_inherit());
  // An unparsed value of a property without an applier changes nothing.
  EXPECT_TRUE(is_empty(declare("overflow: var(--o); cursor: var(--c); list-style: inherit; flex-grow: var(--g)")));
}

// --- Custom and unrecognised names --------------------------------------

TEST(DeclareCustom, NamesAreLowerCasedExceptCustomProperties) {
  DeclaredStyle d;
  // An ordinary name in capitals still reaches the content property, and the quotes are removed
  // from its string.
  declare_detail::apply_custom("CONTENT", tokens("\"A\""), d);
  EXPECT_EQ(d.content.text, "A");
  declare_detail::apply_custom("--Main-Color", tokens("red"), d);
  // Checked under both spellings, because CSS treats --Main-Color and --main-color as two
  // different properties.
  EXPECT_TRUE(d.custom_raw.contains("--Main-Color"));
  EXPECT_FALSE(d.custom_raw.contains("--main-color"));
  // A copy of the filled record, so the unknown name below is shown to change nothing that is
  // already there.
  const DeclaredStyle before = d;
  declare_detail::apply_custom("Foo-Bar", tokens("1px"), d);
  EXPECT_EQ(d, before);
}

TEST(DeclareCustom, NormalAndImportantListsLandApart) {
  // The important width comes first in the text, yet the later normal one does not replace it:
  // each list fills its own record. 5px is 3.75pt in the normal record, and the pending text
  // stands in the important one.
  const DeclaredStylePair pair = test::declare_pair("width: var(--W) !important; width: 5px; --a: 1px !important");
  EXPECT_EQ(pair.normal.width, pts(3.75f));
  EXPECT_FALSE(pair.normal.width_raw.has_value());
  EXPECT_TRUE(pair.normal.custom_raw.empty());
  EXPECT_EQ(pair.important.width_raw, "var(--W)");
  // 1px can be read as a length, so the important custom property is also found among the typed
  // custom lengths.
  EXPECT_TRUE(pair.important.custom_lengths.contains("--a"));
}

}  // namespace
}  // namespace qv::style
