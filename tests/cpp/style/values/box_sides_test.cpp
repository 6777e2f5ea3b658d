/*
 * Checks how margin, padding and inset values reach the side slots of a DeclaredStyle, in physical
 * and logical form. A value ends up either as a Length or, when it holds a var() reference, as a
 * pending text that is read later. Shorthand texts are wrapped by box_sides_carrier, which records
 * the side so that each slot can later pick its own part. An accepted value lowers the revert flag
 * of its side, and a refused one leaves the style as it was. Many tests reuse one style, so later
 * checks build on earlier calls.
 */
#include "style/values/box_sides.h"

#include <gtest/gtest.h>

#include "css/parser.h"
#include "css/values/color.h"
#include "style/values/token_serialize.h"

namespace qv::style {
namespace {

css::TokenList tokens(std::string_view text) {
  return css::values::build_value_token_list(css::parse_component_values(text));
}

Length px(float v) { return Length::points(Pt::from_f32(v * 0.75f)); }

// Serves padding names as well: the lookup yields the sides to set and a bool that is true for
// margins. A failed ASSERT leaves only this helper, not the calling test.
void margin(DeclaredStyle& d, std::string_view name, std::string_view text) {
  const auto prop = box_side_property(name);
  ASSERT_TRUE(prop.has_value()) << name;
  apply_margin_padding_tokens(tokens(text), prop->first, d, prop->second);
}

TEST(MarginPadding, KeywordsLengthsAndSingleAuto) {
  DeclaredStyle d;
  // The flag is raised first so that the check below can see inherit lower it.
  d.revert_flags[revert_flag::kMarginTop] = 1;
  margin(d, "margin-top", "inherit");
  EXPECT_EQ(d.margin.lengths[0], Length::inherit());
  EXPECT_EQ(d.revert_flags[revert_flag::kMarginTop], 0);

  margin(d, "margin-top", "auto");  // a single auto is not read for one side
  EXPECT_EQ(d.margin.lengths[0], Length::inherit());

  // For a padding shorthand revert-layer is stored as initial on the four sides.
  margin(d, "padding", "revert-layer");
  for (const Length& l : d.padding.lengths) EXPECT_EQ(l, Length::initial());

  // Logical sides have slots of their own. They are not mapped to right or left here, so the
  // physical right padding stays as it was.
  margin(d, "padding-inline-end", "12px");
  EXPECT_EQ(d.padding_inline_end, px(12));
  EXPECT_FALSE(d.padding.lengths[1] == px(12));

  DeclaredStyle untouched;
  margin(untouched, "margin", "bogus");
  EXPECT_TRUE(is_empty(untouched));
}

TEST(MarginPadding, PairsReadAutoForMarginsOnly) {
  DeclaredStyle d;
  // In the pair form auto is read for margins, unlike the single margin-top above. The first value
  // is the start side and the second the end side.
  margin(d, "margin-block", "1px auto");
  EXPECT_EQ(d.margin_block_start, px(1));
  EXPECT_EQ(d.margin_block_end, Length::auto_());
  EXPECT_EQ(d.revert_flags[revert_flag::kMarginBlockEnd], 0);

  margin(d, "margin-inline", "auto");  // one value serves both sides
  EXPECT_EQ(d.margin_inline_start, Length::auto_());
  EXPECT_EQ(d.margin_inline_end, Length::auto_());

  // Padding has no auto, and one bad value refuses the pair, so not even the 1px is stored.
  DeclaredStyle p;
  margin(p, "padding-block", "1px auto");
  EXPECT_TRUE(is_empty(p));
}

TEST(MarginPadding, ReferencesKeepTheNameAndTheFactor) {
  DeclaredStyle d;
  // A bottom length is stored beforehand to show that a pending text does not clear it.
  d.margin.lengths[2] = px(3);
  // A shorthand keeps its whole value for each side, to be read once the
  // references are known: --gap may hold several values.
  margin(d, "margin", "var(--gap)");
  for (std::size_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(d.margin.raw[i].has_value());
    EXPECT_EQ(d.margin.raw[i]->text, box_sides_carrier(false, i, BoxSidesKind::LengthOrAuto, "var(--gap)"));
    EXPECT_EQ(d.margin.raw[i]->factor, 1.0f);
  }
  // This literal pins the exact spelling of the carrier. The other checks build their expected
  // text with box_sides_carrier and would follow a change of format unnoticed.
  EXPECT_EQ(d.margin.raw[1]->text, "__quirevane_box_sides__:41a:var(--gap)");
  EXPECT_EQ(d.margin.lengths[2], px(3));  // the Length slot stays; the pending text wins later

  // For one side the reference is split into the bare property name and a factor, so
  // calc(var(--gap) * 2) keeps 2.0 apart from the text.
  margin(d, "margin-top", "calc(var(--gap) * 2)");
  EXPECT_EQ(d.margin.raw[0]->factor, 2.0f);
  margin(d, "margin-left", "calc(-1 * var(--Wide))");
  EXPECT_EQ(d.margin.raw[3]->text, "--Wide");  // custom-property names keep their case
  EXPECT_EQ(d.margin.raw[3]->factor, -1.0f);

  // The length beside a reference is kept with it.
  DeclaredStyle first;
  // The literal length is rewritten in points inside the carrier: 2px times 0.75 is 1.500pt. The
  // kind is Length rather than LengthOrAuto, because padding takes no auto.
  margin(first, "padding", "var(--a) 2px");
  EXPECT_EQ(first.padding.raw[1]->text, box_sides_carrier(false, 1, BoxSidesKind::Length, "var(--a) 1.500pt"));
  EXPECT_FALSE(first.padding.lengths[1].is_set());
  // A factor can only scale one length: that stays a reference.
  margin(first, "padding", "calc(var(--a) * 3)");
  EXPECT_EQ(first.padding.raw[2], (RawSideText{"--a", 3.0f}));

  // The carrier's first argument is true for a two-sided value, with index 0 for start and 1 for
  // end. Neither the block slots nor the physical ones are touched.
  DeclaredStyle logical;
  margin(logical, "margin-inline", "var(--x)");
  ASSERT_TRUE(logical.margin_inline_start_raw.has_value());
  EXPECT_EQ(logical.margin_inline_end_raw->text, box_sides_carrier(true, 1, BoxSidesKind::LengthOrAuto, "var(--x)"));
  EXPECT_FALSE(logical.margin_block_start_raw.has_value());
  EXPECT_FALSE(logical.margin.raw[0].has_value());
}

// The bool picks margin when true and padding when false. An absent reference means "leave this
// side alone", not "clear it".
TEST(MarginPadding, LogicalReferenceSettersLeaveAbsentSides) {
  DeclaredStyle d;
  d.revert_flags[revert_flag::kPaddingBlockEnd] = 1;
  set_block_refs(d, false, std::nullopt, RawSideText{"--b", 0.5f});
  EXPECT_FALSE(d.padding_block_start_raw.has_value());
  EXPECT_EQ(d.padding_block_end_raw, (RawSideText{"--b", 0.5f}));
  EXPECT_EQ(d.revert_flags[revert_flag::kPaddingBlockEnd], 0);
  set_inline_refs(d, true, RawSideText{"--s", 1.0f}, std::nullopt);
  EXPECT_EQ(d.margin_inline_start_raw->text, "--s");
  EXPECT_FALSE(d.margin_inline_end_raw.has_value());
}

TEST(InsetSide, KeywordsLengthsAndPendingTexts) {
  DeclaredStyle d;
  // Sides are numbered from 1 here: top, right, bottom, left. The raw arrays and the carrier count
  // from 0.
  EXPECT_TRUE(apply_box_side_text(d, 1, tokens("auto")));
  EXPECT_EQ(d.inset_top, Length::auto_());

  // inset-inline-start: the caller passes the left side whatever the writing mode.
  d.revert_flags[revert_flag::kLeft] = 1;
  EXPECT_TRUE(apply_box_side_text(d, 4, tokens("5px")));
  EXPECT_EQ(d.inset_left, px(5));
  EXPECT_EQ(d.revert_flags[revert_flag::kLeft], 0);

  // The pending text keeps the author's letter case, calc() included.
  EXPECT_TRUE(apply_box_side_text(d, 2, tokens("VAR(--X)")));
  EXPECT_FALSE(d.inset_right.is_set());
  ASSERT_TRUE(d.inset_right_raw.has_value());
  EXPECT_NE(d.inset_right_raw->find("--X"), std::string::npos);
  // Inset slots hold a plain text with no separate factor, so the multiplication has to stay in
  // the text itself.
  EXPECT_TRUE(apply_box_side_text(d, 3, tokens("calc(var(--Y) * 2)")));
  EXPECT_NE(d.inset_bottom_raw->find("--Y"), std::string::npos);
  EXPECT_NE(d.inset_bottom_raw->find("* 2"), std::string::npos);

  // A length replaces the pending text.
  EXPECT_TRUE(apply_box_side_text(d, 2, tokens("initial")));
  EXPECT_EQ(d.inset_right, Length::initial());
  EXPECT_FALSE(d.inset_right_raw.has_value());

  // The return value tells whether the tokens were read; on false the style must be identical to
  // the snapshot.
  const DeclaredStyle before = d;
  EXPECT_FALSE(apply_box_side_text(d, 1, tokens("bogus")));
  EXPECT_EQ(d, before);
}

TEST(InsetShorthand, ExpandsInSideOrderAndRefusesFiveValues) {
  DeclaredStyle d;
  // With three values the left side copies the right one, so left is 2px.
  apply_box_shorthand_text(d, tokens("1px 2px 3px"));
  EXPECT_EQ(d.inset_top, px(1));
  EXPECT_EQ(d.inset_right, px(2));
  EXPECT_EQ(d.inset_bottom, px(3));
  EXPECT_EQ(d.inset_left, px(2));

  apply_box_shorthand_text(d, tokens("auto 4px"));
  EXPECT_EQ(d.inset_top, Length::auto_());  // auto is a keyword for insets
  EXPECT_EQ(d.inset_bottom, Length::auto_());

  // auto among other values is one side's value, not a keyword for all four.
  apply_box_shorthand_text(d, tokens("1px 2px AUTO 4px"));
  EXPECT_EQ(d.inset_bottom, Length::auto_());
  EXPECT_EQ(d.inset_left, px(4));

  const DeclaredStyle before = d;
  // The shorthand is stored whole or not at all: five values, or one unreadable value among good
  // ones, change no side.
  apply_box_shorthand_text(d, tokens("1px 2px 3px 4px 5px"));
  EXPECT_EQ(d, before);
  apply_box_shorthand_text(d, tokens("1px red"));
  EXPECT_EQ(d, before);

  apply_box_shorthand_text(d, tokens("var(--Inset)"));
  // The pointers follow the order top, right, bottom, left, so that index i is also the side
  // number in the carrier.
  const DeclaredStyle::OptText* raws[] = {&d.inset_top_raw, &d.inset_right_raw, &d.inset_bottom_raw,
                                          &d.inset_left_raw};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(*raws[i], box_sides_carrier(false, i, BoxSidesKind::LengthOrAuto, "var(--Inset)"));
  }
  // A pending inset text clears the length in the same slot, whereas the margin test above keeps
  // its stored length beside the text.
  EXPECT_FALSE(d.inset_left.is_set());

