// Declarations applied by property name. Names the CSS parser does not type
// (content, counters, breaks, writing-mode, ...) are tested through whole
// declaration lists; the rows for names it does type are reached only by a
// direct call, so those are tested that way.

#include "style/declare/by_name.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "apply_fixture.h"
#include "css/parser.h"
#include "css/values/color.h"

namespace qv::style {
namespace {

using test::declare;
using test::kEps;

// Builds the token list that apply_unparsed_declaration takes. Only a value goes through the
// parser here, without a property name, so a direct call can reach rows that a parsed declaration
// list would not.
css::TokenList tokens(std::string_view text) {
  return css::values::build_value_token_list(css::parse_component_values(text));
}

// The name goes in exactly as given, with no trimming or case folding on the way. The style is
// taken by value and returned, so a test chains declarations by passing the last result back in,
// and a copy it keeps elsewhere is not touched.
DeclaredStyle by_name(std::string_view name, std::string_view value, DeclaredStyle d = DeclaredStyle::empty()) {
  apply_unparsed_declaration(name, tokens(value), d);
  return d;
}

// Expected lengths are in points, while most of the CSS here is in px. One px is 0.75pt, so 2px is
// written as pts(1.5f) and 4px as pts(3).
Length pts(float p) { return Length::points(Pt::from_f32(p)); }

// One row holds a declaration list and the check for its result. A predicate is used instead of an
// expected value because the rows look at fields of different types.
struct FieldCase {
  const char* css;
  std::function<bool(const DeclaredStyle&)> holds;
};

// Unlike by_name, declare takes whole declaration text, so these rows also cover how a name gets
// from the list to its row. Writing-Mode and -WEBKIT-hyphenate-character show that case is ignored
// on this path.
TEST(DeclareByName, NamesTheParserDoesNotType) {
  // Where a field is a bare number, the rows pin the stored code for a keyword, so renumbering a
  // code breaks them. The codes follow no common pattern: table-layout stores 0 for auto and 1 for
  // fixed, while border-collapse stores 0 for collapse and 1 for separate.
  const FieldCase cases[] = {
      {"Writing-Mode: vertical-rl", [](const DeclaredStyle& d) { return d.writing_mode.code == 1; }},
      {"isolation: isolate", [](const DeclaredStyle& d) { return d.isolation == IsolationValue::Isolate; }},
      {"mix-blend-mode: multiply", [](const DeclaredStyle& d) { return d.mix_blend_mode.code == 1; }},
      {"overflow-inline: clip", [](const DeclaredStyle& d) { return d.overflow_inline == 1; }},
      {"overflow-block: visible", [](const DeclaredStyle& d) { return d.overflow_block == 0; }},
      {"outline-offset: 2px", [](const DeclaredStyle& d) { return d.outline_offset == pts(1.5f); }},
      {"outline-offset: inherit", [](const DeclaredStyle& d) { return d.outline_offset == Length::inherit(); }},
      {"will-change: opacity, transform", [](const DeclaredStyle& d) { return d.will_change_backdrop_root == 1; }},
      {"will-change: auto", [](const DeclaredStyle& d) { return d.will_change_backdrop_root == 0; }},
      {"object-fit: cover", [](const DeclaredStyle& d) { return d.object_fit.code == 2; }},
      {"object-position: right top",
       [](const DeclaredStyle& d) {
         // The state is checked along with the anchor, since an End anchor alone would not show
         // that a position was stored as a value. The word right is what puts the horizontal
         // anchor at End; the vertical part is not checked.
         return d.object_position.state == ObjectPositionValue::State::Value &&
                d.object_position.position.x.anchor == PositionComponent::Anchor::End;
       }},
      {"orphans: 3",
       [](const DeclaredStyle& d) { return d.orphans == LineCountValue{LineCountValue::Kind::Count, 3}; }},
      {"widows: inherit", [](const DeclaredStyle& d) { return d.widows.kind == LineCountValue::Kind::Inherit; }},
      {"break-before: page", [](const DeclaredStyle& d) { return d.break_before.value() == BreakValue::Page; }},
      {"page-break-after: always", [](const DeclaredStyle& d) { return d.break_after.value() == BreakValue::Page; }},
      {"break-inside: avoid", [](const DeclaredStyle& d) { return d.break_inside.value() == BreakInside::Avoid; }},
      {"content: \"x\" \"y\"",
       [](const DeclaredStyle& d) { return d.content.kind == ContentValue::Kind::Text && d.content.text == "xy"; }},
      {"quotes: none", [](const DeclaredStyle& d) { return d.quotes == QuotesValue::list({}); }},
      {"caption-side: bottom", [](const DeclaredStyle& d) { return d.caption_side.value() == CaptionSide::Bottom; }},
      {"caption-side: initial", [](const DeclaredStyle& d) { return d.caption_side.value() == CaptionSide::Top; }},
      {"empty-cells: hide", [](const DeclaredStyle& d) { return d.empty_cells == 1; }},
      {"empty-cells: show", [](const DeclaredStyle& d) { return d.empty_cells == 0; }},
      {"empty-cells: inherit", [](const DeclaredStyle& d) { return d.empty_cells == 0; }},  // any other word
      {"table-layout: fixed", [](const DeclaredStyle& d) { return d.table_layout == 1; }},
      {"table-layout: auto", [](const DeclaredStyle& d) { return d.table_layout == 0; }},
      {"border-collapse: collapse", [](const DeclaredStyle& d) { return d.border_collapse == 0; }},
      {"border-collapse: separate", [](const DeclaredStyle& d) { return d.border_collapse == 1; }},
      {"text-wrap: balance",
       [](const DeclaredStyle& d) { return d.text_wrap_style.value() == TextWrapStyle::Balance; }},
      {"text-wrap-mode: nowrap",
       [](const DeclaredStyle& d) { return d.text_wrap_mode.value() == TextWrapMode::NoWrap; }},
      {"white-space-collapse: preserve",
       [](const DeclaredStyle& d) { return d.white_space.value() == WhiteSpace::PreWrap; }},
      {"text-underline-offset: 2px",
       [](const DeclaredStyle& d) { return d.text_underline_offset == UnderlineOffset::of_length(pts(1.5f)); }},
      {"background-blend-mode: multiply, screen",
       [](const DeclaredStyle& d) { return d.background_blend_modes && d.background_blend_modes->size() == 2; }},
      // Strings are read as strings, not as their bare text.
      {"hyphenate-character: \"=\"",
       [](const DeclaredStyle& d) {
         // The expected text is the single character between the quotes, so the quotes must be
         // gone by the time the value is stored.
         return d.hyphenate_character.kind == HyphenateCharacterValue::Kind::Text && d.hyphenate_character.text == "=";
       }},
      {"-WEBKIT-hyphenate-character: auto",
       [](const DeclaredStyle& d) { return d.hyphenate_character.kind == HyphenateCharacterValue::Kind::Auto; }},
  };
  for (const FieldCase& c : cases) {
    // A failing predicate reports only that it was false, so the trace is what names the row in
    // the output.
    SCOPED_TRACE(c.css);
    EXPECT_TRUE(c.holds(declare(c.css)));
  }
}

TEST(DeclareByName, CountersKeepTheLastEntryAndDefaults) {
  // One list covers three rules. In counter-reset the name a comes twice and its later entry wins;
  // in counter-increment x has no number; in counter-set n has none either, and its default
  // differs from that of increment.
  const DeclaredStyle d = declare("counter-reset: a 1 b a 2; counter-increment: x y 3; counter-set: n");
  // The three lists are dereferenced below, so the test has to stop here if one is missing.
  ASSERT_TRUE(d.counter_reset && d.counter_increment && d.counter_set);
  // Three entries were written, but the first a is dropped, which leaves b with 0 and then a with
  // 2. The survivor keeps the place of the last mention, not of the first.
  ASSERT_EQ(d.counter_reset->size(), 2u);
  EXPECT_EQ((*d.counter_reset)[0].name, "b");
  EXPECT_EQ((*d.counter_reset)[0].value, 0);
  EXPECT_EQ((*d.counter_reset)[1].name, "a");
  EXPECT_EQ((*d.counter_reset)[1].value, 2);
  ASSERT_EQ(d.counter_increment->size(), 2u);
  // A counter without a number steps by 1 in counter-increment, whereas counter-reset and
  // counter-set give it 0.
  EXPECT_EQ((*d.counter_increment)[0].value, 1);
  EXPECT_EQ((*d.counter_increment)[1].value, 3);
  ASSERT_EQ(d.counter_set->size(), 1u);
  EXPECT_EQ((*d.counter_set)[0].value, 0);
}

// The direct call matches names exactly: a space on either side or a capital letter is enough to
// miss the filter row. Real properties such as text-align and list-style also belong here, because
// they have no row in this function.
TEST(DeclareByName, UnknownNamesChangeNothing) {
  for (const char* name : {"-webkit-filter", "-moz-box-shadow", " filter", "filter ", "Filter", "text-align",
                           "list-style", "foo-bar", "", "-"}) {
    SCOPED_TRACE(name);
    // The value would be a valid filter, so a name wrongly taken for filter would leave something
    // in the style and fail the check.
    EXPECT_TRUE(is_empty(by_name(name, "blur(2px)")));
  }
  // The same holds through a whole list: well-known properties such as cursor, transition and
  // fill, and even all, leave the style empty.
  EXPECT_TRUE(is_empty(declare("foo-bar: 1px; cursor: pointer; transition: all 1s; fill: red; all: initial")));
}

// revert-layer, in any case and with white space around it, marks the
// names whose rows test for it.
TEST(DeclareByName, RevertLayerMarksTheTestedNames) {
  struct Case {
    const char* name;
    // Indices into revert_flags. It is a list because the overflow shorthand marks both of its
    // axes, while the other rows mark one flag each.
    std::vector<std::size_t> flags;
  } cases[] = {
      {"filter", {revert_flag::kFilter}},
      {"backdrop-filter", {revert_flag::kBackdropFilter}},
      {"box-shadow", {revert_flag::kBoxShadow}},
      {"text-shadow", {revert_flag::kTextShadow}},
      {"clip-path", {revert_flag::kClipPath}},
      {"mask", {revert_flag::kMask}},
      {"-webkit-mask-image", {revert_flag::kMask}},
      {"will-change", {revert_flag::kWillChange}},
      {"writing-mode", {revert_flag::kWritingMode}},
      {"isolation", {revert_flag::kIsolation}},
      {"mix-blend-mode", {revert_flag::kMixBlendMode}},
      {"overflow", {revert_flag::kOverflowX, revert_flag::kOverflowY}},
      {"overflow-x", {revert_flag::kOverflowX}},
      {"overflow-y", {revert_flag::kOverflowY}},
      {"overflow-inline", {revert_flag::kOverflowInline}},
      {"overflow-block", {revert_flag::kOverflowBlock}},
      {"outline-offset", {revert_flag::kOutlineOffset}},
  };
  for (const Case& c : cases) {
    for (const char* spelling : {"revert-layer", "  REVERT-Layer  "}) {
      SCOPED_TRACE(std::string(c.name) + ": " + spelling);
      DeclaredStyle d = by_name(c.name, spelling);
      for (const std::size_t f : c.flags) {
        EXPECT_EQ(d.revert_flags[f], 1);
        // Each expected flag is cleared once it has been checked. What is left must then be an
        // empty style, so a stray flag or a value written next to the flag fails the is_empty
        // check.
        d.revert_flags[f] = 0;
      }
      EXPECT_TRUE(is_empty(d));  // nothing else declared, no other flag
    }
  }
  // Elsewhere revert-layer goes to the property's reader: opacity takes it
  // like initial.
  const DeclaredStyle opacity = by_name("opacity", "revert-layer");
  EXPECT_EQ(opacity.opacity.kind, OpacityValue::Kind::Initial);
  EXPECT_TRUE(revert_flags_empty(opacity.revert_flags));
}

// Runs three declarations over one field in turn. Each must undo the form left by the one before:
// the flag gives way to a length, and the length to pending text.
TEST(DeclareByName, RevertLayerThenValueClearsTheFlag) {
  DeclaredStyle d = by_name("outline-offset", "revert-layer");
  d = by_name("outline-offset", "3pt", d);
  EXPECT_EQ(d.outline_offset, pts(3));
  EXPECT_EQ(d.revert_flags[revert_flag::kOutlineOffset], 0);
  d = by_name("outline-offset", "var(--Gap)", d);
  // A value with var() cannot be a length yet, so the 3pt from before has to go. If it stayed, the
  // style would hold an outdated length beside the newer raw text.
  EXPECT_FALSE(d.outline_offset.is_set());
  EXPECT_EQ(d.outline_offset_raw, "var(--Gap)");
}

TEST(DeclareByName, BorderShorthandParts) {
  // The width and style are known at once and go to all four sides, 1px becoming 0.75pt. Only the
  // colour has to wait for the variable.
  const DeclaredStyle d = by_name("border", "1px solid var(--Edge)");
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(d.border_width.lengths[i], pts(0.75f));
    EXPECT_EQ(d.border_style[i], static_cast<std::uint8_t>(LineStyle::Solid));
  }
  // From the shorthand the pending colour is stored as the bare variable name. The
  // border-top-color longhand further down keeps the whole var(--X) text, so code that reads these
  // fields has to accept both forms.
  EXPECT_EQ(d.border_top_color_raw, "--Edge");
  EXPECT_EQ(d.border_left_color_raw, "--Edge");

