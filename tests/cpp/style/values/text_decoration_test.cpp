/*
 * Checks the text-decoration properties, the underline offset and position, and the text-shadow
 * setters, from parsing up to what ends up in a DeclaredStyle. The writers come in two forms, one
 * taking text and one taking tokens, and they differ in which inputs they accept and in how some
 * keywords are stored. Several properties have a typed field, a raw text for values such as var()
 * that cannot be resolved yet, and a revert flag. Writing one of these has to clear the others, so
 * many tests reuse one style on purpose and look for leftovers.
 */
#include "style/values/text_decoration.h"

#include <gtest/gtest.h>

#include <string>

#include "css/parser.h"
#include "style/values/length.h"
#include "style/values/token_serialize.h"

namespace qv::style {
namespace {

namespace tds = text_decoration_style;
using TP = TextUnderlinePosition;

// The token writers take a token list, which is built from parsed component values and not
// straight from the text.
css::TokenList tokens_of(std::string_view text) {
  return css::build_token_list(css::parse_component_values(text));
}

Length pt(float p) { return Length::points(Pt::from_f32(p)); }

// "none" wins even after another line keyword. An unknown word such as "blink" is skipped when a
// known one is present, but gives nothing on its own. The three flags stand for underline,
// overline and line-through, in that order.
TEST(DecorationLine, Parser) {
  EXPECT_EQ(parse_text_decoration_line("underline overline"), TextDecorationLine::lines(true, true, false));
  EXPECT_EQ(parse_text_decoration_line("underline none"), TextDecorationLine::none());
  EXPECT_EQ(parse_text_decoration_line("blink LINE-THROUGH"), TextDecorationLine::lines(false, false, true));
  EXPECT_EQ(parse_text_decoration_line("blink"), std::nullopt);
  EXPECT_EQ(parse_text_decoration_line(""), std::nullopt);
}

TEST(DecorationThickness, Parser) {
  using T = DecorationThickness;
  // The sign of 1em - 2px depends on the font size, so the calc is kept, while the plain negatives
  // -1px and -1em are refused at once.
  const Length calc_negative = parse_length("calc(1em - 2px)");
  ASSERT_EQ(calc_negative.kind, Length::Kind::Calc);
  struct Case {
    const char* text;
    std::optional<T> want;
  };
  // The keyword widths are in points: thin is 0.75pt, which is 1px, and thick is 3.75pt, which is
  // 5px.
  const Case cases[] = {
      {"-1px", std::nullopt},
      {"10%", T::of_length(Length::percent(0.1f))},
      {"thin", T::of_length(pt(0.75f))},
      {"Hairline", T::of_length(pt(0.5f))},
      {"thick", T::of_length(pt(3.75f))},
      {"auto", T::of(T::kAuto)},
      {"from-font", T::of(T::kFromFont)},
      {"0", T::of_length(Length::zero())},
      {"calc(1em - 2px)", T::of_length(calc_negative)},
      {"-1em", std::nullopt},
      {"bogus", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_text_decoration_thickness(c.text), c.want) << c.text;
  // An underline offset may be negative, unlike a thickness: -2px gives -1.5pt.
  EXPECT_EQ(parse_text_underline_offset("-2px"), UnderlineOffset::of_length(pt(-1.5f)));
  EXPECT_EQ(parse_text_underline_offset("AUTO"), UnderlineOffset::of(UnderlineOffset::kAuto));
  EXPECT_EQ(parse_text_underline_offset("none"), std::nullopt);
}

TEST(UnderlinePosition, Parser) {
  struct Case {
    const char* text;
    std::optional<TP> want;
  };
  // A value has two independent slots, a placement and a side, each filled at most once and in any
  // order. A side alone leaves the placement at auto, two words for the same slot are refused, and
  // "auto" must stand alone.
  const Case cases[] = {
      {"under left", TP{TP::kUnder, TP::kLeft}},
      {"right", TP{TP::kAuto, TP::kRight}},
      {"right from-font", TP{TP::kFromFont, TP::kRight}},
      {" auto ", TP::auto_()},
      {"left right", std::nullopt},
      {"under from-font", std::nullopt},
      {"auto under", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_text_underline_position(c.text), c.want) << c.text;
}

TEST(DecorationColorWriter, ColoursKeywordsAndRawText) {
  using K = StyleColor::Kind;
  // One style is used throughout. A true result means the text was taken, and a false one means
  // the fields stay as they were.
  DeclaredStyle d;
  EXPECT_TRUE(apply_text_decoration_color_text(d, "rgba(0, 0, 0, 0.5)"));
  EXPECT_EQ(d.text_decoration_color, StyleColor::rgb(Color{0, 0, 0, 0.5f}));
  EXPECT_TRUE(apply_text_decoration_color_text(d, "transparent"));
  // Transparent is stored as white with zero alpha, not as black, which matters to code that
  // compares colours by all four channels.
  EXPECT_EQ(d.text_decoration_color, StyleColor::rgb(Color{1, 1, 1, 0}));
  EXPECT_TRUE(apply_text_decoration_color_text(d, "CurrentColor"));
  EXPECT_EQ(d.text_decoration_color.kind, K::CurrentColor);
  // The text is trimmed but its case is kept, because custom property names are case-sensitive.
  // The typed colour set by the previous call has to go.
  EXPECT_TRUE(apply_text_decoration_color_text(d, " var(--Accent) "));
  EXPECT_EQ(d.text_decoration_color.kind, K::NotSet);
  EXPECT_EQ(d.text_decoration_color_raw, "var(--Accent)");
  // A color-mix() is kept as raw text too, and replaces the var() text.
  EXPECT_TRUE(apply_text_decoration_color_text(d, "color-mix(in srgb, red, Blue)"));
  EXPECT_EQ(d.text_decoration_color_raw, "color-mix(in srgb, red, Blue)");
  EXPECT_FALSE(apply_text_decoration_color_text(d, "bogus"));
  EXPECT_FALSE(apply_text_decoration_color_text(d, "  "));
  // The two refused texts above have not disturbed the raw text.
  EXPECT_EQ(d.text_decoration_color_raw, "color-mix(in srgb, red, Blue)");
  // The colour is not an inherited property, so revert ends at Initial; it also drops the raw
  // text.
  EXPECT_TRUE(apply_text_decoration_color_text(d, "revert"));
  EXPECT_EQ(d.text_decoration_color.kind, K::Initial);
  EXPECT_FALSE(d.text_decoration_color_raw.has_value());
  EXPECT_TRUE(apply_text_decoration_color_text(d, "revert-layer"));
  EXPECT_EQ(d.text_decoration_color.kind, K::NotSet);
  EXPECT_EQ(d.revert_flags[revert_flag::kTextDecorationColor], 1);
}

TEST(DecorationTextWriters, WideKeywordsPerField) {
  struct Case {
    const char* text;
    // The rows use bare tag numbers, which pins the encoding. It differs between the two fields:
    // inherit is 10 for the thickness but 9 for the offset, and initial is 11 against 10.
    std::uint32_t thickness, offset;
    std::uint8_t style, placement;
  };
  // "unset" and "revert" split by property: thickness and style are not inherited and become
  // initial, while underline offset and position are inherited and become inherit.
  const Case cases[] = {
      {"inherit", 10, 9, tds::kInherit, TP::kInherit},
      {"initial", 11, 10, tds::kInitial, TP::kInitial},
      {"unset", 11, 9, tds::kInitial, TP::kInherit},
      {"revert", 11, 9, tds::kInitial, TP::kInherit},
  };
  for (const Case& c : cases) {
    // Each row gets a fresh style, so no tag can be left over from the row before.
    DeclaredStyle d;
    EXPECT_TRUE(apply_text_decoration_thickness_text(d, c.text));
    EXPECT_TRUE(apply_text_underline_offset_text(d, c.text));
    EXPECT_TRUE(apply_text_decoration_style_text(d, c.text));
    EXPECT_TRUE(apply_text_underline_position_text(d, c.text));
    EXPECT_EQ(d.text_decoration_thickness.tag, c.thickness) << c.text;
    EXPECT_EQ(d.text_underline_offset.tag, c.offset) << c.text;
    EXPECT_EQ(d.text_decoration_style, c.style) << c.text;
    EXPECT_EQ(d.text_underline_position.placement, c.placement) << c.text;
  }
  DeclaredStyle d;
  // var() is found inside a calc() and in upper case, and the text is stored unchanged.
  EXPECT_TRUE(apply_text_decoration_thickness_text(d, "calc(VAR(--T) * 1px)"));
  EXPECT_EQ(d.text_decoration_thickness_raw, "calc(VAR(--T) * 1px)");
  EXPECT_TRUE(apply_text_underline_position_text(d, "var(--p)"));
  EXPECT_EQ(d.text_underline_position_raw, "var(--p)");
  EXPECT_FALSE(apply_text_decoration_style_text(d, "var(--s)"));  // style keeps no raw text
  EXPECT_EQ(d.text_decoration_style, tds::kNotSet);
  EXPECT_TRUE(apply_text_decoration_style_text(d, "revert-layer"));
  EXPECT_EQ(d.revert_flags[revert_flag::kTextDecorationStyle], 1);
  // revert-layer also has to drop the raw calc text stored earlier in this test.
  EXPECT_TRUE(apply_text_decoration_thickness_text(d, "revert-layer"));
  EXPECT_FALSE(d.text_decoration_thickness_raw.has_value());
  EXPECT_EQ(d.revert_flags[revert_flag::kTextDecorationThickness], 1);
}

TEST(DecorationTokenWriters, KeywordsAndRevertLayer) {
  DeclaredStyle d;
  set_text_decoration_color_text(d, "var(--c)");
  // Raw text and flag are both set beforehand, so the next call has to clear both to pass.
  d.revert_flags[revert_flag::kTextDecorationColor] = 1;
  // The token form treats revert-layer as initial, whereas the text form above leaves the colour
  // unset and raises the flag.
  EXPECT_TRUE(apply_text_decoration_color_token(tokens_of("revert-layer"), d));
  EXPECT_EQ(d.text_decoration_color.kind, StyleColor::Kind::Initial);  // not a revert-layer mark
  EXPECT_EQ(d.revert_flags[revert_flag::kTextDecorationColor], 0);
  EXPECT_FALSE(d.text_decoration_color_raw.has_value());
  // A colour name is not taken by this writer, although the text form parses colours.
  EXPECT_FALSE(apply_text_decoration_color_token(tokens_of("red"), d));

  EXPECT_TRUE(apply_text_decoration_style_token(tokens_of("revert-layer"), d));
  EXPECT_EQ(d.text_decoration_style, tds::kNotSet);
  EXPECT_EQ(d.revert_flags[revert_flag::kTextDecorationStyle], 1);
  // An ordinary value lowers the flag again, otherwise the property would stay marked as reverted
  // beside a real value.
  EXPECT_TRUE(apply_text_decoration_style_token(tokens_of("wavy"), d));
  EXPECT_EQ(d.text_decoration_style, tds::kWavy);
  EXPECT_EQ(d.revert_flags[revert_flag::kTextDecorationStyle], 0);

  EXPECT_TRUE(apply_wide_keyword_token_c(tokens_of("revert-layer"), d));
  EXPECT_EQ(d.revert_flags[revert_flag::kTextDecorationThickness], 1);
  // "thin" is a valid thickness for the text parser, but this writer refuses it and takes the wide
  // keywords.
  EXPECT_FALSE(apply_wide_keyword_token_c(tokens_of("thin"), d));
  EXPECT_TRUE(apply_wide_keyword_token_c(tokens_of("inherit"), d));
  EXPECT_EQ(d.text_decoration_thickness.tag, DecorationThickness::kInherit);

  apply_text_decoration_line_token(tokens_of("none"), d);
  EXPECT_EQ(d.text_decoration, TextDecorationLine::none());
  apply_text_decoration_line_token(tokens_of("revert-layer"), d);
  EXPECT_FALSE(d.text_decoration.is_set());
  EXPECT_EQ(d.revert_flags[revert_flag::kTextDecorationLine], 1);
  apply_text_decoration_line_token(tokens_of("bogus underline"), d);  // first identifier only
  EXPECT_FALSE(d.text_decoration.is_set());
  apply_text_decoration_line_token(tokens_of("unset"), d);
  // A wide keyword is kept in the underline member, so that member holds either a line flag or a
  // state such as kInitial or kInherit.
  EXPECT_EQ(d.text_decoration.underline, TextDecorationLine::kInitial);
  EXPECT_EQ(d.revert_flags[revert_flag::kTextDecorationLine], 0);
}

TEST(DecorationShorthand, TypedAndTokenForms) {
  for (const bool from_tokens : {false, true}) {
    SCOPED_TRACE(from_tokens ? "tokens" : "typed");
    // Both forms must give the same results. The token form also receives the tokens printed back
    // as text, and the typed form gets the source text directly.
    auto apply = [&](DeclaredStyle& d, std::string_view text) {
      if (from_tokens) {
        const css::TokenList tokens = tokens_of(text);
        apply_text_decoration_tokens(d, tokens, serialize_tokens(tokens, false));
      } else {
        apply_text_decoration_text(d, text);
      }
    };
    // The same style passes through all three calls, so each one starts from the values the
    // previous one left.
    DeclaredStyle d;
    apply(d, "underline dotted red");
    EXPECT_EQ(d.text_decoration, TextDecorationLine::lines(true, false, false));
    EXPECT_EQ(d.text_decoration_style, tds::kDotted);
    EXPECT_EQ(d.text_decoration_color, StyleColor::rgb(Color{1, 0, 0}));
    EXPECT_EQ(d.text_decoration_thickness.tag, DecorationThickness::kInitial);

    // Parts missing from the shorthand are reset: red goes back to currentcolor and dotted to
    // initial.
    apply(d, "underline");
    EXPECT_EQ(d.text_decoration_color.kind, StyleColor::Kind::CurrentColor);
    EXPECT_EQ(d.text_decoration_thickness.tag, DecorationThickness::kInitial);
    EXPECT_EQ(d.text_decoration_style, tds::kInitial);

    // Without a line keyword the lines stay; a thickness is taken.
    apply(d, "wavy 3px");
    EXPECT_EQ(d.text_decoration, TextDecorationLine::lines(true, false, false));
    EXPECT_EQ(d.text_decoration_style, tds::kWavy);
    EXPECT_TRUE(d.text_decoration_thickness.is_length());
  }
  // When the printed text gives nothing, each field's token writer decides.
  DeclaredStyle d;
  const css::TokenList inherit = tokens_of("inherit");
  // The printed text "token" is no decoration value, so the inherit in all four fields can only
  // come from the token list.
  apply_text_decoration_tokens(d, inherit, "token");
  EXPECT_EQ(d.text_decoration.underline, TextDecorationLine::kInherit);
  EXPECT_EQ(d.text_decoration_color.kind, StyleColor::Kind::Inherit);
  EXPECT_EQ(d.text_decoration_thickness.tag, DecorationThickness::kInherit);
  EXPECT_EQ(d.text_decoration_style, tds::kInherit);
}

TEST(TextShadowSetters, ValueAndTextExcludeEachOther) {
  DeclaredStyle d;
  // The flag is raised beforehand to show that storing raw text lowers it.
  d.revert_flags[revert_flag::kTextShadow] = 1;
  set_text_shadow_text(d, "var(--S)");
  EXPECT_FALSE(d.text_shadow.is_set());
  EXPECT_EQ(d.text_shadow_raw, "var(--S)");
  EXPECT_EQ(d.revert_flags[revert_flag::kTextShadow], 0);
  // Setting a list drops the var() text, so the two can never disagree about which one applies.
  set_text_shadow(d, {ShadowSpec{}});
  EXPECT_TRUE(d.text_shadow.is_list());
  EXPECT_EQ(d.text_shadow.items.size(), 1u);
  EXPECT_FALSE(d.text_shadow_raw.has_value());
}

}  // namespace
}  // namespace qv::style