  // A factor beside the reference keeps the whole text, so that it still applies.
  apply_box_shorthand_text(d, tokens("calc(var(--x) * 2)"));
  ASSERT_TRUE(d.inset_top_raw.has_value());
  EXPECT_NE(d.inset_top_raw->find("var(--x)"), std::string::npos);
  EXPECT_NE(d.inset_top_raw->find("2"), std::string::npos);
}

// Lengths and texts are written through references, so the four variables carry over from one call
// to the next.
TEST(InsetPair, ReferencesAndLengthPairs) {
  Length top, bottom;
  DeclaredStyle::OptText top_text, bottom_text;
  // Both sides receive the whole text and differ only in the index. Which value belongs to which
  // side is settled once the references are known.
  EXPECT_TRUE(apply_inset_pair_tokens(tokens("var(--a) var(--b)"), top, bottom, top_text, bottom_text));
  EXPECT_EQ(top_text, box_sides_carrier(true, 0, BoxSidesKind::LengthOrAuto, "var(--a) var(--b)"));
  EXPECT_EQ(bottom_text, box_sides_carrier(true, 1, BoxSidesKind::LengthOrAuto, "var(--a) var(--b)"));

  EXPECT_TRUE(apply_inset_pair_tokens(tokens("1px auto"), top, bottom, top_text, bottom_text));
  EXPECT_EQ(top, px(1));
  EXPECT_EQ(bottom, Length::auto_());
  // Storing lengths must also drop the pending texts, or the old references would still be there.
  EXPECT_FALSE(top_text.has_value());

  EXPECT_TRUE(apply_inset_pair_tokens(tokens("inherit"), top, bottom, top_text, bottom_text));
  EXPECT_EQ(bottom, Length::inherit());
  EXPECT_TRUE(apply_inset_pair_tokens(tokens("auto"), top, bottom, top_text, bottom_text));
  EXPECT_EQ(top, Length::auto_());

  // Three values are too many for a pair, and top keeps the auto from the call before.
  EXPECT_FALSE(apply_inset_pair_tokens(tokens("1px 2px 3px"), top, bottom, top_text, bottom_text));
  EXPECT_EQ(top, Length::auto_());
}

TEST(LengthPairAuto, Table) {
  struct Case {
    const char* text;
    bool auto_allowed;
    Length first;
    Length second;
  };
  // One value serves both sides. A refusal is reported as two unset lengths, even when the first
  // value was readable, as in "1px bogus".
  const Case cases[] = {
      {"1px", false, px(1), px(1)},
      {"1px 2px", false, px(1), px(2)},
      {"Auto 2px", true, Length::auto_(), px(2)},
      {"auto", false, Length::not_set(), Length::not_set()},
      {"1px 2px 3px", true, Length::not_set(), Length::not_set()},
      {"1px bogus", true, Length::not_set(), Length::not_set()},
      {"", true, Length::not_set(), Length::not_set()},
  };
  for (const Case& c : cases) {
    const auto [a, b] = parse_length_pair_auto(c.text, c.auto_allowed);
    EXPECT_EQ(a, c.first) << c.text;
    EXPECT_EQ(b, c.second) << c.text;
  }
}

// The bool is true for margin names. An unknown suffix is refused, and so is inset, which has
// readers of its own.
TEST(BoxSideProperty, Names) {
  EXPECT_EQ(box_side_property("margin"), std::pair(BoxSideProperty::All, true));
  EXPECT_EQ(box_side_property("padding-inline-start"), std::pair(BoxSideProperty::InlineStart, false));
  EXPECT_EQ(box_side_property("margin-block"), std::pair(BoxSideProperty::Block, true));
  EXPECT_FALSE(box_side_property("margin-middle").has_value());
  EXPECT_FALSE(box_side_property("inset").has_value());
}

}  // namespace
}  // namespace qv::style
