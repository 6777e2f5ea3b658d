// Transforms and the text properties: typed values through the group's own
// applier table, and whole declaration lists (typed and unparsed) through
// apply_declarations.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "apply_fixture.h"
#include "css/values/declaration.h"
#include "style/declare/detail/appliers.h"
#include "style/values/text_keywords.h"

namespace qv::style {
namespace {

namespace cv = css::values;
using cv::PropertyId;
using test::declare;
using test::declare_into;

// One typed value applied through the text group's table alone.
DeclaredStyle typed(PropertyId id, std::string_view value, DeclaredStyle d = DeclaredStyle::empty()) {
  // The braces null every entry. With just the text group registered, a null entry afterwards
  // means the property does not belong to that group.
  declare_detail::ApplierTable table{};
  declare_detail::register_text_appliers(table);
  const auto parsed = cv::parse_property_value(id, value);
  // A non-fatal check, because the fatal gtest macros cannot be used in a function that returns a
  // value. The condition before the call then keeps an empty parse result or a null applier from
  // being used, and the record comes back unchanged.
  EXPECT_TRUE(parsed.has_value()) << value;
  const auto applier = table[static_cast<std::size_t>(id)];
  EXPECT_NE(applier, nullptr) << cv::property_name(id);
  if (parsed && applier) applier(id, *parsed, d);
  return d;
}

// Lengths are expected in points, so px figures from the CSS are multiplied by 0.75: 10px is
// pts(7.5f).
Length pts(float p) { return Length::points(Pt::from_f32(p)); }

Transform translate(Length x, Length y) { return Transform{Transform::Translate{x, y}}; }
// The angle is in radians, as the rotate(1rad) style rows below show by expecting exactly 1.0f.
Transform rotate(float a) { return Transform{Transform::Rotate{a}}; }
Transform scale(float x, float y) { return Transform{Transform::Scale{x, y}}; }
Transform skew(float x, float y) { return Transform{Transform::Skew{x, y}}; }
// The first four numbers have no unit and pass through. The last two are the translation, given
// here in points.
Transform matrix(float a, float b, float c, float d, float e, float f) {
  return Transform{Transform::Matrix{a, b, c, d, Pt::from_f32(e), Pt::from_f32(f)}};
}
// An empty list is still a set value: it is what none stores, and it differs from a field that was
// never declared.
TransformListValue list(TransformList steps) { return TransformListValue::list(std::move(steps)); }

TEST(DeclareTransforms, TypedFunctionsConvertStepByStep) {
  // Radians in one degree. Expected angles are written as products with it, so 90deg appears as
  // 90.0f * k and 100grad as 100 * 180 / 200 * k.
  constexpr float k = 0.017453292f;
  // Each function becomes one step, in source order. A missing or single-axis argument is filled
  // with the neutral value: translate(10px) gets y 0, scaleX(50%) gets y 1, and skew(10deg) gets y
  // 0. Three-dimensional spellings pass when they stay in the plane: a zero depth, a z scale of 1,
  // or an axis along z, where -1 turns the angle round. Matrix translations are px, so 8 and 4
  // become 6 and 3 points.
  struct Case {
    const char* css;
    TransformListValue expected;
  } cases[] = {
      {"translateX(10px) rotate(90deg)", list({translate(pts(7.5f), pts(0)), rotate(90.0f * k)})},
      {"translate(10px)", list({translate(pts(7.5f), pts(0))})},
      {"translateY(50%)", list({translate(pts(0), Length::percent(0.5f))})},
      {"translate3d(1em, 2px, 0)", list({translate(Length::em(1.0f), pts(1.5f))})},
      {"rotate3d(0, 0, -1, 90deg)", list({rotate(-(90.0f * k))})},
      {"rotateZ(1rad)", list({rotate(1.0f)})},
      {"rotate(100grad) rotate(0.25turn)", list({rotate(100.0f * 180.0f / 200.0f * k), rotate(0.25f * 360.0f * k)})},
      {"scale3d(2, 3, 1)", list({scale(2, 3)})},
      {"scale(2) scaleX(50%) scaleY(3)", list({scale(2, 2), scale(0.5f, 1), scale(1, 3)})},
      {"skew(10deg) skewX(5deg) skewY(1rad)", list({skew(10.0f * k, 0), skew(5.0f * k, 0), skew(0, 1.0f)})},
      {"matrix(1, 0, 0, 1, 40, 20)", list({matrix(1, 0, 0, 1, 30, 15)})},
      {"matrix3d(1,0,0,0, 0,1,0,0, 0,0,1,0, 8,4,0,1)", list({matrix(1, 0, 0, 1, 6, 3)})},
      {"none", list({})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.css);
    const DeclaredStyle d = typed(PropertyId::Transform, c.css);
    EXPECT_EQ(d.transform_list, c.expected);
    EXPECT_FALSE(d.transform_raw.has_value());
  }
}

// A function that is not two-dimensional refuses the whole list; the text
// readers then decide, and a list they refuse writes nothing.
TEST(DeclareTransforms, ThreeDimensionalFunctionsTakeTheTextRoute) {
  // A known list already in the record tells a refusal, which leaves it as it is, from a reset,
  // which would empty or replace it.
  const TransformListValue before = list({rotate(1.0f)});
  // The row with rotateX and rotate shows that one function outside the plane is enough: the plain
  // rotate beside it is not kept either.
  for (const char* css : {"rotate3d(1, 0, 0, 45deg)", "scale3d(2, 3, 1.5)", "translate3d(1px, 2px, 3px)",
                          "rotateX(10deg) rotate(5deg)", "perspective(100px)", "translateZ(4px)"}) {
    SCOPED_TRACE(css);
    DeclaredStyle start;
    start.transform_list = before;
    const DeclaredStyle d = typed(PropertyId::Transform, css, start);
    EXPECT_EQ(d.transform_list, before);
    EXPECT_FALSE(d.transform_raw.has_value());
  }
}

TEST(DeclareTransforms, IndividualProperties) {
  // Radians in one degree, as in the test above.
  constexpr float k = 0.017453292f;
  EXPECT_EQ(typed(PropertyId::Translate, "10px 20px").translate, list({translate(pts(7.5f), pts(15))}));
  EXPECT_EQ(typed(PropertyId::Translate, "none").translate, list({}));
  EXPECT_EQ(typed(PropertyId::Rotate, "45deg").rotate, list({rotate(45.0f * k)}));
  // Just the sign of the z axis counts, not its length: -2 gives the same turn as -1 would, minus
  // 90 degrees.
  EXPECT_EQ(typed(PropertyId::Rotate, "0 0 -2 90deg").rotate, list({rotate(-(90.0f * k))}));
  EXPECT_EQ(typed(PropertyId::Rotate, "none").rotate, list({}));
  EXPECT_EQ(typed(PropertyId::Scale, "2 3").scale, list({scale(2, 3)}));
  EXPECT_EQ(typed(PropertyId::Scale, "none").scale, list({}));
  // Each keeps its own list; none of them is merged into transform.
  const DeclaredStyle d = declare("translate: 4px; rotate: 90deg; scale: 2");
  // If one of the three were merged into transform, a later transform declaration would wipe it
  // out.
  EXPECT_FALSE(d.transform_list.is_set());
  EXPECT_TRUE(d.translate.is_list() && d.rotate.is_list() && d.scale.is_list());
  // A non-zero depth or a 3-D axis goes to the text readers, which refuse it.
  EXPECT_FALSE(typed(PropertyId::Translate, "10px 20px 5px").translate.is_set());
  EXPECT_FALSE(typed(PropertyId::Rotate, "x 45deg").rotate.is_set());
  EXPECT_FALSE(typed(PropertyId::Scale, "1 2 3").scale.is_set());
}

// A stored list and a pending text never stand together: the later
// declaration of the block decides, whichever form it has.
TEST(DeclareTransforms, LaterDeclarationDecidesBetweenListAndPendingText) {
  // The pending text replaces the list, and the capital letter in the name survives; custom
  // property names are case-sensitive, so a lowered name would no longer be found.
  const DeclaredStyle later_var = declare("transform: rotate(10deg); transform: var(--Spin)");
  EXPECT_FALSE(later_var.transform_list.is_set());
  EXPECT_EQ(later_var.transform_raw, "var(--Spin)");  // as written

  const DeclaredStyle later_list = declare("transform: var(--Spin); transform: rotate(10deg)");
  EXPECT_TRUE(later_list.transform_list.is_list());
  EXPECT_FALSE(later_list.transform_raw.has_value());

  // A CSS-wide keyword counts as a value here and removes the pending text just as a list does.
  const DeclaredStyle keyword = declare("rotate: var(--r); rotate: inherit");
  EXPECT_EQ(keyword.rotate, TransformListValue::inherit());
  EXPECT_FALSE(keyword.rotate_raw.has_value());

  // The whole expression is kept, not just the var() inside it, so that the multiplication can
  // still be done after substitution.
  const DeclaredStyle scale_var = declare("scale: 2; scale: calc(var(--s) * 2)");
  EXPECT_FALSE(scale_var.scale.is_set());
  EXPECT_EQ(scale_var.scale_raw, "calc(var(--s) * 2)");
}

// transform is not inherited, so unset means initial; revert is taken as initial as well. Keywords
// are matched without regard to case.
TEST(DeclareTransforms, UnparsedKeywords) {
  struct Case {
    const char* css;
    TransformListValue expected;
  } cases[] = {
      {"transform: inherit", TransformListValue::inherit()},
      {"transform: initial", TransformListValue::initial()},
      {"transform: unset", TransformListValue::initial()},
      {"transform: REVERT-LAYER", TransformListValue::initial()},  // no flag exists for it
      {"transform: revert", TransformListValue::initial()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.css);
    const DeclaredStyle d = declare(c.css);
    EXPECT_EQ(d.transform_list, c.expected);
    // Looks at the whole flag set, so a flag raised for some other property would be noticed too.
    EXPECT_TRUE(revert_flags_empty(d.revert_flags));
  }
}

TEST(DeclareTransforms, Origin) {
  using S = TransformOriginValue::State;
  // Builds a length mixed of points and a fraction of the box. The third member counts ems, which
  // the row with right 2em needs.
  auto calc = [](float pt, float percent) { return Length::calc(LengthMix{Pt::from_f32(pt), percent, 0, 0}); };
  // Offsets from the right or bottom edge are turned into offsets from the left or top: right 10px
  // is 100% minus 7.5pt, so calc(-7.5f, 1.0f), and right 25% is 0.75. Where nothing but the
  // percentage remains, a plain percent is expected, as with bottom 0px, which gives 1.0.
  struct Case {
    const char* css;
    Length x, y;
  } cases[] = {
      {"right 10px bottom 20px", calc(-7.5f, 1.0f), calc(-15.0f, 1.0f)},
      {"right bottom", Length::percent(1.0f), Length::percent(1.0f)},
      {"center top", Length::percent(0.5f), Length::percent(0.0f)},
      {"left 5px top 10%", pts(3.75f), Length::percent(0.1f)},
      {"right 25% bottom 0px", Length::percent(0.75f), Length::percent(1.0f)},
      {"right 2em top 0px", Length::calc(LengthMix{Pt(), 1.0f, -2.0f, 0}), pts(0)},
      {"10px 20px 30px", pts(7.5f), pts(15)},  // the depth is ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.css);
    const DeclaredStyle d = typed(PropertyId::TransformOrigin, c.css);
    EXPECT_EQ(d.transform_origin, (TransformOriginValue{S::Value, c.x, c.y}));
  }
  // An unset origin becomes initial, since the property is not inherited.
  EXPECT_EQ(declare("transform-origin: inherit").transform_origin.state, S::Inherit);
  EXPECT_EQ(declare("transform-origin: unset").transform_origin.state, S::Initial);
}

// Gives an enumerator as the byte the record stores, so that fields of different enum types can
// share one table column.
template <class E>
std::uint8_t code(E e) {
  return static_cast<std::uint8_t>(e);
}

TEST(DeclareTextKeywords, TypedKeywordsStoreTheirCodes) {
  struct Case {
    const char* css;
    // Picks the field to check. Lambdas without a capture convert to this plain function pointer,
    // which lets each row read a different field.
    std::uint8_t (*read)(const DeclaredStyle&);
    std::uint8_t expected;
  } cases[] = {
      {"text-align: match-parent", [](const DeclaredStyle& d) { return d.text_align.code; }, code(TextAlign::Start)},
      {"text-align: justify-all", [](const DeclaredStyle& d) { return d.text_align.code; },
       code(TextAlign::JustifyAll)},
      {"text-align-last: match-parent", [](const DeclaredStyle& d) { return d.text_align_last.code; },
       code(TextAlignLast::Start)},
      {"text-align-last: justify", [](const DeclaredStyle& d) { return d.text_align_last.code; },
       code(TextAlignLast::Justify)},
      {"word-break: break-all; overflow-wrap: anywhere", [](const DeclaredStyle& d) { return d.word_break.code; },
       code(WordBreak::Anywhere)},
      {"overflow-wrap: anywhere; word-break: keep-all", [](const DeclaredStyle& d) { return d.word_break.code; },
       code(WordBreak::KeepAll)},
      {"word-wrap: break-word", [](const DeclaredStyle& d) { return d.word_break.code; }, code(WordBreak::BreakWord)},
      {"line-break: strict", [](const DeclaredStyle& d) { return d.line_break.code; }, code(LineBreak::Strict)},
      {"hyphens: manual", [](const DeclaredStyle& d) { return d.hyphens.code; }, code(Hyphens::Manual)},
      {"text-justify: inter-character", [](const DeclaredStyle& d) { return d.text_justify.code; },
       code(TextJustify::InterCharacter)},
      {"direction: rtl", [](const DeclaredStyle& d) { return d.direction.code; }, code(Direction::Rtl)},
      {"text-transform: capitalize", [](const DeclaredStyle& d) { return d.text_transform.code; },
       code(TextTransform::Capitalize)},
      {"white-space: pre-wrap", [](const DeclaredStyle& d) { return d.white_space.code; }, code(WhiteSpace::PreWrap)},
      {"white-space: nowrap", [](const DeclaredStyle& d) { return d.text_wrap_mode.code; },
       code(TextWrapMode::NoWrap)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.css);
    EXPECT_EQ(c.read(declare(c.css)), c.expected);
  }
}

// A typed value clears the revert-layer flag and the pending text an
// earlier declaration of the block left.
TEST(DeclareTextKeywords, TypedValueClearsEarlierFlagAndPendingText) {
  // Without the reset the record would hold center and, at the same time, a request to fall back
  // to the layer below.
  const DeclaredStyle flagged = declare("text-align: revert-layer; text-align: center");
  EXPECT_EQ(flagged.text_align.code, code(TextAlign::Center));
  EXPECT_EQ(flagged.revert_flags[revert_flag::kTextAlign], 0);

  const DeclaredStyle pending = declare("hyphens: var(--h); hyphens: auto");
  EXPECT_EQ(pending.hyphens.code, code(Hyphens::Auto));
  EXPECT_FALSE(pending.hyphens_raw.has_value());

  const DeclaredStyle line = declare("line-break: var(--L); line-break: loose");
  EXPECT_EQ(line.line_break.code, code(LineBreak::Loose));
  EXPECT_FALSE(line.line_break_raw.has_value());
}

// A combination cannot be held by the single code, so uppercase full-width stores nothing at all,
// not even its uppercase half. none is a real code and differs from not set.
TEST(DeclareTextKeywords, TextTransformNeedsExactlyOneCaseKeyword) {
  EXPECT_FALSE(declare("text-transform: uppercase full-width").text_transform.is_set());
  EXPECT_EQ(declare("text-transform: none").text_transform.code, code(TextTransform::None));
}

TEST(DeclareTextKeywords, TextAlignUnparsedHasNoEffectButRevertLayerMarks) {
  // Neither text changes the field: the right alignment declared first must still be there.
  for (const char* css : {"text-align: inherit", "text-align: var(--a)"}) {
    SCOPED_TRACE(css);
    DeclaredStyle d = declare("text-align: right");
    declare_into(d, css);
    EXPECT_EQ(d.text_align.code, code(TextAlign::Right));
  }
  DeclaredStyle d = declare("text-align: right");
  // revert-layer is the exception: it removes the stored value and raises the flag in the same
  // step.
  declare_into(d, "text-align: revert-layer");
  EXPECT_FALSE(d.text_align.is_set());
  EXPECT_EQ(d.revert_flags[revert_flag::kTextAlign], 1);
}

TEST(DeclareTextSpacing, SpacingsTabSizeAndIndent) {
  // 2px becomes 1.5pt, normal spacing is stored as 0pt, and the two keywords after the indent go
  // to markers of their own beside the length.
  const DeclaredStyle d = declare(
      "letter-spacing: 2px; word-spacing: normal; tab-size: 4; text-indent: 1em hanging each-line");
  EXPECT_EQ(d.letter_spacing, pts(1.5f));
  EXPECT_EQ(d.word_spacing, pts(0));
  EXPECT_EQ(d.tab_size, TabSize::of_spaces(4));
  EXPECT_EQ(d.text_indent, Length::em(1.0f));
  EXPECT_EQ(d.text_indent_hanging, 1);
  EXPECT_EQ(d.text_indent_each_line, 1);
  // A length is tagged differently from a count of spaces, so 12pt cannot be mistaken for twelve
  // spaces.
  EXPECT_EQ(declare("tab-size: 12pt").tab_size, TabSize::of_length(pts(12)));

  // Keywords are not treated alike: inherit is kept as such, while initial word spacing is at once
  // replaced by its value.
  const DeclaredStyle wide = declare("letter-spacing: inherit; word-spacing: initial; tab-size: inherit");
  EXPECT_EQ(wide.letter_spacing, Length::inherit());
  EXPECT_EQ(wide.word_spacing, pts(0));  // initial spacing is normal, 0 pt
  EXPECT_EQ(wide.tab_size.tag, TabSize::kInherit);
}

TEST(DeclareTextDecoration, Shorthand) {
  // The shorthand also writes the parts that were left out: the colour becomes currentcolor, and
  // thickness and style become initial. Values from an earlier declaration therefore do not show
  // through.
  const DeclaredStyle d = declare("text-decoration: underline");
  EXPECT_EQ(d.text_decoration, TextDecorationLine::lines(true, false, false));
  EXPECT_EQ(d.text_decoration_color, StyleColor::of(StyleColor::Kind::CurrentColor));
  EXPECT_EQ(d.text_decoration_thickness.tag, DecorationThickness::kInitial);
  EXPECT_EQ(d.text_decoration_style, text_decoration_style::kInitial);

  // The parts are recognised by their type, not their place, and 2px is stored as 1.5pt. The third
  // argument of lines is line-through.
  const DeclaredStyle full = declare("text-decoration: line-through wavy red 2px");
  EXPECT_EQ(full.text_decoration, TextDecorationLine::lines(false, false, true));
  EXPECT_EQ(full.text_decoration_style, text_decoration_style::kWavy);
  EXPECT_EQ(full.text_decoration_color, StyleColor::rgb(canvas::Color{1, 0, 0}));
  EXPECT_EQ(full.text_decoration_thickness, DecorationThickness::of_length(pts(1.5f)));
}

TEST(DeclareTextDecoration, Longhands) {
  // blink has no place in the record and is dropped, while the underline next to it is kept.
  EXPECT_EQ(declare("text-decoration-line: underline blink").text_decoration,
            TextDecorationLine::lines(true, false, false));
  EXPECT_EQ(declare("text-decoration-line: none").text_decoration, TextDecorationLine::none());
  EXPECT_EQ(declare("text-decoration-style: dotted").text_decoration_style, text_decoration_style::kDotted);
  EXPECT_EQ(declare("text-decoration-thickness: 3px").text_decoration_thickness,
            DecorationThickness::of_length(pts(2.25f)));
  EXPECT_EQ(declare("text-decoration-color: currentcolor").text_decoration_color,
            StyleColor::of(StyleColor::Kind::CurrentColor));
  // The alpha is stored with the colour and is not blended away here.
  const DeclaredStyle blended = declare("text-decoration-color: rgba(0, 0, 255, 0.5)");
  EXPECT_EQ(blended.text_decoration_color, StyleColor::rgb(canvas::Color{0.0f, 0.0f, 1.0f, 0.5f}));

  // The pending text has a field of its own, and the typed colour stays not set until the variable
  // is known.
  const DeclaredStyle pending = declare("text-decoration-color: var(--Ink)");
  EXPECT_FALSE(pending.text_decoration_color.is_set());
  EXPECT_EQ(pending.text_decoration_color_raw, "var(--Ink)");
}

TEST(DeclareTextShadow, ListsAndPendingTexts) {
  const DeclaredStyle d = declare("text-shadow: 1px 2px red");
  // A fatal check, as is the size check after it: reading the first item of an empty list would be
  // undefined.
  ASSERT_TRUE(d.text_shadow.is_list());
  ASSERT_EQ(d.text_shadow.items.size(), 1u);
  EXPECT_EQ(d.text_shadow.items[0].offset_x, pts(0.75f));
  EXPECT_EQ(declare("text-shadow: none").text_shadow, TextShadowValue::list({}));
  // When just the colour waits for a variable, the shadow is already a list with typed offsets,
  // and the text is kept inside its item. When the whole value is a var(), as further down,
  // nothing can be typed and the text goes to text_shadow_raw.
  const DeclaredStyle pending = declare("text-shadow: 1px 1px var(--Glow)");
  ASSERT_TRUE(pending.text_shadow.is_list());
  ASSERT_EQ(pending.text_shadow.items.size(), 1u);
  EXPECT_EQ(pending.text_shadow.items[0].color_text, "var(--Glow)");  // the colour waits, as written
  const DeclaredStyle whole = declare("text-shadow: var(--Shadow)");
  EXPECT_EQ(whole.text_shadow_raw, "var(--Shadow)");
}

TEST(DeclareTextUnparsed, WideKeywordsAndPendingTexts) {
  // One record takes all the declarations, which also shows that the properties do not disturb
  // each other. Keywords, pending texts and one ordinary value are mixed on purpose.
  const DeclaredStyle d = declare(
      "text-transform: inherit; white-space: var(--Ws); tab-size: initial; word-break: inherit; "
      "line-break: initial; hyphens: var(--Hy); text-align-last: inherit; text-justify: var(--J); "
      "word-spacing: normal; letter-spacing: inherit; text-indent: inherit; text-decoration-line: inherit; "
      "text-decoration-style: initial; text-decoration-thickness: inherit; direction: initial");
  EXPECT_TRUE(d.text_transform.is_inherit());
  // white-space puts a marker in front of its text, unlike hyphens and text-justify, whose texts
  // are stored as written.
  EXPECT_EQ(d.white_space_raw, std::string(kWhiteSpaceShorthandMarker) + "var(--Ws)");
  EXPECT_EQ(d.tab_size.tag, TabSize::kInitial);
  EXPECT_TRUE(d.word_break.is_inherit());
  EXPECT_TRUE(d.line_break.is_initial());
  EXPECT_EQ(d.hyphens_raw, "var(--Hy)");
  EXPECT_TRUE(d.text_align_last.is_inherit());
  EXPECT_EQ(d.text_justify_raw, "var(--J)");
  EXPECT_EQ(d.word_spacing, pts(0));
  EXPECT_EQ(d.letter_spacing, Length::inherit());
  EXPECT_EQ(d.text_indent, Length::inherit());
  // The decoration lines have no separate keyword field; inherit is carried as a special code in
  // the underline member.
  EXPECT_EQ(d.text_decoration.underline, TextDecorationLine::kInherit);
  EXPECT_EQ(d.text_decoration_style, text_decoration_style::kInitial);
  EXPECT_EQ(d.text_decoration_thickness.tag, DecorationThickness::kInherit);
  EXPECT_TRUE(d.direction.is_initial());
}

}  // namespace
}  // namespace qv::style
