/*
 * Checks restore_reverted, which copies fields marked in a set of revert flags from a snapshot
 * style back into a style. The cases start from equal root styles, change the snapshot, the style
 * or both, restore, and compare single fields or the whole record. Most of them concern values
 * that depend on others: colours that follow the text colour, side colours with a fallback,
 * logical sides mapped through writing mode and direction, and border widths under style none. The
 * last case sets all flags at once and expects the style to equal the snapshot.
 */
#include <gtest/gtest.h>

#include "style/resolve/record_apply.h"

namespace qv::style {
namespace {

namespace rf = revert_flag;

Length pts(std::int64_t milli) { return Length::points(Pt::from_milli(milli)); }
constexpr Color kRed{1.0f, 0.0f, 0.0f};
constexpr Color kGreen{0.0f, 1.0f, 0.0f};
constexpr Color kBlue{0.0f, 0.0f, 1.0f};

// Builds a flag set from positions in the revert_flag namespace. All entries start at zero, and
// the order of the positions or a repeated one makes no difference.
RevertFlags flags_of(std::initializer_list<std::size_t> set) {
  RevertFlags f{};
  for (const std::size_t i : set) f[i] = 1;
  return f;
}

ComputedStyle base() { return ComputedStyle::root(Pt::from_milli(12000)); }

TEST(RestoreReverted, NoFlagsChangeNothingNotEvenBorders) {
  const ComputedStyle snapshot = base();
  ComputedStyle s = base();
  s.color = kRed;
  s.border_width[0] = pts(2000);  // style none: finishing would zero it
  // The copy is taken after the changes and before the call, so the comparison covers every field,
  // including the width that has no visible line style.
  const ComputedStyle before = s;
  restore_reverted(s, RevertFlags{}, snapshot);
  EXPECT_EQ(s, before);
}

TEST(RestoreReverted, ColourAndTheDecorationColourFollowingIt) {
  ComputedStyle snapshot = base();
  snapshot.color = kGreen;
  snapshot.color_raw = "var(--c)";
  ComputedStyle s = base();
  // The decoration colour is still marked as following the text colour, as in the root style.
  // Reverting the colour alone must therefore bring both to green, along with the raw var() text
  // of the colour.
  s.color = kRed;
  s.text_decoration_color = kRed;
  restore_reverted(s, flags_of({rf::kColor}), snapshot);
  EXPECT_EQ(s.color, kGreen);
  EXPECT_EQ(s.color_raw, "var(--c)");
  EXPECT_EQ(s.text_decoration_color, kGreen);

  // A decoration colour of its own stays.
  s = base();
  // Clearing the mark makes blue a colour of the decoration itself, which a revert of the text
  // colour must not touch.
  s.text_decoration_color_current = false;
  s.text_decoration_color = kBlue;
  restore_reverted(s, flags_of({rf::kColor}), snapshot);
  EXPECT_EQ(s.text_decoration_color, kBlue);

  // Reverting the decoration colour back to currentcolor follows the colour.
  s = base();
  s.color = kRed;
  s.text_decoration_color_current = false;
  s.text_decoration_color = kBlue;
  // The snapshot's decoration follows the text colour, so the mark is restored and the value is
  // taken from the style's current red. The snapshot's green is not used, because the text colour
  // itself was not reverted.
  restore_reverted(s, flags_of({rf::kTextDecorationColor}), snapshot);
  EXPECT_TRUE(s.text_decoration_color_current);
  EXPECT_EQ(s.text_decoration_color, kRed);
}

TEST(RestoreReverted, BorderSideColoursFallBackAndNeverComeBackUnset) {
  ComputedStyle snapshot = base();
  ComputedStyle s = base();
  s.border_top_color = kRed;
  restore_reverted(s, flags_of({rf::kBorderTopColor}), snapshot);
  EXPECT_EQ(s.border_top_color, snapshot.color);  // neither side nor border colour

  // The snapshot now has a border colour but still no top colour. The top side must take blue from
  // it, together with the raw text that belongs to that blue.
  snapshot.border_color = kBlue;
  snapshot.border_color_raw = "var(--b)";
  s = base();
  s.border_color = kGreen;
  restore_reverted(s, flags_of({rf::kBorderTopColor}), snapshot);
  EXPECT_EQ(s.border_top_color, kBlue);
  EXPECT_EQ(s.border_top_color_raw, "var(--b)");
  EXPECT_EQ(s.border_color, kGreen);  // only some sides: left alone

  snapshot.border_left_color = kRed;
  s = base();
  s.border_color = kGreen;
  // With all four sides reverted, the common border colour is restored too. The right side has no
  // colour in the snapshot and falls back to blue, while the left keeps its own red.
  restore_reverted(s, flags_of({rf::kBorderTopColor, rf::kBorderRightColor, rf::kBorderBottomColor,
                                rf::kBorderLeftColor}),
                   snapshot);
  EXPECT_EQ(s.border_color, kBlue);
  EXPECT_EQ(s.border_color_raw, "var(--b)");
  EXPECT_EQ(s.border_right_color, kBlue);
  EXPECT_EQ(s.border_left_color, kRed);
}

TEST(RestoreReverted, LogicalSidesMapByTheRestoredModes) {
  ComputedStyle snapshot = base();
  // Four different lengths show which side was restored: 1pt is top, 2pt right, 3pt bottom and 4pt
  // left.
  snapshot.margin = {pts(1000), pts(2000), pts(3000), pts(4000)};
  // Padding gets the same lengths, so the check below can read its expected value from the margin
  // for either group.
  snapshot.padding = snapshot.margin;
  struct Case {
    WritingMode wm;
    Direction dir;
    std::size_t flag;
    std::size_t restored;  // index in the top, right, bottom, left group
  };
  // In the third case the inline direction of vertical-rl runs from top to bottom and rtl turns it
  // round, so the inline start is the bottom. Index 2 must then read 3pt. For block end,
  // vertical-rl stacks lines from right to left, which makes it the left side, index 3, with 4pt.
  const Case cases[] = {
      {WritingMode::HorizontalTb, Direction::Rtl, rf::kMarginInlineStart, 1},
      {WritingMode::VerticalRl, Direction::Ltr, rf::kMarginInlineStart, 0},
      {WritingMode::VerticalRl, Direction::Rtl, rf::kMarginInlineStart, 2},
      {WritingMode::HorizontalTb, Direction::Ltr, rf::kPaddingBlockEnd, 2},
      {WritingMode::VerticalRl, Direction::Ltr, rf::kPaddingBlockEnd, 3},
      {WritingMode::SidewaysRl, Direction::Ltr, rf::kPaddingBlockEnd, 3},
      {WritingMode::VerticalLr, Direction::Ltr, rf::kPaddingBlockEnd, 1},
      {WritingMode::SidewaysLr, Direction::Ltr, rf::kPaddingBlockEnd, 1},
  };
  for (const Case& c : cases) {
    ComputedStyle s = base();
    // Style and snapshot share the modes here, so these cases test only the mapping. Which of the
    // two sets of modes counts is tested after the loop.
    s.writing_mode = snapshot.writing_mode = c.wm;
    s.direction = snapshot.direction = c.dir;
    restore_reverted(s, flags_of({c.flag}), snapshot);
    const LengthQuad& group = c.flag == rf::kMarginInlineStart ? s.margin : s.padding;
    for (std::size_t i = 0; i < 4; ++i) {
      // The other three sides must keep the zero they had, so a restore of the whole group fails
      // as well as one of the wrong side.
      EXPECT_EQ(group[i], i == c.restored ? snapshot.margin[i] : pts(0)) << c.flag << " " << i;
    }
  }

  // Writing mode and margin-block-start reverted together: the margin maps
  // with the restored horizontal mode (top), not vertical-rl (right).
  snapshot.writing_mode = WritingMode::HorizontalTb;
  snapshot.direction = Direction::Ltr;
  ComputedStyle s = base();
  s.writing_mode = WritingMode::VerticalRl;
  restore_reverted(s, flags_of({rf::kWritingMode, rf::kMarginBlockStart}), snapshot);
  EXPECT_EQ(s.writing_mode, WritingMode::HorizontalTb);
  EXPECT_EQ(s.margin[0], pts(1000));
  EXPECT_EQ(s.margin[1], pts(0));
}

TEST(RestoreReverted, OverflowBordersInsetsAndPairs) {
  ComputedStyle snapshot = base();
  snapshot.overflow_x = 1;
  ComputedStyle s = base();
  // The combined overflow value is worked out again from both axes. After the first restore both
  // are 1 and it stays Hidden; with both back at 0 it becomes Visible. The second restore also
  // shows that overflow-inline means the x axis in horizontal writing.
  s.overflow_y = 1;
  s.overflow = Overflow::Hidden;
  restore_reverted(s, flags_of({rf::kOverflowX}), snapshot);
  EXPECT_EQ(s.overflow_x, 1);
  EXPECT_EQ(s.overflow, Overflow::Hidden);
  snapshot.overflow_x = 0;
  s.overflow_y = 0;
  restore_reverted(s, flags_of({rf::kOverflowInline}), snapshot);
  EXPECT_EQ(s.overflow_x, 0);
  EXPECT_EQ(s.overflow, Overflow::Visible);

  // A restored style none zeroes a width that was not reverted.
  snapshot = base();
  s = base();
  s.border_style[0] = static_cast<std::uint8_t>(LineStyle::Solid);
  s.border_width[0] = pts(2000);
  restore_reverted(s, flags_of({rf::kBorderTopStyle}), snapshot);
  EXPECT_EQ(s.border_style[0], border_style_code::kNone);
  EXPECT_EQ(s.border_width[0], pts(0));

  snapshot.text_underline_position = TextUnderlinePosition{TextUnderlinePosition::kUnder, TextUnderlinePosition::kLeft};
  snapshot.text_underline_position_raw = "var(--u)";
  snapshot.inset_left = pts(5000);
  snapshot.inset_left_raw = "var(--l)";
  snapshot.clip_path = ClipPathShape{ClipPathShape::Inset{}};
  snapshot.clip_path_inset = InsetRect{};
  s = base();
  // In the root's horizontal left-to-right mode the inline start is the left side. The right inset
  // is set so that touching the wrong side would show.
  s.inset_right = pts(9000);
  restore_reverted(s, flags_of({rf::kTextUnderlinePosition, rf::kInsetInlineStart, rf::kClipPath}), snapshot);
  EXPECT_EQ(s.text_underline_position, snapshot.text_underline_position);
  EXPECT_EQ(s.text_underline_position_raw, "var(--u)");
  EXPECT_EQ(s.inset_left, pts(5000));
  EXPECT_EQ(s.inset_left_raw, "var(--l)");
  EXPECT_EQ(s.inset_right, pts(9000));
  EXPECT_EQ(s.clip_path, snapshot.clip_path);
  EXPECT_EQ(s.clip_path_inset, snapshot.clip_path_inset);
}

TEST(RestoreReverted, EveryPlainFlagRestoresItsField) {
  // Each flag's field differs between the snapshot and the style; after the
  // restore of all flags the two agree on every one of them.
  ComputedStyle snapshot = base();
  // The fields get values that differ from the root style. A field left at its root value would
  // agree even if its flag did nothing, so a new flag needs a differing value here to be tested.
  snapshot.background = kBlue;
  snapshot.width = pts(1000);
  snapshot.height = pts(2000);
  snapshot.box_sizing = BoxSizing::BorderBox;
  snapshot.display = Display::Block;
  snapshot.visibility = Visibility::Hidden;
  snapshot.position = Position::Relative;
  snapshot.z_index = 3;
  snapshot.opacity = 0.5f;
  snapshot.paint_filter = PaintFilterSpec{};
  snapshot.will_change_backdrop_root = true;
  snapshot.box_shadow = {ShadowSpec{}};
  snapshot.text_decoration = TextDecorationLine::lines(true, false, false);
  snapshot.letter_spacing = Pt::from_milli(1000);
  snapshot.tab_size = TabSize::of_spaces(4.0f);
  snapshot.text_align = TextAlign::Center;
  snapshot.white_space = WhiteSpace::Pre;
  snapshot.list_style_type = ListStyleType::Square;
  snapshot.word_break = WordBreak::BreakAll;
  snapshot.hyphenate_character = "-";
  snapshot.mix_blend_mode = BlendMode::Multiply;
  snapshot.isolation = true;
  snapshot.outline_style = static_cast<std::uint8_t>(LineStyle::Dashed);
  snapshot.outline_visible = true;
  snapshot.outline_color = kRed;
  snapshot.outline_offset = pts(1000);
  snapshot.margin = {pts(1000), pts(2000), pts(3000), pts(4000)};
  snapshot.inset_top = pts(1000);
  // Restored side colours are always present, so the snapshot's are too.
  snapshot.border_top_color = snapshot.border_right_color = kGreen;
  snapshot.border_bottom_color = snapshot.border_left_color = kRed;
  // Restoring border flags also zeroes widths whose style is none. The root snapshot has such
  // sides, so its widths need the same treatment first, or the comparison of whole records would
  // fail on them.
  zero_hidden_border_widths(snapshot);

  RevertFlags all{};
  all.fill(1);
  ComputedStyle s = base();
  restore_reverted(s, all, snapshot);
  // The snapshot's borders are already finished, so the whole record agrees.
  EXPECT_EQ(s, snapshot);
}

}  // namespace
}  // namespace qv::style
