/*
 * Gives each revertible property its slot in a flag array and tests whether an array has nothing
 * set. The slots run from 0 without gaps and the count sizes the array, so the constants, the
 * count and the closing static_assert have to change together. The test takes a nonzero byte as
 * set, whatever its value, and does not tell which slot it found.
 */
#pragma once
// The revert-layer flags of a declared record: one byte per revertible
// property, 1 when the declaration block says revert-layer for it (or for a
// shorthand covering it). The numbers are fixed: the restore step and the
// appliers index the array by them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace qv::style {

// One more than the highest slot, and the bound of both run-time loops below. RevertFlags is a
// plain std::array, so a local one needs braces (RevertFlags flags{}) to start out zeroed; without
// them its bytes are indeterminate.
inline constexpr std::size_t kRevertFlagCount = 103;
using RevertFlags = std::array<std::uint8_t, kRevertFlagCount>;

// True when no flag is set. Most rules set none, so at run time the bytes
// are tested eight at a time.
constexpr bool revert_flags_empty(const RevertFlags& flags) {
  // memcpy cannot run in a constant expression, so compile-time calls skip this block and use the
  // loop at the end. This has to stay a plain if: under if constexpr the condition would itself be
  // constant-evaluated and the block would never be chosen.
  if (!std::is_constant_evaluated()) {
    std::uint64_t any = 0;
    std::size_t i = 0;
    // With 103 flags this runs 12 times and covers bytes 0 to 95. It stops at i = 96 because 96 +
    // 8 = 104 would read past the array.
    for (; i + 8 <= kRevertFlagCount; i += 8) {
      std::uint64_t word;
      // The array is only byte-aligned, so the bytes are copied into a word instead of being read
      // through a wider pointer. Byte order does not matter, since the word is only compared with
      // zero.
      std::memcpy(&word, flags.data() + i, sizeof word);
      any |= word;
    }
    // Picks up the seven bytes left over, 96 to 102.
    for (; i < kRevertFlagCount; ++i) any |= flags[i];
    return any == 0;
  }
  // Gives the same answer as the block above, one byte at a time, stopping at the first set flag.
  for (const std::uint8_t f : flags) {
    if (f != 0) return false;
  }
  return true;
}