  // With color-mix() only the colour item waits, not the width and style.
  const DeclaredStyle mix = by_name("border-top", "2px dashed color-mix(in srgb, red, blue)");
  ASSERT_TRUE(mix.border_top_color_raw.has_value());
  // A search limited to position 0 tests for a prefix. The stored text must begin with the
  // function, which shows that 2px and dashed were split off first.
  EXPECT_EQ(mix.border_top_color_raw->rfind("color-mix(", 0), 0u);
  EXPECT_EQ(mix.border_top_color_raw->find("dashed"), std::string::npos);
  EXPECT_FALSE(mix.border_bottom_color_raw.has_value());

  const DeclaredStyle pending = by_name("border-top-color", "var(--X)");
  EXPECT_EQ(pending.border_top_color_raw, "var(--X)");
  EXPECT_FALSE(pending.border_top_color.is_set());

  const DeclaredStyle blended = by_name("border-color", "rgba(255, 0, 0, 0.5)");
  ASSERT_EQ(blended.border_right_color.kind, StyleColor::Kind::Rgb);
  // Half of 255 is 127.5, so the stored alpha is 127/255 or 128/255, about 0.498 or 0.502. Both
  // lie just within the 0.002 tolerance, which kEps need not allow.
  EXPECT_NEAR(blended.border_right_color.color.a, 0.5f, 0.002f);  // an 8-bit alpha
  EXPECT_NEAR(blended.border_right_color.color.g, 0.0f, kEps);
  EXPECT_NEAR(blended.border_right_color.color.r, 1.0f, kEps);

