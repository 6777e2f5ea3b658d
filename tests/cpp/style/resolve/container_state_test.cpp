/*
 * Checks how set_container_state copies a computed style onto a MatchElement: sizes that need no
 * percentage base become points, others stay unset, and the writing mode decides which physical
 * size is inline and which is block.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "style/resolve/record_apply.h"

namespace qv::style {
namespace {

Pt milli(std::int64_t m) { return Pt::from_milli(m); }

TEST(SetContainerState, SizesTheStyleFixes) {
  struct Case {
    const char* name;
    Length width;
    std::optional<Pt> expected;
  };
  // Font-relative sizes use the 12 pt root made below: 10em is 120 pt and 10 pt + 1em is 22 pt. An
  // infinite size becomes 0, while a percentage part, even NaN, or auto leaves no size.
  const Case cases[] = {
      {"points", Length::points(milli(100000)), milli(100000)},
      {"em of a 12pt font", Length::em(10.0f), milli(120000)},
      {"rem of a 12pt root", Length::rem(2.0f), milli(24000)},
      {"infinite em", Length::em(INFINITY), milli(0)},
      {"percent", Length::percent(0.5f), std::nullopt},
      {"auto", Length::auto_(), std::nullopt},
      {"calc pt + em", Length::calc(LengthMix{milli(10000), 0.0f, 1.0f, 0.0f}), milli(22000)},
      {"calc with percent", Length::calc(LengthMix{milli(10000), 0.5f, 0.0f, 0.0f}), std::nullopt},
      {"calc with nan percent", Length::calc(LengthMix{milli(10000), NAN, 0.0f, 0.0f}), std::nullopt},
  };
  for (const Case& c : cases) {
    ComputedStyle s = ComputedStyle::root(milli(12000));
    s.width = c.width;
    MatchElement e;
    set_container_state(e, s);
    EXPECT_EQ(e.width, c.expected) << c.name;
    EXPECT_EQ(e.inline_size, c.expected) << c.name;
    EXPECT_FALSE(e.height) << c.name;
  }
}

TEST(SetContainerState, NamesTypeAndVerticalModes) {
  ComputedStyle s = ComputedStyle::root(milli(12000));
  s.container_type = container_type::kSize;
  s.width = Length::points(milli(100000));
  s.height = Length::points(milli(50000));
  MatchElement e;
  // The style has no names yet, so the old one must be cleared rather than kept.
  e.container_names = {"old"};
  set_container_state(e, s);
  EXPECT_TRUE(e.container_names.empty());
  EXPECT_EQ(e.container_type, MatchContainerType::Size);
  EXPECT_EQ(e.inline_size, milli(100000));
  EXPECT_EQ(e.block_size, milli(50000));

  s.container_names = {"card", "side"};
  // In vertical modes the axes swap: the 100 pt width becomes the block size and the 50 pt height
  // the inline size.
  for (const WritingMode wm :
       {WritingMode::VerticalRl, WritingMode::VerticalLr, WritingMode::SidewaysRl, WritingMode::SidewaysLr}) {
    s.writing_mode = wm;
    set_container_state(e, s);
    EXPECT_EQ(e.container_names, s.container_names);
    EXPECT_EQ(e.width, milli(100000));
    EXPECT_EQ(e.block_size, milli(100000));
    EXPECT_EQ(e.inline_size, milli(50000));
  }
}

}  // namespace
}  // namespace qv::style