namespace revert_flag {
inline constexpr std::size_t kColor = 0;
inline constexpr std::size_t kBackgroundColor = 1;
inline constexpr std::size_t kWidth = 2;
inline constexpr std::size_t kHeight = 3;
inline constexpr std::size_t kBoxSizing = 4;
inline constexpr std::size_t kDisplay = 5;
inline constexpr std::size_t kVisibility = 6;
inline constexpr std::size_t kPosition = 7;
inline constexpr std::size_t kZIndex = 8;
inline constexpr std::size_t kDirection = 9;
inline constexpr std::size_t kWritingMode = 10;
inline constexpr std::size_t kOpacity = 11;
inline constexpr std::size_t kFilter = 12;
inline constexpr std::size_t kBackdropFilter = 13;
inline constexpr std::size_t kWillChange = 14;
inline constexpr std::size_t kMask = 15;  // also mask-image, mask-border-source, mask-border
inline constexpr std::size_t kClipPath = 16;
inline constexpr std::size_t kBoxShadow = 17;
inline constexpr std::size_t kTextShadow = 18;
inline constexpr std::size_t kTextDecorationLine = 19;
inline constexpr std::size_t kTextDecorationColor = 20;
inline constexpr std::size_t kTextDecorationThickness = 21;
inline constexpr std::size_t kTextDecorationStyle = 22;
inline constexpr std::size_t kTextUnderlineOffset = 23;
inline constexpr std::size_t kTextUnderlinePosition = 24;
inline constexpr std::size_t kTextOverflow = 25;
inline constexpr std::size_t kTextIndent = 26;
inline constexpr std::size_t kLetterSpacing = 27;
inline constexpr std::size_t kWordSpacing = 28;
inline constexpr std::size_t kTabSize = 29;
inline constexpr std::size_t kTextAlign = 30;
inline constexpr std::size_t kTextAlignLast = 31;
inline constexpr std::size_t kTextJustify = 32;
inline constexpr std::size_t kTextTransform = 33;
inline constexpr std::size_t kWhiteSpace = 34;
inline constexpr std::size_t kTextWrapMode = 35;
inline constexpr std::size_t kTextWrapStyle = 36;
inline constexpr std::size_t kVerticalAlign = 37;
inline constexpr std::size_t kListStyleType = 38;
inline constexpr std::size_t kListStyleImage = 39;
inline constexpr std::size_t kListStylePosition = 40;
inline constexpr std::size_t kWordBreak = 41;  // also overflow-wrap and word-wrap
inline constexpr std::size_t kLineBreak = 42;
inline constexpr std::size_t kHyphens = 43;
inline constexpr std::size_t kHyphenateCharacter = 44;
inline constexpr std::size_t kMixBlendMode = 45;
inline constexpr std::size_t kIsolation = 46;
// Overflow has separate slots for the physical axes (47, 48) and the flow-relative ones (49, 50);
// setting one leaves its counterpart untouched.
inline constexpr std::size_t kOverflowX = 47;
inline constexpr std::size_t kOverflowY = 48;
inline constexpr std::size_t kOverflowInline = 49;
inline constexpr std::size_t kOverflowBlock = 50;
inline constexpr std::size_t kOutlineWidth = 51;
inline constexpr std::size_t kOutlineStyle = 52;
inline constexpr std::size_t kOutlineColor = 53;
inline constexpr std::size_t kOutlineOffset = 54;
// Physical sides, each group in the order top, right, bottom, left.
inline constexpr std::size_t kMarginTop = 55;
// A slot is its group's first number plus the side: top 0, right 1, bottom 2, left 3. So
// kPaddingBottom is 59 + 2 = 61.
inline constexpr std::size_t kMarginRight = 56;
inline constexpr std::size_t kMarginBottom = 57;
inline constexpr std::size_t kMarginLeft = 58;
inline constexpr std::size_t kPaddingTop = 59;
inline constexpr std::size_t kPaddingRight = 60;
inline constexpr std::size_t kPaddingBottom = 61;
inline constexpr std::size_t kPaddingLeft = 62;
// Borders are grouped by color, then width, then style, so the three flags of one side lie 4
// apart: the left side has 66, 70 and 74.
inline constexpr std::size_t kBorderTopColor = 63;
inline constexpr std::size_t kBorderRightColor = 64;
inline constexpr std::size_t kBorderBottomColor = 65;
inline constexpr std::size_t kBorderLeftColor = 66;
inline constexpr std::size_t kBorderTopWidth = 67;
inline constexpr std::size_t kBorderRightWidth = 68;
inline constexpr std::size_t kBorderBottomWidth = 69;
inline constexpr std::size_t kBorderLeftWidth = 70;
inline constexpr std::size_t kBorderTopStyle = 71;
inline constexpr std::size_t kBorderRightStyle = 72;
inline constexpr std::size_t kBorderBottomStyle = 73;
inline constexpr std::size_t kBorderLeftStyle = 74;
inline constexpr std::size_t kTop = 75;
inline constexpr std::size_t kRight = 76;
inline constexpr std::size_t kBottom = 77;
inline constexpr std::size_t kLeft = 78;
// Logical sides, each group in the order inline-start, inline-end,
// block-start, block-end.
inline constexpr std::size_t kMarginInlineStart = 79;
// The six logical groups follow the physical ones at a distance of 24: margins 55 and 79, insets
// 75 and 99. The distance holds for groups, not for sides: kMarginTop + 24 is kMarginInlineStart.
inline constexpr std::size_t kMarginInlineEnd = 80;
inline constexpr std::size_t kMarginBlockStart = 81;
inline constexpr std::size_t kMarginBlockEnd = 82;
inline constexpr std::size_t kPaddingInlineStart = 83;
inline constexpr std::size_t kPaddingInlineEnd = 84;
inline constexpr std::size_t kPaddingBlockStart = 85;
inline constexpr std::size_t kPaddingBlockEnd = 86;
inline constexpr std::size_t kBorderInlineStartColor = 87;
inline constexpr std::size_t kBorderInlineEndColor = 88;
inline constexpr std::size_t kBorderBlockStartColor = 89;
inline constexpr std::size_t kBorderBlockEndColor = 90;
inline constexpr std::size_t kBorderInlineStartWidth = 91;
inline constexpr std::size_t kBorderInlineEndWidth = 92;
inline constexpr std::size_t kBorderBlockStartWidth = 93;
inline constexpr std::size_t kBorderBlockEndWidth = 94;
inline constexpr std::size_t kBorderInlineStartStyle = 95;
inline constexpr std::size_t kBorderInlineEndStyle = 96;
inline constexpr std::size_t kBorderBlockStartStyle = 97;
inline constexpr std::size_t kBorderBlockEndStyle = 98;
inline constexpr std::size_t kInsetInlineStart = 99;
inline constexpr std::size_t kInsetInlineEnd = 100;
inline constexpr std::size_t kInsetBlockStart = 101;
inline constexpr std::size_t kInsetBlockEnd = 102;

// Ties the count to the last slot. A property appended as 103 has to become the one named here,
// with the count raised to 104. Only this end is checked, so the numbers before it have to be kept
// distinct by hand.
static_assert(kInsetBlockEnd + 1 == kRevertFlagCount);
}  // namespace revert_flag

}  // namespace qv::style
