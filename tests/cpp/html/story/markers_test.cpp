/*
 * Checks the text that list items and CSS counters get for a numbering style. Tables of style,
 * number and expected bytes run through small builders, which fill a style object and call the
 * formatter under test. Markers take an unsigned 64-bit number and carry a suffix; counters take a
 * signed 32-bit number and carry none, so the two have separate tables. The two formatters also
 * part ways when a string or symbol list is absent, and the tests pin both sides. The last test
 * sweeps the style codes with extreme numbers to bound the length and check the UTF-8 framing.
 */
#include "html/story/markers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace qv::html {
namespace {

using style::CounterSystem;
using style::ListStyleType;
using T = ListStyleType;

// Sets nothing but the type, so a type that reads a string or symbols from the style finds the
// defaults. The optional result separates no marker at all, as T::None gives, from a marker with
// text.
std::optional<std::string> marker(ListStyleType type, std::uint64_t value, bool ordered = true) {
  style::ComputedStyle style;
  style.list_style_type = type;
  return format_list_marker(style, ordered, value);
}

// Takes a signed number, unlike marker(), because counters can go below zero.
std::string counter(ListStyleType type, std::int32_t value) {
  CounterStyle style;
  style.type = type;
  return format_counter(style, value);
}

// The suffix belongs to the symbol set and is added even when the number falls back to decimal.
// fixed_start is the number that gets the first symbol; the tests vary it only for
// CounterSystem::Fixed.
style::AnonymousListStyleSymbols symbols(CounterSystem system, std::vector<std::string> list,
                                         std::string suffix = ". ", std::int32_t fixed_start = 1) {
  style::AnonymousListStyleSymbols s;
  s.system = system;
  s.symbols = std::move(list);
  s.suffix = std::move(suffix);
  s.fixed_start = fixed_start;
  return s;
}

// expected is the whole marker in UTF-8, suffix included, so a wrong space or comma fails the row
// just as a wrong digit does.
struct MarkerCase {
  ListStyleType type;
  std::uint64_t value;
  const char* expected;
};

// Many rows sit where a style changes course. Letters count without a zero: 702 = 26 * 26 + 26 is
// "zz", and 703 needs a third letter. Hebrew writes 15 as 9 + 6 and 16 as 9 + 7, yet 19 as 10 + 9;
// 900 is 400 + 400 + 100. Roman markers stop at 3999, so 5000 prints as MMMCMXCIX too.
TEST(FormatListMarker, EveryFamilyWithItsSuffix) {
  // A number out of range takes the suffix of the fallback as well: CjkEarthlyBranch has twelve
  // signs, so 13 gives "13. ", and KoreanHanjaFormal turns from ", " to "、" at 10000, where digits
  // are written one by one. Chinese marks a skipped place with a zero sign, as in 101; informal 10
  // and 15 drop the leading one while 110 keeps it. Ethiopic splits 12345 into 1, 23 and 45 and
  // leaves the 1 unwritten.
  const MarkerCase cases[] = {
      {T::Decimal, 1, "1. "},
      {T::Decimal, 18446744073709551615u, "18446744073709551615. "},
      {T::DecimalLeadingZero, 1, "01. "},
      {T::DecimalLeadingZero, 12, "12. "},
      {T::DecimalLeadingZero, 100, "100. "},
      {T::Disc, 7, "• "},
      {T::Circle, 1, "◦ "},
      {T::Square, 1, "■ "},
      {T::DisclosureOpen, 1, "▾ "},
      {T::DisclosureClosed, 1, "▸ "},
      {T::LowerAlpha, 1, "a. "},
      {T::LowerAlpha, 26, "z. "},
      {T::LowerAlpha, 27, "aa. "},
      {T::LowerAlpha, 52, "az. "},
      {T::LowerAlpha, 53, "ba. "},
      {T::LowerAlpha, 702, "zz. "},
      {T::LowerAlpha, 703, "aaa. "},
      {T::UpperAlpha, 28, "AB. "},
      {T::LowerRoman, 4, "iv. "},
      {T::UpperRoman, 4, "IV. "},
      {T::UpperRoman, 1994, "MCMXCIV. "},
      {T::LowerRoman, 3999, "mmmcmxcix. "},
      {T::UpperRoman, 5000, "MMMCMXCIX. "},
      {T::LowerGreek, 1, "α. "},
      {T::LowerGreek, 25, "αα. "},
      {T::Hiragana, 1, "あ、"},
      {T::KatakanaIroha, 48, "イイ、"},
      {T::Hebrew, 15, "טו. "},
      {T::Hebrew, 16, "טז. "},
      {T::Hebrew, 19, "יט. "},
      {T::Hebrew, 800, "תת. "},
      {T::Hebrew, 900, "תתק. "},
      {T::Hebrew, 1000, "א׳. "},
      {T::Hebrew, 10999, "י׳תתקצט. "},
      {T::Hebrew, 11000, "11000. "},
      {T::Armenian, 1, "Ա. "},
      {T::Armenian, 9999, "ՔՋՂԹ. "},
      {T::Armenian, 10000, "10000. "},
      {T::LowerArmenian, 2, "բ. "},
      {T::Georgian, 19999, "ჵჰშჟთ. "},
      {T::Georgian, 20000, "20000. "},
      {T::ArabicIndic, 2019, "٢٠١٩. "},
      {T::Persian, 10, "۱۰. "},
      {T::Thai, 5, "๕. "},
      {T::Devanagari, 0, "०. "},
      {T::CjkDecimal, 2024, "二〇二四、"},
      {T::CjkEarthlyBranch, 1, "子、"},
      {T::CjkEarthlyBranch, 12, "亥、"},
      {T::CjkEarthlyBranch, 13, "13. "},
      {T::CjkHeavenlyStem, 10, "癸、"},
      {T::CjkHeavenlyStem, 11, "11. "},
      {T::JapaneseInformal, 1, "一、"},
      {T::JapaneseInformal, 10, "十、"},
      {T::JapaneseInformal, 11, "十一、"},
      {T::JapaneseInformal, 105, "百五、"},
      {T::JapaneseInformal, 1010, "千十、"},
      {T::JapaneseInformal, 10000, "一〇〇〇〇、"},
      {T::JapaneseFormal, 10, "壱拾、"},
      {T::KoreanHangulFormal, 21, "이십일, "},
      {T::KoreanHanjaInformal, 11, "十一, "},
      {T::KoreanHanjaFormal, 111, "壹百壹拾壹, "},
      {T::KoreanHanjaFormal, 10000, "一〇〇〇〇、"},
      {T::SimpChineseInformal, 10, "十、"},
      {T::SimpChineseInformal, 15, "十五、"},
      {T::SimpChineseInformal, 20, "二十、"},
      {T::SimpChineseInformal, 101, "一百零一、"},
      {T::SimpChineseInformal, 110, "一百一十、"},
      {T::SimpChineseInformal, 1001, "一千零一、"},
      {T::SimpChineseInformal, 1010, "一千零一十、"},
      {T::SimpChineseInformal, 9999, "九千九百九十九、"},
      {T::SimpChineseInformal, 10000, "一〇〇〇〇、"},
      {T::TradChineseInformal, 12, "十二、"},
      {T::SimpChineseFormal, 10, "壹拾、"},
      {T::SimpChineseFormal, 2009, "贰仟零玖、"},
      {T::TradChineseFormal, 2009, "貳仟零玖、"},
      {T::EthiopicNumeric, 1, "፩/ "},
      {T::EthiopicNumeric, 10, "፲/ "},
      {T::EthiopicNumeric, 100, "፻/ "},
      {T::EthiopicNumeric, 101, "፻፩/ "},
      {T::EthiopicNumeric, 10000, "፼/ "},
      {T::EthiopicNumeric, 12345, "፼፳፫፻፵፭/ "},
  };
  for (const MarkerCase& c : cases) {
    // Wrapping expected in an optional turns a missing marker into an ordinary mismatch, with no
    // dereference of an empty optional. The printed type number and value lead back to the row.
    EXPECT_EQ(marker(c.type, c.value), std::optional<std::string>(c.expected))
        << "type " << static_cast<int>(c.type) << " value " << c.value;
  }
}

TEST(FormatListMarker, AutoNoneAndStrings) {
  // Auto depends on the ordered flag: decimal for an ordered list, a disc for an unordered one.
  EXPECT_EQ(marker(T::Auto, 1, true), "1. ");
  EXPECT_EQ(marker(T::Auto, 3, false), "• ");
  EXPECT_EQ(marker(T::None, 1), std::nullopt);

  // One style object is changed step by step and each check inherits the fields set before it, so
  // the order matters. CustomString gives no marker until its string is set.
  style::ComputedStyle style;
  style.list_style_type = T::CustomString;
  EXPECT_EQ(format_list_marker(style, true, 4), std::nullopt);
  style.list_style_marker = "\xE2\x86\x92";  // no suffix, no space added
  EXPECT_EQ(format_list_marker(style, true, 4), "\xE2\x86\x92");

  // A custom name that was never registered numbers as decimal; a
  // registered one uses its symbols and suffix.
  style.list_style_type = T::CustomCounterStyleName;
  style.list_style_marker = "thumbs";
  EXPECT_EQ(format_list_marker(style, false, 2), "2. ");
  // Setting the symbols is what makes the name count as registered; the name itself stays
  // "thumbs". Value 2 picks the second cyclic symbol, and ") " comes from the symbol set.
  style.list_style_symbols = symbols(CounterSystem::Cyclic, {"x", "y"}, ") ");
  EXPECT_EQ(format_list_marker(style, false, 2), "y) ");

  // symbols() without a parsed value gives no marker.
  style.list_style_type = T::AnonymousSymbols;
  // The symbols of the previous step have to be cleared, or this type would find them and print a
  // marker.
  style.list_style_symbols.reset();
  EXPECT_EQ(format_list_marker(style, false, 2), std::nullopt);
}

// Cyclic uses (value - 1) modulo the list length, so 3 with two symbols wraps to "a". Alphabetic
// has no zero: with two letters 3 is "aa", while 0 or a one-letter list falls back to decimal.
// Symbolic repeats its symbol once more per round, so 3 opens round two as "**". Cyclic and
// Symbolic treat 0 like 1.
TEST(FormatSymbols, EverySystem) {
  struct Case {
    CounterSystem system;
    std::vector<std::string> list;
    // A Fixed list is indexed by value - fixed_start: with -1, value 0 has index 1, "b", and value
    // 2 has index 3, past three symbols, so it prints "2". The rows at the int32 limits need wide
    // arithmetic: 0 minus the minimum is 2147483648, which does not fit in int32.
    std::int32_t fixed_start;
    std::uint64_t value;
    const char* expected;
  };
  const Case cases[] = {
      {CounterSystem::Cyclic, {"a", "b"}, 1, 0, "a"},
      {CounterSystem::Cyclic, {"a", "b"}, 1, 1, "a"},
      {CounterSystem::Cyclic, {"a", "b"}, 1, 2, "b"},
      {CounterSystem::Cyclic, {"a", "b"}, 1, 3, "a"},
      {CounterSystem::Numeric, {"0", "1"}, 1, 0, "0"},
      {CounterSystem::Numeric, {"0", "1"}, 1, 6, "110"},
      {CounterSystem::Numeric, {"z"}, 1, 6, "6"},
      {CounterSystem::Alphabetic, {"a", "b"}, 1, 3, "aa"},
      {CounterSystem::Alphabetic, {"a", "b"}, 1, 0, "0"},
      {CounterSystem::Alphabetic, {"a"}, 1, 3, "3"},
      {CounterSystem::Symbolic, {"*", "+"}, 1, 0, "*"},
      {CounterSystem::Symbolic, {"*", "+"}, 1, 3, "**"},
      {CounterSystem::Symbolic, {"*", "+"}, 1, 4, "++"},
      {CounterSystem::Fixed, {"a", "b"}, 1, 1, "a"},
      {CounterSystem::Fixed, {"a", "b"}, 1, 2, "b"},
      {CounterSystem::Fixed, {"a", "b"}, 1, 3, "3"},
      {CounterSystem::Fixed, {"a", "b"}, 5, 4, "4"},
      {CounterSystem::Fixed, {"a", "b", "c"}, -1, 0, "b"},
      {CounterSystem::Fixed, {"a", "b", "c"}, -1, 2, "2"},
      {CounterSystem::Fixed, {"a", "b", "c"}, std::numeric_limits<std::int32_t>::min(), 0, "0"},
      {CounterSystem::Fixed, {"a"}, std::numeric_limits<std::int32_t>::max(), 18446744073709551615u,
       "18446744073709551615"},
      {CounterSystem::Cyclic, {}, 1, 5, "5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_symbols(c.value, symbols(c.system, c.list, "", c.fixed_start)), c.expected)
        << "system " << static_cast<int>(c.system) << " value " << c.value;
  }
  // Value 3 lies past the two symbols, so the decimal "3" is followed by the set's own ". ".
  EXPECT_EQ(format_symbols_with_suffix(3, symbols(CounterSystem::Fixed, {"a", "b"})), "3. ");
}

// The limit is on the length of the result, not on the number. One symbol may stand for values up
// to 60, two symbols for values up to 120, because (120 - 1) / 2 + 1 = 60. The next value would
// need 61 repeats and becomes decimal.
TEST(FormatSymbols, SymbolicRepetitionIsBounded) {
  const auto stars = symbols(CounterSystem::Symbolic, {"*"});
  EXPECT_EQ(format_symbols(60, stars), std::string(60, '*'));
  EXPECT_EQ(format_symbols(61, stars), "61");
  const auto pair = symbols(CounterSystem::Symbolic, {"*", "+"});
  EXPECT_EQ(format_symbols(120, pair), std::string(60, '+'));
  EXPECT_EQ(format_symbols(121, pair), "121");
  // A huge start value stays a short decimal text.
  EXPECT_EQ(format_symbols(18446744073709551615u, stars), "18446744073709551615");

  style::ComputedStyle style;
  style.list_style_type = T::AnonymousSymbols;
  // The bound has to hold through the marker and counter calls as well. The lone space after
  // 1000000 is the set's suffix, not the ". " of decimal.
  style.list_style_symbols = symbols(CounterSystem::Symbolic, {"*"}, " ");
  EXPECT_EQ(format_list_marker(style, true, 1000000), "1000000 ");
  CounterStyle counter_style = CounterStyle::of(style);
  EXPECT_EQ(format_counter(counter_style, std::numeric_limits<std::int32_t>::max()), "2147483647");
}

struct CounterCase {
  ListStyleType type;
  std::int32_t value;
  const char* expected;
};

// Bullets ignore the number, so Disc prints for -4. Numbering styles with no form for the value go
// to plain decimal: roman 0 is "0", and Bengali -12 uses ASCII digits. DecimalLeadingZero pads
// after the minus, giving "-05". The int32 minimum is a row because its negation overflows int32.
TEST(FormatCounter, NoSuffixAndPlainDecimalForZeroAndNegatives) {
  const CounterCase cases[] = {
      {T::Decimal, -3, "-3"},
      {T::Auto, 0, "0"},
      {T::None, 5, ""},
      {T::Disc, -4, "•"},
      {T::Square, 0, "■"},
      {T::DecimalLeadingZero, 7, "07"},
      {T::DecimalLeadingZero, 0, "00"},
      {T::DecimalLeadingZero, 123, "123"},
      {T::DecimalLeadingZero, -5, "-05"},
      {T::DecimalLeadingZero, std::numeric_limits<std::int32_t>::min(), "-2147483648"},
      {T::LowerRoman, 0, "0"},
      {T::LowerRoman, -3, "-3"},
      {T::UpperRoman, 1994, "MCMXCIV"},
      {T::LowerAlpha, 27, "aa"},
      {T::LowerAlpha, std::numeric_limits<std::int32_t>::min(), "-2147483648"},
      {T::Hebrew, 15, "טו"},
      {T::Hebrew, 0, "0"},
      {T::Hebrew, 11000, "11000"},
      {T::Georgian, -1, "-1"},
      {T::CjkEarthlyBranch, 12, "亥"},
      {T::CjkEarthlyBranch, 13, "13"},
      {T::CjkHeavenlyStem, 0, "0"},
      {T::JapaneseInformal, 105, "百五"},
      {T::KoreanHangulFormal, 21, "이십일"},
      {T::JapaneseFormal, 10000, "一〇〇〇〇"},
      {T::SimpChineseInformal, 12345, "一二三四五"},
      {T::TradChineseFormal, 10, "壹拾"},
      {T::CjkDecimal, 2024, "二〇二四"},
      {T::EthiopicNumeric, 100, "፻"},
      {T::Hiragana, 1, "あ"},
      {T::Tibetan, 12, "༡༢"},
      {T::Bengali, -12, "-12"},
  };
  for (const CounterCase& c : cases) {
    EXPECT_EQ(counter(c.type, c.value), c.expected) << "type " << static_cast<int>(c.type) << " value " << c.value;
  }
}

TEST(FormatCounter, StringsAndSymbolsFromTheirSources) {
  CounterStyle custom;
  custom.type = T::CustomString;
  // With no string set a counter prints the number, where a list item would get no marker. Once
  // set, the string appears whatever the sign.
  EXPECT_EQ(format_counter(custom, 4), "4");
  custom.marker = "x";
  EXPECT_EQ(format_counter(custom, 4), "x");
  EXPECT_EQ(format_counter(custom, -4), "x");

  // counter() carries symbols() but no marker string.
  style::ListStyle list_style;
  list_style.type = T::AnonymousSymbols;
  EXPECT_EQ(format_counter(list_style, 2), "2");
  list_style.symbols = symbols(CounterSystem::Cyclic, {"a", "b"}, ". ");
  EXPECT_EQ(format_counter(list_style, 2), "b");
  // A counter sends zero and negatives to decimal before the symbols count; format_symbols() by
  // itself gives "a" for 0 with the same cyclic list.
  EXPECT_EQ(format_counter(list_style, 0), "0");
  EXPECT_EQ(format_counter(list_style, -1), "-1");

  const std::int32_t instances[] = {1, 2, 3};
  // One text per value, in the order given; no values give an empty list.
  EXPECT_EQ(format_counter_values(instances, list_style), (std::vector<std::string>{"a", "b", "a"}));
  style::ListStyle roman;
  roman.type = T::UpperRoman;
  EXPECT_EQ(format_counter_values(instances, roman), (std::vector<std::string>{"I", "II", "III"}));
  EXPECT_TRUE(format_counter_values({}, roman).empty());
}

TEST(FormatCounter, EveryCodeGivesBoundedUtf8ForExtremeValues) {
  // No style may grow without bound or emit broken UTF-8, whatever value
  // a stylesheet's counters reach.
  for (int code = 0; code <= static_cast<int>(T::AnonymousSymbols); ++code) {
    // The sweep ends at AnonymousSymbols, so a type placed after it in the enum would go untested.
    const auto type = static_cast<ListStyleType>(code);
    for (std::int32_t v : {std::numeric_limits<std::int32_t>::min(), -1, 0, 1, 9999, 10000,
                           std::numeric_limits<std::int32_t>::max()}) {
      const std::string text = counter(type, v);
      EXPECT_LT(text.size(), 64u) << code << " " << v;
      for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte tells the length of a UTF-8 sequence. A continuation byte, 0x80 to 0xBF,
        // found in its place gives 0. ASSERT_NE must end the test then, since adding 0 to i would
        // loop for ever.
        const std::size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        ASSERT_NE(len, 0u) << code << " " << v;
        // Catches a sequence cut off at the end of the text.
        ASSERT_LE(i + len, text.size());
        i += len;
      }
    }
    // The bound is wider than for counters because this number has 20 digits: at three bytes each
    // they fill 60 bytes before the suffix. Types that give no marker are skipped.
    const std::optional<std::string> text = marker(type, std::numeric_limits<std::uint64_t>::max());
    if (text) {
      EXPECT_LT(text->size(), 96u) << code;
    }
  }
}

}  // namespace
}  // namespace qv::html
