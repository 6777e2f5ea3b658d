/*
 * Checks the driver that settles the pending texts of a ComputedStyle. resolve_deferred_properties
 * reads them against the style's custom properties, stores typed values or a substitute on
 * failure, and brings dependent fields up to date, such as the effective transform and a
 * decoration colour that follows the text colour. Font size and line height have calls of their
 * own and keep their text on failure. Further tests cover a listing of failing texts, a syntax
 * check for registered properties and the lookup for value readers; the last ones run whole CSS
 * through the cascade.
 */
#include "style/resolve/deferred.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "style/cascade/custom_properties.h"
#include "style/cascade/match_element.h"
#include "style/cascade/stylesheet.h"
#include "style/values/font_shorthand.h"
#include "style/values/transform.h"

namespace qv::style {
namespace {

ComputedStyle style_with(std::initializer_list<std::pair<const char*, const char*>> props) {
  ComputedStyle s = ComputedStyle::root(Pt::from_milli(12000));
  for (const auto& [name, value] : props) set_custom_property(s, name, value);
  return s;
}

Length pts(std::int64_t milli) { return Length::points(Pt::from_milli(milli)); }

// Compares with a small tolerance, since channels such as 128/255 have no exact float form. Alpha
// is 1 by default, so a call without it also checks that the colour is opaque.
void expect_color(const Color& got, float r, float g, float b, float a = 1.0f) {
  EXPECT_NEAR(got.r, r, 1e-5);
  EXPECT_NEAR(got.g, g, 1e-5);
  EXPECT_NEAR(got.b, b, 1e-5);
  EXPECT_NEAR(got.a, a, 1e-5);
}

// A length whose var() does not resolve is invalid at computed-value time:
// the initial value, not the one an earlier declaration left.
TEST(DeferredDriver, FailedLengthsTakeTheInitialValue) {
  ComputedStyle s = style_with({{"--w", "20px"}});
  s.width = pts(37500);
  s.width_raw = "var(--undefined)";
  // 20px * 2 is 40px, 30 pt. The gap below resolves to two lengths where one is wanted, so it
  // counts as failed and falls to zero.
  s.height_raw = "calc(var(--w) * 2)";
  s.gap_raw = "var(--w) var(--w)";
  resolve_deferred_properties(s);
  EXPECT_EQ(s.width, Length::auto_());
  EXPECT_EQ(s.height, pts(30000));
  EXPECT_EQ(s.gap, Length::zero());
  // The texts are dropped on failure as well as on success, so a second run would not try them
  // again.
  EXPECT_FALSE(s.width_raw || s.height_raw || s.gap_raw);
}

TEST(DeferredDriver, OutlineOffsetAndThicknessRules) {
  struct Case {
    Length custom;
    Length expected_offset;
  };
  // A custom property can hold the initial and inherit lengths: the first gives zero, the second
  // leaves the 4 pt already in the style. A negative offset is kept as it is.
  const Case cases[] = {
      {Length::initial(), Length::zero()},
      {Length::inherit(), pts(4000)},
      {pts(-1500), pts(-1500)},
  };
  for (const Case& c : cases) {
    ComputedStyle s = ComputedStyle::root(Pt::from_milli(12000));
    s.custom_lengths.insert_or_assign("--o", c.custom);
    // This raw text is no length, so the expected results have to come from the entry in
    // custom_lengths.
    s.custom_raw.insert_or_assign("--o", "x");
    s.outline_offset = pts(4000);
    s.outline_offset_raw = "var(--o)";
    resolve_deferred_properties(s);
    EXPECT_EQ(s.outline_offset, c.expected_offset);
  }

  struct Thickness {
    const char* value;
    DecorationThickness expected;
  };
  // Unlike the offset, a plain negative thickness is refused and becomes auto. A calc() with a
  // percentage is kept, as its sign depends on the base: 10% less 2px is held as 0.1 and -1.5 pt.
  const Thickness thicknesses[] = {
      {"-2px", DecorationThickness::of(DecorationThickness::kAuto)},
      {"2px", DecorationThickness::of_length(pts(1500))},
      {"calc(10% - 2px)", DecorationThickness::of_length(Length::calc(LengthMix{Pt::from_milli(-1500), 0.1f, 0, 0}))},
      {"from-font", DecorationThickness::of(DecorationThickness::kFromFont)},
  };
  for (const Thickness& t : thicknesses) {
    ComputedStyle s = style_with({{"--t", t.value}});
    s.text_decoration_thickness_raw = "var(--t)";
    resolve_deferred_properties(s);
    EXPECT_EQ(s.text_decoration_thickness, t.expected) << t.value;
  }
}

// A translucent custom colour keeps its alpha once, not composited (nor
// its alpha applied twice), and currentcolor carries it on.
TEST(DeferredDriver, ColoursKeepTheirAlphaAndCurrentColorFollows) {
  ComputedStyle s = style_with({{"--c", "rgba(0, 0, 0, 0.5)"}, {"--b", "currentcolor"}});
  s.color_raw = "var(--c)";
  // currentcolor has to see the text colour resolved in this same call, so the text colour must be
  // settled before the border.
  s.border_color_raw = "var(--b)";
  resolve_deferred_properties(s);
  expect_color(s.color, 0.0f, 0.0f, 0.0f, 0.5f);
  ASSERT_TRUE(s.border_color);
  expect_color(*s.border_color, 0.0f, 0.0f, 0.0f, 0.5f);
  // Step 34: the decoration colour follows the resolved text colour.
  EXPECT_TRUE(s.text_decoration_color_current);
  expect_color(s.text_decoration_color, 0.0f, 0.0f, 0.0f, 0.5f);
}

TEST(DeferredDriver, DecorationColourStopsFollowingWhenResolved) {
  ComputedStyle s = style_with({{"--d", "blue"}, {"--c", "red"}});
  s.color_raw = "var(--c)";
  s.text_decoration_color_raw = "var(--d)";
  resolve_deferred_properties(s);
  // A resolved colour of its own clears the flag; otherwise the following step would overwrite the
  // blue with the red text colour.
  EXPECT_FALSE(s.text_decoration_color_current);
  expect_color(s.text_decoration_color, 0, 0, 1);

  ComputedStyle failed = style_with({{"--c", "red"}});
  failed.color_raw = "var(--c)";
  failed.text_decoration_color_raw = "var(--undefined)";
  resolve_deferred_properties(failed);
  // With no usable colour the flag stays set, so the decoration takes the red just resolved for
  // the text.
  EXPECT_TRUE(failed.text_decoration_color_current);
  expect_color(failed.text_decoration_color, 1, 0, 0);
}

// The shorthand writes border_color only; each side resolves its own text,
// and a plain side value from a later rule stays.
TEST(DeferredDriver, BorderShorthandAgainstASide) {
  ComputedStyle s = style_with({{"--b", "green"}, {"--t", "red"}});
  s.border_color_raw = "var(--b)";
  s.border_top_color_raw = "var(--t)";
  s.border_right_color = Color{0, 0, 1};  // border-right-color: blue in a later rule
  resolve_deferred_properties(s);
  ASSERT_TRUE(s.border_color && s.border_top_color && s.border_right_color);
  expect_color(*s.border_color, 0, 128.0f / 255.0f, 0);
  expect_color(*s.border_top_color, 1, 0, 0);
  expect_color(*s.border_right_color, 0, 0, 1);
  // Sides with neither a text nor a value stay unset: the driver does not copy border_color into
  // them.
  EXPECT_FALSE(s.border_bottom_color.has_value());
  EXPECT_FALSE(s.border_left_color.has_value());
}

TEST(DeferredDriver, TransformListIsRebuiltInItsOrder) {
  ComputedStyle s = style_with({{"--tx", "translate(10px, 0)"}, {"--tr", "10px 5px"}});
  s.rotate = *parse_rotate("45deg");
  s.scale = *parse_scale("2");
  s.transform_list = *parse_transform_list("skewX(10deg)");
  s.translate_raw = "var(--tr)";
  resolve_deferred_properties(s);
  // The order is translate, rotate, scale, then the transform list, although translate was the one
  // pending. Transforms do not commute in general, so another order could give another result.
  TransformList expected = *parse_translate("10px 5px");
  for (const TransformList* l : {&s.rotate, &s.scale, &s.transform_list}) {
    expected.insert(expected.end(), l->begin(), l->end());
  }
  EXPECT_EQ(s.transform, expected);

  // A rotate that does not resolve is none: the effective list is what
  // the other lists hold.
  ComputedStyle failed = style_with({});
  failed.rotate = *parse_rotate("45deg");
  failed.transform_list = *parse_transform_list("scale(3)");
  // Sets up an effective list that still has the 45deg rotation, so the last check fails unless
  // the list is built anew after rotate is emptied.
  failed.transform = failed.rotate;
  failed.transform.insert(failed.transform.end(), failed.transform_list.begin(), failed.transform_list.end());
  failed.rotate_raw = "var(--missing)";
  resolve_deferred_properties(failed);
  EXPECT_TRUE(failed.rotate.empty());
  EXPECT_EQ(failed.transform, *parse_transform_list("scale(3)"));
}

TEST(DeferredDriver, BackgroundGivesAColourOrLayers) {
  {
    ComputedStyle s = style_with({{"--bg", "red"}});
    s.background_raw = "var(--bg)";
    resolve_deferred_properties(s);
    ASSERT_TRUE(s.background);
    expect_color(*s.background, 1, 0, 0);
    EXPECT_TRUE(s.background_layers.empty());
  }
  {
    ComputedStyle s = style_with({{"--a", "red"}, {"--b", "blue"}});
    s.background_raw = "linear-gradient(var(--a), var(--b)), url(x.png)";
    resolve_deferred_properties(s);
    // The comma inside the gradient must not split it: the text has one top-level comma and so two
    // layers.
    ASSERT_EQ(s.background_layers.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<canvas::background::LinearGradient>(s.background_layers[0].v));
    EXPECT_TRUE(std::holds_alternative<canvas::background::Image>(s.background_layers[1].v));
    ASSERT_TRUE(s.background_paint);
    // background_paint repeats the first layer, so the two have to be kept in step.
    EXPECT_EQ(*s.background_paint, s.background_layers[0]);
    EXPECT_FALSE(s.background);
  }
  {
    // An image through a custom property: the substituted text's layers.
    ComputedStyle s = style_with({{"--img", "url(a.png)"}});
    s.background_raw = "var(--img)";
    resolve_deferred_properties(s);
    ASSERT_EQ(s.background_layers.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<canvas::background::Image>(s.background_layers[0].v));
    EXPECT_FALSE(s.background);
  }
}

TEST(DeferredDriver, FontFamilyInitialAndCarrierParts) {
  {
    ComputedStyle s = style_with({});
    s.font_family = FontFamilyList{make_shared_string("Courier")};
    // font_name mirrors the first family. Both start as Courier, so updating just the list would
    // fail the last check.
    s.font_name = s.font_family.front();
    s.font_family_raw = "var(--missing, initial)";
    resolve_deferred_properties(s);
    ASSERT_EQ(s.font_family.size(), 1u);
    EXPECT_EQ(*s.font_family[0], "Helvetica");
    EXPECT_EQ(*s.font_name, "Helvetica");
  }
  {
    // font: var(--font): all five longhands take their part of one text.
    ComputedStyle s = style_with({{"--font", "italic bold 16px/2 Georgia"}});
    const std::string carrier = std::string(kFontShorthandMarker) + "var(--font)";
    s.font_size_raw = s.line_height_raw = s.font_weight_raw = s.font_style_raw = s.font_family_raw = carrier;
    resolve_deferred_font_size(s, Pt(), Pt());
    resolve_deferred_line_height(s);
    resolve_deferred_properties(s);
    EXPECT_EQ(s.font_size, Pt::from_milli(12000));
    EXPECT_EQ(s.line_height, LineHeight::of_number(2.0f));
    EXPECT_EQ(s.font_weight, 700);
    EXPECT_EQ(s.font_style.kind, FontStyleValue::Kind::Italic);
    EXPECT_EQ(*s.font_name, "Georgia");
    EXPECT_FALSE(s.font_size_raw || s.line_height_raw || s.font_weight_raw || s.font_style_raw || s.font_family_raw);
  }
}

TEST(DeferredDriver, FontSizeAndLineHeightStayPendingWhenUnresolved) {
  ComputedStyle s = style_with({{"--fs", "20px"}});
  s.font_size_raw = "var(--missing)";
  s.line_height_raw = "var(--missing)";
  resolve_deferred_font_size(s, Pt(), Pt());
  resolve_deferred_line_height(s);
  // Unlike a failed width, a failed font size changes nothing: the 12 pt and the text both stay,
  // so a later call can try again.
  EXPECT_EQ(s.font_size, Pt::from_milli(12000));
  EXPECT_EQ(s.font_size_raw, "var(--missing)");
  EXPECT_EQ(s.line_height_raw, "var(--missing)");
  s.font_size_raw = "var(--fs)";
  resolve_deferred_font_size(s, Pt(), Pt());
  EXPECT_EQ(s.font_size, Pt::from_milli(15000));
  EXPECT_FALSE(s.font_size_raw);
}

TEST(DeferredDriver, ShadowColoursKeepColourAndAlpha) {
  ComputedStyle s = style_with({{"--s", "rgba(255, 0, 0, 0.5)"}});
  ShadowSpec resolved;
  // The shadow's own alpha is multiplied by that of the colour: 0.8 × 0.5 = 0.4. The stored colour
  // must come out opaque, or its alpha would count twice.
  resolved.alpha = 0.8f;
  resolved.color_text = "var(--s)";
  ShadowSpec missing;
  missing.color_text = "var(--undefined)";
  ShadowSpec plain;
  plain.color = Color{0, 1, 0};
  s.box_shadow = {resolved, missing, plain};
  s.box_shadow_first = resolved;
  s.text_shadow = {missing, resolved};
  resolve_deferred_properties(s);

  expect_color(s.box_shadow[0].color, 1, 0, 0);  // not lightened by the alpha
  EXPECT_NEAR(s.box_shadow[0].alpha, 0.4f, 1e-6);
  EXPECT_FALSE(s.box_shadow[0].color_text);
  // A shadow whose colour fails stays in the list with alpha 0 and keeps its text, so the
  // positions of the others do not shift.
  EXPECT_EQ(s.box_shadow[1].alpha, 0.0f);
  EXPECT_EQ(s.box_shadow[1].color_text, "var(--undefined)");
  EXPECT_EQ(s.box_shadow[2].alpha, 1.0f);
  ASSERT_TRUE(s.box_shadow_first);
  // box_shadow_first is held separately with its own colour text, and has to end up equal to the
  // first entry.
  EXPECT_EQ(*s.box_shadow_first, s.box_shadow[0]);
  EXPECT_EQ(s.text_shadow[0].alpha, 0.0f);
  EXPECT_NEAR(s.text_shadow[1].alpha, 0.4f, 1e-6);
}

// Some texts change form on the way: the quotes around ~ are removed, preserve-breaks becomes
// PreLine, and bolder is turned into a number, 700. The missing text-justify falls to auto.
TEST(DeferredDriver, KeywordStepsStoreTheirValues) {
  ComputedStyle s = style_with({{"--lb", "anywhere"},
                                {"--hy", "auto"},
                                {"--hc", "'~'"},
                                {"--va", "super"},
                                {"--ws", "preserve-breaks"},
                                {"--fw", "bolder"},
                                {"--shadow", "1px 1px red"}});
  s.line_break_raw = "var(--lb)";
  s.hyphens_raw = "var(--hy)";
  s.hyphenate_character_raw = "var(--hc)";
  s.vertical_align_raw = "var(--va)";
  s.white_space_raw = "var(--ws)";
  s.font_weight_raw = "var(--fw)";
  s.text_shadow_raw = "var(--shadow)";
  s.text_justify_raw = "var(--missing)";
  resolve_deferred_properties(s);
  EXPECT_EQ(s.line_break, LineBreak::Anywhere);
  EXPECT_EQ(s.hyphens, Hyphens::Auto);
  EXPECT_EQ(s.hyphenate_character, "~");
  EXPECT_EQ(s.vertical_align, VerticalAlign::Super);
  EXPECT_EQ(s.white_space, WhiteSpace::PreLine);
  EXPECT_EQ(s.font_weight, 700);
  EXPECT_EQ(s.text_justify, TextJustify::Auto);
  ASSERT_EQ(s.text_shadow.size(), 1u);
  expect_color(s.text_shadow[0].color, 1, 0, 0);
}

TEST(DeferredDriver, NothingPendingChangesOnlyTheFollowingDecorationColour) {
  ComputedStyle s = style_with({{"--x", "1px"}});
  s.color = Color{0.1f, 0.2f, 0.3f};
  ComputedStyle expected = s.clone();
  // The decoration colour follows the text colour even with nothing pending; the clone takes that
  // one change so that a different one would show up in the whole-style comparison.
  expected.text_decoration_color = s.color;
  resolve_deferred_properties(s);
  EXPECT_EQ(s, expected);
}

TEST(ListUnresolvedDeferredTexts, NamesTheTextsThatFail) {
  ComputedStyle s = style_with({{"--w", "10px"}});
  s.width_raw = "var(--w)";
  s.height_raw = "var(--nope)";
  s.color_raw = "var(--nope2)";
  s.font_size_raw = "var(--fs)";
  ShadowSpec shadow;
  shadow.color_text = "var(--sc)";
  s.text_shadow = {shadow};
  const ComputedStyle before = s.clone();
  // The texts themselves are listed, not property names: here the font size comes first and the
  // shadow last. var(--w) resolves and is left out.
  EXPECT_EQ(list_unresolved_deferred_texts(s),
            (std::vector<std::string>{"var(--fs)", "var(--nope)", "var(--nope2)", "var(--sc)"}));
  // Listing is a dry run: the style, its pending texts included, must be unchanged.
  EXPECT_EQ(s, before);
}

TEST(CheckRegisteredProperties, NamesOnlyRegisteredValuesThatBreakTheirSyntax) {
  PropertyRegistrations registry;
  registry["--len"] = PropertyRegistration{"\"<length>\"", false, std::nullopt};
  registry["--any"] = PropertyRegistration{"\"*\"", false, std::nullopt};
  registry["--col"] = PropertyRegistration{"\"<color>\"", false, std::nullopt};
  // Just --len breaks its syntax. --LEN is a different, unregistered name, "*" takes any value,
  // the colour value is still a var() and is not reported, and --free has no registration.
  const CustomMap<std::string> declared{{"--len", "red"},         {"--LEN", "red"},      {"--any", "red"},
                                        {"--col", "var(--x)"},    {"--free", "whatever"}};
  InvalidCustomNames invalid;
  check_registered_properties(declared, registry, invalid);
  EXPECT_EQ(invalid, (InvalidCustomNames{"--len"}));
  // Running it again adds to the same set, where --len is already present, so the size stays 1.
  check_registered_properties(declared, registry, invalid);
  EXPECT_EQ(invalid.size(), 1u);

  InvalidCustomNames none;
  check_registered_properties(declared, PropertyRegistrations{}, none);
  EXPECT_TRUE(none.empty());
}

TEST(StyleVarLookup, ServesTheValueReaders) {
  const ComputedStyle s = style_with({{"--w", "10px"}, {"--n", "0.25"}, {"--p", "40%"}, {"--c", "blue"}});
  const VarLookup& vars = style_var_lookup();
  // Both calls must return the same object, not a new lookup.
  EXPECT_EQ(&vars, &style_var_lookup());
  EXPECT_EQ(vars.resolve_var_length(s, "--w"), pts(7500));
  // Failure is the not_set length here, not std::nullopt.
  EXPECT_EQ(vars.resolve_var_length(s, "var(--missing)"), Length::not_set());
  EXPECT_EQ(vars.expand_var_references(s, "var(--n)", 0), 0.25f);
  // A percentage gives the number before its sign, 40 and not 0.4.
  EXPECT_EQ(vars.expand_var_references(s, "--p", 0), 40.0f);
  EXPECT_EQ(vars.expand_var_references(s, "var(--missing, 3)", 0), 3.0f);
  EXPECT_EQ(vars.expand_var_references(s, "var(--c)", 0), std::nullopt);
  const auto c = vars.resolve_var_color(s, "var(--c)", 2);
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, (Rgba{0, 0, 1, 1}));
}

// The mended cases end to end: CSS text through the cascade of one
// element div#t, whose deferred texts the cascade hands to the driver.
ComputedStyle cascaded(std::string_view css) {
  const CompiledStylesheet sheet = build_stylesheet(css);
  MatchElement e;
  e.tag = "div";
  e.id = "t";
  e.bind(sheet.names);
  return sheet.compute_element_style(e, sheet.root_style(), std::nullopt, {});
}

TEST(DeferredThroughTheCascade, MendedCases) {
  {
    // div#t is more specific than #t, so blue must stand on the top side even though the
    // shorthand's reference is resolved later.
    const ComputedStyle s = cascaded("#t { --b: green; border-color: var(--b) } div#t { border-top-color: blue }");
    ASSERT_TRUE(s.border_top_color && s.border_color);
    expect_color(*s.border_top_color, 0, 0, 1);
    expect_color(*s.border_color, 0, 128.0f / 255.0f, 0);
    // Through the cascade the left side does get the shorthand's green; in the driver's own test
    // above, sides without a text stay unset.
    ASSERT_TRUE(s.border_left_color.has_value());
    expect_color(*s.border_left_color, 0, 128.0f / 255.0f, 0);
  }
  {
    // The colour keeps its alpha through the custom property (held to
    // 1/255 by the parse), not blended over white.
    const ComputedStyle s = cascaded("#t { --c: rgba(0, 0, 0, 0.5); color: var(--c) }");
    EXPECT_NEAR(s.color.r, 0.0f, 1.0f / 255.0f);
    EXPECT_NEAR(s.color.g, 0.0f, 1.0f / 255.0f);
    // Rounded to a byte, 0.5 becomes 128/255, about 0.502, which is within 1/255 of it.
    EXPECT_NEAR(s.color.a, 0.5f, 1.0f / 255.0f);
  }
  {
    const ComputedStyle s = cascaded("#t { --A: 10px; --a: 20px; width: var(--A); height: var(--a) }");
    EXPECT_EQ(s.width, pts(7500));
    EXPECT_EQ(s.height, pts(15000));
  }
  {
    // The reference sits inside the shorthand, so the longhands can take their parts just after it
    // is resolved: 20px is 15 pt, and serif is stored as Times-Roman.
    const ComputedStyle s = cascaded("#t { --fs: 20px; font: bold var(--fs)/1.2 serif }");
    EXPECT_EQ(s.font_size, Pt::from_milli(15000));
    EXPECT_EQ(s.font_weight, 700);
    EXPECT_EQ(*s.font_name, "Times-Roman");
  }
  {
    // Once substituted the text is "nowrap balance", and the two words go to different longhands.
    const ComputedStyle s = cascaded("#t { --m: nowrap; text-wrap: var(--m) balance }");
    EXPECT_EQ(s.text_wrap_mode, TextWrapMode::NoWrap);
    EXPECT_EQ(s.text_wrap_style, TextWrapStyle::Balance);
  }
  {
    const ComputedStyle s = cascaded("#t { --a: 10px; width: calc( -5px + var(--a)) }");
    EXPECT_EQ(s.width, pts(3750));
  }
}

}  // namespace
}  // namespace qv::style