  // A product of one variable and a number is kept as the variable name and a factor, so
  // calc(var(--w) * -2) becomes --w and -2. The sign has to survive in the factor.
  const DeclaredStyle width = by_name("border-inline-start-width", "calc(var(--w) * -2)");
  ASSERT_TRUE(width.border_inline_start_width_raw.has_value());
  EXPECT_EQ(width.border_inline_start_width_raw->text, "--w");
  EXPECT_EQ(width.border_inline_start_width_raw->factor, -2.0f);
}

TEST(DeclareByName, OutlineParts) {
  const DeclaredStyle d = by_name("outline", "2px dotted #00ff00");
  EXPECT_EQ(d.outline_width, pts(1.5f));
  EXPECT_EQ(d.outline_style, static_cast<std::uint8_t>(LineStyle::Dotted));
  // outline_visible follows from the style: dotted sets it to 1, and the outline-style longhand
  // with none sets it to 0 below. Both the shorthand and the longhand have to keep it in step.
  EXPECT_EQ(d.outline_visible, 1);
  EXPECT_EQ(d.outline_color, StyleColor::rgb(canvas::Color{0, 1, 0}));
  const DeclaredStyle none = by_name("outline-style", "none");
  EXPECT_EQ(none.outline_visible, 0);
}

TEST(DeclareByName, BorderSpacingNeedsEveryGivenValue) {
  struct Case {
    const char* value;
    // An empty expected value stands for a field that was left undeclared. A single length fills
    // both axes, and a third length is ignored, so 2px 4px 6px gives 1.5pt and 3pt.
    BorderSpacingValue expected;
  } cases[] = {
      {"2px", {pts(1.5f), pts(1.5f)}},
      {"2px 4px 6px", {pts(1.5f), pts(3)}},
      {"2cqw 4px", {}},  // the first value does not convert: nothing
      {"4px 2cqw", {}},  // nor the second
      {"var(--s)", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(by_name("border-spacing", c.value).border_spacing, c.expected);
    // The same value goes through the direct call and through a declaration list, and both routes
    // must end in the same field value.
    EXPECT_EQ(declare(std::string("border-spacing: ") + c.value).border_spacing, c.expected);
  }
}

// Layers that are all none remove an image an earlier declaration set.
TEST(DeclareByName, BackgroundImageNoneClearsLayers) {
  DeclaredStyle d = by_name("background-image", "url(Logo.PNG)");
  ASSERT_TRUE(d.background_paint.has_value());
  // The keyword matches in any case, and two none layers count as no layers at all. Both the layer
  // list and the single paint must be emptied, or the old logo would still be there through one of
  // them.
  d = by_name("background-image", "none, NONE", d);
  EXPECT_EQ(d.background_layers, std::vector<BackgroundPaint>{});
  EXPECT_FALSE(d.background_paint.has_value());
  // One var() among the layers holds back the whole value: the raw text keeps the leading none as
  // well, not just the part with the variable.
  d = by_name("background-image", "none, var(--Layer)", d);
  EXPECT_EQ(d.background_raw, "none, var(--Layer)");
}

TEST(DeclareByName, GapNamesShareOneField) {
  DeclaredStyle d = by_name("row-gap", "2px");
  d = by_name("column-gap", "4px", d);
  // The later declaration wins, so column-gap at 4px replaces the 1.5pt from row-gap. The two axes
  // cannot hold different gaps.
  EXPECT_EQ(d.gap, pts(3));
  d = by_name("gap", "var(--G)", d);
  EXPECT_EQ(d.gap_raw, "var(--G)");
}

TEST(DeclareByName, TransformRows) {
  DeclaredStyle d = by_name("rotate", "90deg");
  ASSERT_TRUE(d.rotate.is_list());
  // Once a value contains var(), its text is kept whole without checking the rest, so the trailing
  // word does not cause a rejection. The earlier 90deg list must be dropped.
  d = by_name("rotate", "var(--R) junk", d);
  EXPECT_FALSE(d.rotate.is_set());
  EXPECT_EQ(d.rotate_raw, "var(--R) junk");
  d = by_name("rotate", "none", d);
  // The keyword none is a declared, empty list, which is different from an unset one. It also has
  // to remove the pending text, or both forms would be present.
  EXPECT_EQ(d.rotate, TransformListValue::list({}));
  EXPECT_FALSE(d.rotate_raw.has_value());
  // The transform row has no revert flag of its own: like opacity, it reads revert-layer as
  // initial.
  EXPECT_EQ(by_name("transform", "revert-layer").transform_list, TransformListValue::initial());

  const DeclaredStyle origin = by_name("transform-origin", "left top");
  EXPECT_EQ(origin.transform_origin,
            (TransformOriginValue{TransformOriginValue::State::Value, Length::percent(0), Length::percent(0)}));
  EXPECT_EQ(by_name("transform-origin", "inherit").transform_origin.state, TransformOriginValue::State::Inherit);
}

// Custom properties are keys as written: --Brand and --brand are two.
TEST(DeclareByName, CustomPropertiesKeepTheirNames) {
  const DeclaredStyle d = declare("--Brand: red; --brand: blue; --Main-Color: Var(--Brand)");
  // The raw map holds all three properties, whatever their value. The typed maps hold only what
  // the value reads as: two colours here, and a text for the one that refers to another variable.
  EXPECT_EQ(d.custom_raw.size(), 3u);
  ASSERT_TRUE(d.custom_colors.contains("--Brand"));
  ASSERT_TRUE(d.custom_colors.contains("--brand"));
  EXPECT_EQ(d.custom_colors.at("--Brand"), (canvas::Color{1, 0, 0}));
  EXPECT_EQ(d.custom_colors.at("--brand"), (canvas::Color{0, 0, 1}));
  EXPECT_TRUE(d.custom_texts.contains("--Main-Color"));
  EXPECT_FALSE(d.custom_raw.contains("--main-color"));
  // A later declaration of the same name replaces every form of the first.
  const DeclaredStyle twice = declare("--x: red; --x: 12pt");
  EXPECT_FALSE(twice.custom_colors.contains("--x"));
  EXPECT_EQ(twice.custom_lengths.at("--x"), pts(12));
}

}  // namespace
}  // namespace qv::style
