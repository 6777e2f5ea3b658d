// List markers and counter styles over embedded symbol tables.
#include "html/story/markers.h"

#include <array>
#include <charconv>
#include <limits>

namespace qv::html {
namespace {

using style::ListStyleType;
using DigitTable = std::array<std::string_view, 10>;

// A table of these must run from the largest weight down to 1, because format_additive walks it
// once and takes as many of each weight as still fit.
struct AdditiveTuple {
  std::uint32_t weight;
  std::string_view symbol;
};

// One position of the Japanese and Korean numerals: DIGIT[1..9] and the
// units of tens, hundreds and thousands.
struct CjkPositionTable {
  std::array<std::string_view, 10> digit;  // entry 0 unused
  std::array<std::string_view, 4> unit;    // unit[0] empty
  bool unit_alone_for_one;                 // 1 at tens and above is the unit alone
};

// There is no flag for a bare unit as in CjkPositionTable: whether a 1 before ten is dropped also
// depends on the whole value, so format_chinese_longhand decides it from its `informal` argument.
struct ChineseTable {
  std::array<std::string_view, 10> digit;  // digit[0] is the zero sign
  std::array<std::string_view, 4> unit;
};

// Script digits: ten consecutive code points from the script's zero.
constexpr DigitTable kArabicIndicDigits = {"\u0660", "\u0661", "\u0662", "\u0663", "\u0664", "\u0665", "\u0666", "\u0667", "\u0668", "\u0669"};
// The position in a digit table is the digit's value; format_digits indexes it with the decimal
// character minus '0', so the order must not change.
constexpr DigitTable kBengaliDigits = {"\u09E6", "\u09E7", "\u09E8", "\u09E9", "\u09EA", "\u09EB", "\u09EC", "\u09ED", "\u09EE", "\u09EF"};
constexpr DigitTable kCambodianDigits = {"\u17E0", "\u17E1", "\u17E2", "\u17E3", "\u17E4", "\u17E5", "\u17E6", "\u17E7", "\u17E8", "\u17E9"};
constexpr DigitTable kDevanagariDigits = {"\u0966", "\u0967", "\u0968", "\u0969", "\u096A", "\u096B", "\u096C", "\u096D", "\u096E", "\u096F"};
constexpr DigitTable kGujaratiDigits = {"\u0AE6", "\u0AE7", "\u0AE8", "\u0AE9", "\u0AEA", "\u0AEB", "\u0AEC", "\u0AED", "\u0AEE", "\u0AEF"};
constexpr DigitTable kGurmukhiDigits = {"\u0A66", "\u0A67", "\u0A68", "\u0A69", "\u0A6A", "\u0A6B", "\u0A6C", "\u0A6D", "\u0A6E", "\u0A6F"};
constexpr DigitTable kKannadaDigits = {"\u0CE6", "\u0CE7", "\u0CE8", "\u0CE9", "\u0CEA", "\u0CEB", "\u0CEC", "\u0CED", "\u0CEE", "\u0CEF"};
constexpr DigitTable kLaoDigits = {"\u0ED0", "\u0ED1", "\u0ED2", "\u0ED3", "\u0ED4", "\u0ED5", "\u0ED6", "\u0ED7", "\u0ED8", "\u0ED9"};
constexpr DigitTable kMalayalamDigits = {"\u0D66", "\u0D67", "\u0D68", "\u0D69", "\u0D6A", "\u0D6B", "\u0D6C", "\u0D6D", "\u0D6E", "\u0D6F"};
constexpr DigitTable kMongolianDigits = {"\u1810", "\u1811", "\u1812", "\u1813", "\u1814", "\u1815", "\u1816", "\u1817", "\u1818", "\u1819"};
constexpr DigitTable kMyanmarDigits = {"\u1040", "\u1041", "\u1042", "\u1043", "\u1044", "\u1045", "\u1046", "\u1047", "\u1048", "\u1049"};
constexpr DigitTable kOriyaDigits = {"\u0B66", "\u0B67", "\u0B68", "\u0B69", "\u0B6A", "\u0B6B", "\u0B6C", "\u0B6D", "\u0B6E", "\u0B6F"};
constexpr DigitTable kPersianDigits = {"\u06F0", "\u06F1", "\u06F2", "\u06F3", "\u06F4", "\u06F5", "\u06F6", "\u06F7", "\u06F8", "\u06F9"};
constexpr DigitTable kTamilDigits = {"\u0BE6", "\u0BE7", "\u0BE8", "\u0BE9", "\u0BEA", "\u0BEB", "\u0BEC", "\u0BED", "\u0BEE", "\u0BEF"};
constexpr DigitTable kTeluguDigits = {"\u0C66", "\u0C67", "\u0C68", "\u0C69", "\u0C6A", "\u0C6B", "\u0C6C", "\u0C6D", "\u0C6E", "\u0C6F"};
constexpr DigitTable kThaiDigits = {"\u0E50", "\u0E51", "\u0E52", "\u0E53", "\u0E54", "\u0E55", "\u0E56", "\u0E57", "\u0E58", "\u0E59"};
constexpr DigitTable kTibetanDigits = {"\u0F20", "\u0F21", "\u0F22", "\u0F23", "\u0F24", "\u0F25", "\u0F26", "\u0F27", "\u0F28", "\u0F29"};

// Each decimal place has nine symbols of its own, so no symbol repeats up to 9999: 1984 is 1000 +
// 900 + 80 + 4, four symbols.
constexpr AdditiveTuple kArmenianTable[] = {
    {9000, "\u0554"}, {8000, "\u0553"}, {7000, "\u0552"}, {6000, "\u0551"}, {5000, "\u0550"}, {4000, "\u054F"},
    {3000, "\u054E"}, {2000, "\u054D"}, {1000, "\u054C"}, {900, "\u054B"}, {800, "\u054A"}, {700, "\u0549"},
    {600, "\u0548"}, {500, "\u0547"}, {400, "\u0546"}, {300, "\u0545"}, {200, "\u0544"}, {100, "\u0543"},
    {90, "\u0542"}, {80, "\u0541"}, {70, "\u0540"}, {60, "\u053F"}, {50, "\u053E"}, {40, "\u053D"},
    {30, "\u053C"}, {20, "\u053B"}, {10, "\u053A"}, {9, "\u0539"}, {8, "\u0538"}, {7, "\u0537"},
    {6, "\u0536"}, {5, "\u0535"}, {4, "\u0534"}, {3, "\u0533"}, {2, "\u0532"}, {1, "\u0531"}};
// The same weights as kArmenianTable, with each code point 0x30 higher.
constexpr AdditiveTuple kLowerArmenianTable[] = {
    {9000, "\u0584"}, {8000, "\u0583"}, {7000, "\u0582"}, {6000, "\u0581"}, {5000, "\u0580"}, {4000, "\u057F"},
    {3000, "\u057E"}, {2000, "\u057D"}, {1000, "\u057C"}, {900, "\u057B"}, {800, "\u057A"}, {700, "\u0579"},
    {600, "\u0578"}, {500, "\u0577"}, {400, "\u0576"}, {300, "\u0575"}, {200, "\u0574"}, {100, "\u0573"},
    {90, "\u0572"}, {80, "\u0571"}, {70, "\u0570"}, {60, "\u056F"}, {50, "\u056E"}, {40, "\u056D"},
    {30, "\u056C"}, {20, "\u056B"}, {10, "\u056A"}, {9, "\u0569"}, {8, "\u0568"}, {7, "\u0567"},
    {6, "\u0566"}, {5, "\u0565"}, {4, "\u0564"}, {3, "\u0563"}, {2, "\u0562"}, {1, "\u0561"}};

// The table's length is the base of the numbering in format_alphabetic. With 48 entries here, 49
// is the first two-symbol value, ああ; adding or removing an entry changes every marker after it.
constexpr std::string_view kHiragana[] = {
    "あ", "い", "う", "え", "お", "か", "き", "く", "け", "こ", "さ", "し", "す", "せ", "そ", "た",
    "ち", "つ", "て", "と", "な", "に", "ぬ", "ね", "の", "は", "ひ", "ふ", "へ", "ほ", "ま", "み",
    "む", "め", "も", "や", "ゆ", "よ", "ら", "り", "る", "れ", "ろ", "わ", "ゐ", "ゑ", "を", "ん"};
// This order has 47 entries, without ん, so two-symbol values begin at 48 rather than 49.
constexpr std::string_view kHiraganaIroha[] = {
    "い", "ろ", "は", "に", "ほ", "へ", "と", "ち", "り", "ぬ", "る", "を", "わ", "か", "よ", "た",
    "れ", "そ", "つ", "ね", "な", "ら", "む", "う", "ゐ", "の", "お", "く", "や", "ま", "け", "ふ",
    "こ", "え", "て", "あ", "さ", "き", "ゆ", "め", "み", "し", "ゑ", "ひ", "も", "せ", "す"};
constexpr std::string_view kKatakana[] = {
    "ア", "イ", "ウ", "エ", "オ", "カ", "キ", "ク", "ケ", "コ", "サ", "シ", "ス", "セ", "ソ", "タ",
    "チ", "ツ", "テ", "ト", "ナ", "ニ", "ヌ", "ネ", "ノ", "ハ", "ヒ", "フ", "ヘ", "ホ", "マ", "ミ",
    "ム", "メ", "モ", "ヤ", "ユ", "ヨ", "ラ", "リ", "ル", "レ", "ロ", "ワ", "ヰ", "ヱ", "ヲ", "ン"};
constexpr std::string_view kKatakanaIroha[] = {
    "イ", "ロ", "ハ", "ニ", "ホ", "ヘ", "ト", "チ", "リ", "ヌ", "ル", "ヲ", "ワ", "カ", "ヨ", "タ",
    "レ", "ソ", "ツ", "ネ", "ナ", "ラ", "ム", "ウ", "ヰ", "ノ", "オ", "ク", "ヤ", "マ", "ケ", "フ",
    "コ", "エ", "テ", "ア", "サ", "キ", "ユ", "メ", "ミ", "シ", "ヱ", "ヒ", "モ", "セ", "ス"};
// 24 letters with only the σ form of sigma; 25 becomes αα.
constexpr std::string_view kGreek[] = {
    "α", "β", "γ", "δ", "ε", "ζ", "η", "θ", "ι", "κ", "λ", "μ", "ν", "ξ", "ο", "π",
    "ρ", "σ", "τ", "υ", "φ", "χ", "ψ", "ω"};
// This table and kHeavenlyStem are not repeated past their ends: format_cjk_cyclic and
// format_counter switch to decimal after 12 and 10.
constexpr std::string_view kEarthlyBranch[] = {
    "子", "丑", "寅", "卯", "辰", "巳", "午", "未", "申", "酉", "戌", "亥"};
constexpr std::string_view kHeavenlyStem[] = {
    "甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"};

// These code points are not consecutive, so they can't be computed from a zero. Besides
// cjk-decimal, the table writes the values that the Japanese, Korean and Chinese longhand styles
// don't cover.
constexpr DigitTable kCjkDecimalDigits = {"\u3007", "\u4E00", "\u4E8C", "\u4E09", "\u56DB",
                                          "\u4E94", "\u516D", "\u4E03", "\u516B", "\u4E5D"};

// The 10000 entry is used at most once within the limit of 19999, which is 10000 + 9000 + 900 + 90
// + 9.
constexpr AdditiveTuple kGeorgianTable[] = {
    {10000, "ჵ"}, {9000, "ჰ"}, {8000, "ჯ"}, {7000, "ჴ"}, {6000, "ხ"}, {5000, "ჭ"}, {4000, "წ"}, {3000, "ძ"},
    {2000, "ც"},  {1000, "ჩ"}, {900, "შ"},  {800, "ყ"},  {700, "ღ"},  {600, "ქ"},  {500, "ფ"},  {400, "ჳ"},
    {300, "ტ"},   {200, "ს"},  {100, "რ"},  {90, "ჟ"},   {80, "პ"},   {70, "ო"},   {60, "ჲ"},   {50, "ნ"},
    {40, "მ"},    {30, "ლ"},   {20, "კ"},   {10, "ი"},   {9, "თ"},    {8, "ჱ"},    {7, "ზ"},    {6, "ვ"},
    {5, "ე"},     {4, "დ"},    {3, "გ"},    {2, "ბ"},    {1, "ა"}};

// 15 and 16 are written טו and טז rather than the letters of 10+5, 10+6.
constexpr AdditiveTuple kHebrewTable[] = {
    {10000, "י׳"}, {9000, "ט׳"}, {8000, "ח׳"}, {7000, "ז׳"}, {6000, "ו׳"}, {5000, "ה׳"}, {4000, "ד׳"},
    {3000, "ג׳"},  {2000, "ב׳"}, {1000, "א׳"}, {400, "ת"},   {300, "ש"},   {200, "ר"},   {100, "ק"},
    {90, "צ"},     {80, "פ"},    {70, "ע"},    {60, "ס"},    {50, "נ"},    {40, "מ"},    {30, "ל"},
    {20, "כ"},     {19, "יט"},   {18, "יח"},   {17, "יז"},   {16, "טז"},   {15, "טו"},   {10, "י"},
    {9, "ט"},      {8, "ח"},     {7, "ז"},     {6, "ו"},     {5, "ה"},     {4, "ד"},     {3, "ג"},
    {2, "ב"},      {1, "א"}};

// Also used for KoreanHanjaInformal, so a change here alters both styles; their markers differ
// only in the suffix.
constexpr CjkPositionTable kJapaneseInformal = {
    {"", "一", "二", "三", "四", "五", "六", "七", "八", "九"}, {"", "十", "百", "千"}, true};
// With the flag false the 1 is written out: 10 is 壱拾 here, but 十 in the informal table.
constexpr CjkPositionTable kJapaneseFormal = {
    {"", "壱", "弐", "参", "四", "伍", "六", "七", "八", "九"}, {"", "拾", "百", "阡"}, false};
constexpr CjkPositionTable kKoreanHangulFormal = {
    {"", "일", "이", "삼", "사", "오", "육", "칠", "팔", "구"}, {"", "십", "백", "천"}, false};
constexpr CjkPositionTable kKoreanHanjaFormal = {
    {"", "壹", "貳", "參", "四", "五", "六", "七", "八", "九"}, {"", "拾", "百", "仟"}, false};

// Shared by the simplified and the traditional informal style, while the two formal styles need a
// table each because digits such as 贰 and 貳 differ.
constexpr ChineseTable kChineseInformal = {{"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"},
                                           {"", "十", "百", "千"}};
constexpr ChineseTable kSimpChineseFormal = {{"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"},
                                             {"", "拾", "佰", "仟"}};
constexpr ChineseTable kTradChineseFormal = {{"零", "壹", "貳", "參", "肆", "伍", "陸", "柒", "捌", "玖"},
                                             {"", "拾", "佰", "仟"}};

// The empty entry 0 lets format_ethiopic index by the digit itself, here and in kEthiopicTens.
constexpr std::string_view kEthiopicOnes[] = {"", "፩", "፪", "፫", "፬", "፭", "፮", "፯", "፰", "፱"};
constexpr std::string_view kEthiopicTens[] = {"", "፲", "፳", "፴", "፵", "፶", "፷", "፸", "፹", "፺"};
constexpr std::string_view kEthiopicHundred = "፻";
constexpr std::string_view kEthiopicTenThousand = "፼";

// The subtractive pairs are entries of their own, so plain repeated subtraction suffices: 1994
// gives m, cm, xc, iv. The text must stay lower-case ASCII because format_roman derives the
// capitals from it.
constexpr std::pair<std::uint32_t, std::string_view> kRomanTable[] = {
    {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
    {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};

constexpr std::uint32_t kArmenianLimit = 9999;
constexpr std::uint32_t kGeorgianLimit = 19999;
// 10999 is 10000 + 999; the hundreds above 400 are built by adding the letters for 400, 300, 200
// and 100.
constexpr std::uint32_t kHebrewLimit = 10999;
// Four digits, matching the four powers of ten that cjk_positions and format_chinese_longhand look
// at; a larger value would lose its upper digits there.
constexpr std::uint64_t kCjkLimit = 9999;

constexpr std::string_view kDotSuffix = ". ";
constexpr std::string_view kIdeographicComma = "、";
constexpr std::string_view kKoreanSuffix = ", ";
constexpr std::string_view kEthiopicSuffix = "/ ";

// Null means that the type isn't a positional digit style, which lets plain_numeral use the lookup
// as its test. CjkDecimal belongs here because it writes digit by digit: 10 is 一〇, not 十.
const DigitTable* script_digits(ListStyleType type) {
  switch (type) {
    case ListStyleType::ArabicIndic: return &kArabicIndicDigits;
    case ListStyleType::Bengali: return &kBengaliDigits;
    case ListStyleType::Cambodian: return &kCambodianDigits;
    case ListStyleType::Devanagari: return &kDevanagariDigits;
    case ListStyleType::Gujarati: return &kGujaratiDigits;
    case ListStyleType::Gurmukhi: return &kGurmukhiDigits;
    case ListStyleType::Kannada: return &kKannadaDigits;
    case ListStyleType::Lao: return &kLaoDigits;
    case ListStyleType::Malayalam: return &kMalayalamDigits;
    case ListStyleType::Mongolian: return &kMongolianDigits;
    case ListStyleType::Myanmar: return &kMyanmarDigits;
    case ListStyleType::Oriya: return &kOriyaDigits;
    case ListStyleType::Persian: return &kPersianDigits;
    case ListStyleType::Tamil: return &kTamilDigits;
    case ListStyleType::Telugu: return &kTeluguDigits;
    case ListStyleType::Thai: return &kThaiDigits;
    case ListStyleType::Tibetan: return &kTibetanDigits;
    case ListStyleType::CjkDecimal: return &kCjkDecimalDigits;
    default: return nullptr;
  }
}

// Ties a table to the largest value it may write, so that format_additive gets both from one
// lookup. The span refers to a static table and owns nothing.
struct AdditiveStyle {
  std::span<const AdditiveTuple> table;
  std::uint32_t limit;
};

std::optional<AdditiveStyle> additive_style(ListStyleType type) {
  switch (type) {
    case ListStyleType::Armenian: return AdditiveStyle{kArmenianTable, kArmenianLimit};
    case ListStyleType::LowerArmenian: return AdditiveStyle{kLowerArmenianTable, kArmenianLimit};
    case ListStyleType::Georgian: return AdditiveStyle{kGeorgianTable, kGeorgianLimit};
    case ListStyleType::Hebrew: return AdditiveStyle{kHebrewTable, kHebrewLimit};
    default: return std::nullopt;
  }
}

const CjkPositionTable* cjk_position_table(ListStyleType type) {
  switch (type) {
    case ListStyleType::JapaneseInformal:
    case ListStyleType::KoreanHanjaInformal: return &kJapaneseInformal;
    case ListStyleType::JapaneseFormal: return &kJapaneseFormal;
    case ListStyleType::KoreanHangulFormal: return &kKoreanHangulFormal;
    case ListStyleType::KoreanHanjaFormal: return &kKoreanHanjaFormal;
    default: return nullptr;
  }
}

// Needed only for the marker suffix, since KoreanHanjaInformal shares its numeral table with
// JapaneseInformal and the table can't tell them apart.
bool is_korean(ListStyleType type) {
  return type == ListStyleType::KoreanHangulFormal || type == ListStyleType::KoreanHanjaInformal ||
         type == ListStyleType::KoreanHanjaFormal;
}

// The flag is kept beside the table because it governs a rule on the value, the short form of 10
// to 19, and not a symbol.
struct ChineseStyle {
  const ChineseTable* table;
  bool informal;
};

std::optional<ChineseStyle> chinese_style(ListStyleType type) {
  switch (type) {
    case ListStyleType::SimpChineseInformal:
    case ListStyleType::TradChineseInformal: return ChineseStyle{&kChineseInformal, true};
    case ListStyleType::SimpChineseFormal: return ChineseStyle{&kSimpChineseFormal, false};
    case ListStyleType::TradChineseFormal: return ChineseStyle{&kTradChineseFormal, false};
    default: return std::nullopt;
  }
}

// An empty span means that the type has no table here; format_alphabetic is then not called. The
// Latin letters are absent because format_latin_alpha computes them.
std::span<const std::string_view> alphabetic_table(ListStyleType type) {
  switch (type) {
    case ListStyleType::LowerGreek: return kGreek;
    case ListStyleType::Hiragana: return kHiragana;
    case ListStyleType::HiraganaIroha: return kHiraganaIroha;
    case ListStyleType::Katakana: return kKatakana;
    case ListStyleType::KatakanaIroha: return kKatakanaIroha;
    default: return {};
  }
}

// Kept apart from alphabetic_table because a value past the end of these tables becomes decimal
// instead of growing a second symbol.
std::span<const std::string_view> cjk_cyclic_table(ListStyleType type) {
  if (type == ListStyleType::CjkEarthlyBranch) return kEarthlyBranch;
  if (type == ListStyleType::CjkHeavenlyStem) return kHeavenlyStem;
  return {};
}

// Returns the bare glyph, as format_counter needs it; format_list_marker adds the space after it.
std::optional<std::string_view> glyph_of(ListStyleType type) {
  switch (type) {
    case ListStyleType::Disc: return "•";
    case ListStyleType::Circle: return "◦";
    case ListStyleType::Square: return "■";
    case ListStyleType::DisclosureOpen: return "▾";
    case ListStyleType::DisclosureClosed: return "▸";
    default: return std::nullopt;
  }
}

std::string signed_decimal(std::int64_t value) {
  // The longest 64-bit value takes 20 characters including the sign, so to_chars can't run out of
  // room and its error code needs no check.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

// Zero-padded to at least two digits; the sign stays in front.
std::string leading_zero(std::int64_t value) {
  std::string out;
  // Negating in unsigned arithmetic keeps the smallest 64-bit value defined, where -value would
  // overflow. The sign is then written separately, so -5 becomes -05 and not 0-5.
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  if (value < 0) out.push_back('-');
  if (magnitude < 10) out.push_back('0');
  out += format_decimal(magnitude);
  return out;
}

// Decimal where an out-of-range 0 is shown as 1, as the additive and CJK
// fallbacks do.
std::string decimal_zero_as_one(std::uint64_t value) { return format_decimal(value == 0 ? 1 : value); }

// Greedy from the largest weight down. Hebrew 715 takes 400, then 300, and the remaining 15
// matches its own entry before 10 and 5 are reached, giving תשטו. Values outside 1 to `limit` come
// out in decimal, with 0 as 1.
std::string format_additive(std::uint64_t value, std::span<const AdditiveTuple> table, std::uint32_t limit) {
  if (value < 1 || value > limit) return decimal_zero_as_one(value);
  std::string out;
  // Nothing is lost in the cast, because the value is at most `limit`, itself 32 bits wide.
  auto v = static_cast<std::uint32_t>(value);
  for (const AdditiveTuple& t : table) {
    if (t.weight > v) continue;
    // Within the limits only the Hebrew 400 is taken more than once: 900 is 400 + 400 + 100.
    for (std::uint32_t n = v / t.weight; n > 0; --n) out += t.symbol;
    v %= t.weight;
  }
  return out;
}

// The suffix is added here and not by the caller because it depends on the outcome: with the
// twelve branches, 12 is 亥 plus `suffix`, while 13 is decimal with a dot and a space.
std::string format_cjk_cyclic(std::uint64_t value, std::span<const std::string_view> table, std::string_view suffix) {
  if (value >= 1 && value <= table.size()) {
    std::string out(table[value - 1]);
    out += suffix;
    return out;
  }
  return decimal_zero_as_one(value) + std::string(kDotSuffix);
}

// Needs a value from 1 to 9999: 0 would give an empty string and higher digits would be dropped.
// Both callers check the range first. Zeros leave no sign, so 2010 in the informal Japanese table
// is 二千十.
std::string cjk_positions(std::uint64_t value, const CjkPositionTable& table) {
  static constexpr std::uint32_t kPowers[] = {1, 10, 100, 1000};
  std::string out;
  for (int k = 3; k >= 0; --k) {
    std::uint32_t d = static_cast<std::uint32_t>(value / kPowers[k] % 10);
    if (d == 0) continue;
    // The ones place is excluded by k > 0 because its unit is empty: dropping the digit there
    // would make the 1 vanish. So 111 is 百十一 with the flag set.
    if (!(table.unit_alone_for_one && d == 1 && k > 0)) out += table.digit[d];
    out += table.unit[static_cast<std::size_t>(k)];
  }
  return out;
}

// The numeral alone, for counter() text; format_cjk_additive is the counterpart for markers. Above
// 9999 the value is written digit by digit, 10000 as 一〇〇〇〇.
std::string format_cjk_additive_plain(std::uint64_t value, const CjkPositionTable& table) {
  if (value >= 1 && value <= kCjkLimit) return cjk_positions(value, table);
  return format_digits(value == 0 ? 1 : value, kCjkDecimalDigits);
}

std::string format_cjk_additive(std::uint64_t value, const CjkPositionTable& table, std::string_view suffix) {
  if (value >= 1 && value <= kCjkLimit) return cjk_positions(value, table) + std::string(suffix);
  // The digit-by-digit form takes the ideographic comma whatever `suffix` says, so a Korean marker
  // changes its suffix above 9999.
  return format_digits(value == 0 ? 1 : value, kCjkDecimalDigits) + std::string(kIdeographicComma);
}

// `value` in 1 to 9999. A run of zeros between digits gives one zero sign;
// leading and trailing zeros give none.
std::string format_chinese_longhand(std::uint64_t value, const ChineseTable& table, bool informal) {
  static constexpr std::uint32_t kPowers[] = {1, 10, 100, 1000};
  // One decimal place of the number: either a finished digit with its unit, or a mark that the
  // place holds zero.
  struct Entry {
    bool zero;
    std::string text;
  };
  // Places are collected first and written afterwards, since whether a zero shows depends on what
  // follows it. 1005 becomes 一千, zero, zero, 五 and is written 一千零五.
  std::vector<Entry> entries;
  for (int k = 3; k >= 0; --k) {
    std::uint32_t d = static_cast<std::uint32_t>(value / kPowers[k] % 10);
    if (d != 0) {
      std::string text;
      // Tests the whole value, not just the tens place: informal 15 is 十五, but 115 keeps its digit
      // as 一百一十五.
      if (informal && value <= 19 && k == 1 && d == 1) {
        text = table.unit[1];
      } else {
        text = table.digit[d];
        text += table.unit[static_cast<std::size_t>(k)];
      }
      entries.push_back({false, std::move(text)});
    } else if (!entries.empty()) {
      // Zeros are recorded only once a digit has been seen, so the first entry is never a zero.
      entries.push_back({true, {}});
    }
  }
  while (!entries.empty() && entries.back().zero) entries.pop_back();
  std::string out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].zero) continue;
    // The sign is written when a digit follows a gap, not for the zeros themselves, so two zeros
    // in a row still give one sign.
    if (i > 0 && entries[i - 1].zero && !out.empty()) out += table.digit[0];
    out += entries[i].text;
  }
  // Not reached for 1 to 9999, where at least one digit is nonzero; it keeps the result from being
  // empty for 0.
  if (out.empty()) out = table.digit[0];
  return out;
}

// Serves markers and counter() alike, so it adds no suffix. Outside 1 to 9999 it writes CJK digits
// one by one, with 0 as 1.
std::string format_chinese_plain(std::uint64_t value, const ChineseStyle& style) {
  if (value >= 1 && value <= kCjkLimit) return format_chinese_longhand(value, *style.table, style.informal);
  return format_digits(value == 0 ? 1 : value, kCjkDecimalDigits);
}

// The numeral of a positive value in the styles whose marker is numeral
// plus suffix and whose counter() text is the same numeral: none for the
// styles handled apart by the two callers.
std::optional<std::string> plain_numeral(ListStyleType type, std::uint64_t value) {
  // The lookups cover disjoint sets of types, so their order has no effect on the result. A new
  // style must be added to just one of them.
  if (const DigitTable* digits = script_digits(type)) return format_digits(value, *digits);
  if (auto additive = additive_style(type)) return format_additive(value, additive->table, additive->limit);
  switch (type) {
    case ListStyleType::EthiopicNumeric: return format_ethiopic(value);
    case ListStyleType::LowerRoman: return format_roman(value, false);
    case ListStyleType::UpperRoman: return format_roman(value, true);
    case ListStyleType::LowerAlpha: return format_latin_alpha(value, false);
    case ListStyleType::UpperAlpha: return format_latin_alpha(value, true);
    default: break;
  }
  // Must stay behind the emptiness test: format_alphabetic turns an empty table into decimal text,
  // and the caller could no longer see that the type has no numeral here.
  if (auto table = alphabetic_table(type); !table.empty()) return format_alphabetic(value, table);
  return std::nullopt;
}

// The suffix of a `plain_numeral` style's marker.
std::string_view plain_suffix(ListStyleType type) {
  switch (type) {
    case ListStyleType::CjkDecimal:
    case ListStyleType::Hiragana:
    case ListStyleType::HiraganaIroha:
    case ListStyleType::Katakana:
    case ListStyleType::KatakanaIroha: return kIdeographicComma;
    case ListStyleType::EthiopicNumeric: return kEthiopicSuffix;
    default: return kDotSuffix;
  }
}

}  // namespace

// The symbols are referred to, not copied, so they must stay alive for as long as the result is
// used. The marker string is not filled in from this source.
CounterStyle CounterStyle::of(const style::ListStyle& list_style) {
  CounterStyle s;
  s.type = list_style.type;
  if (list_style.symbols) s.symbols = &*list_style.symbols;
  return s;
}

// As with the other overload, the symbols are held by address and must outlive the result; this
// source also supplies the marker string.
CounterStyle CounterStyle::of(const style::ComputedStyle& style) {
  CounterStyle s;
  s.type = style.list_style_type;
  if (style.list_style_marker) s.marker = *style.list_style_marker;
  if (style.list_style_symbols) s.symbols = &*style.list_style_symbols;
  return s;
}

std::string format_decimal(std::uint64_t value) {
  // The largest 64-bit value has 20 digits, so the conversion always fits.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

// Converts to ASCII decimal first and then swaps each character for its symbol, so 10 in Thai
// digits is ๑๐. Zero needs no special case, as it already has one decimal digit.
std::string format_digits(std::uint64_t value, std::span<const std::string_view, 10> digits) {
  std::string decimal = format_decimal(value);
  std::string out;
  // Three bytes a digit cover the tables above in UTF-8; longer symbols would only make the string
  // grow.
  out.reserve(decimal.size() * 3);
  for (char c : decimal) out += digits[static_cast<std::size_t>(c - '0')];
  return out;
}

// Numbering in base 26 without a zero digit: 26 is z, 27 is aa, 28 is ab. A value of 0 is shown
// like 1.
std::string format_latin_alpha(std::uint64_t value, bool upper) {
  std::string out;
  std::uint64_t v = value == 0 ? 1 : value;
  const char first = upper ? 'A' : 'a';
  while (v > 0) {
    // Shifts 1 to 26 onto 0 to 25 in every round. For 28, 27 % 26 gives b and leaves 1, which
    // becomes 0 and gives a; without the step 26 would need a zero digit.
    --v;
    out.insert(out.begin(), static_cast<char>(first + static_cast<char>(v % 26)));
    v /= 26;
  }
  return out;
}

// The scheme of format_latin_alpha for any table, with its length as the base. An empty table is
// answered in decimal, which also avoids a division by zero.
std::string format_alphabetic(std::uint64_t value, std::span<const std::string_view> table) {
  if (table.empty()) return format_decimal(value);
  // The last symbol is found first. Whole symbols are kept and then joined backwards, because
  // reversing the finished string would break up multi-byte characters.
  std::vector<std::string_view> taken;
  std::uint64_t v = value == 0 ? 1 : value;
  while (v > 0) {
    --v;
    taken.push_back(table[v % table.size()]);
    v /= table.size();
  }
  std::string out;
  for (auto it = taken.rbegin(); it != taken.rend(); ++it) out += *it;
  return out;
}

// Holds the value between 1 and 3999, which bounds the output: the thousands are written by
// repeating m, at most three times.
std::string format_roman(std::uint64_t value, bool upper) {
  std::uint64_t v = value > 3999 ? 3999 : value;
  if (v == 0) v = 1;
  std::string out;
  for (const auto& [weight, text] : kRomanTable) {
    while (v >= weight) {
      out += text;
      v -= weight;
    }
  }
  if (upper) {
    // Relies on the text being ASCII letters a to z, which kRomanTable guarantees.
    for (char& c : out) c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Splits the value into pairs of decimal digits and puts a separator after them: the hundred sign
// after pairs at odd positions, the ten-thousand sign after even ones except the last. 10203 has
// the pairs 1, 2, 3 and becomes ፼፪፻፫.
std::string format_ethiopic(std::uint64_t value) {
  // 0 and 1 are answered first: 0 would yield no pairs, and a lone 1 would lose its digit to the
  // rule for the leading pair, leaving an empty string.
  if (value < 2) return std::string(kEthiopicOnes[1]);
  std::vector<std::uint32_t> groups;  // least significant first
  for (std::uint64_t v = value; v > 0; v /= 100) groups.push_back(static_cast<std::uint32_t>(v % 100));
  std::string out;
  for (std::size_t i = groups.size(); i-- > 0;) {
    const std::uint32_t g = groups[i];
    const bool odd = i % 2 == 1;
    if (g != 0) {
      const bool most_significant = i + 1 == groups.size();
      // A pair equal to 1 is left unwritten when it leads or stands before a hundred sign, so 100
      // is just ፻. Elsewhere it is written, as in 101, ፻፩.
      if (!(g == 1 && (most_significant || odd))) {
        if (g >= 10) out += kEthiopicTens[g / 10];
        if (g % 10 != 0) out += kEthiopicOnes[g % 10];
      }
      if (odd) {
        out += kEthiopicHundred;
      } else if (i != 0) {
        out += kEthiopicTenThousand;
      }
    } else if (!odd && i != 0) {
      // An empty pair still needs its ten-thousand sign, or the pairs above it would lose their
      // scale: 1000000 is ፻፼. An empty pair at an odd position writes nothing.
      out += kEthiopicTenThousand;
    }
  }
  return out;
}

// Writes the value by the system of the symbol set and uses decimal wherever that system can't
// represent it. The suffix is left to format_symbols_with_suffix.
std::string format_symbols(std::uint64_t value, const style::AnonymousListStyleSymbols& symbols) {
  const auto& list = symbols.symbols;
  const std::uint64_t n = list.size();
  // Must come before the switch, whose cases divide by n or index the list.
  if (n == 0) return format_decimal(value);
  switch (symbols.system) {
    // Value 1 is the first symbol and the list wraps, so with three symbols 4 is the first again;
    // 0 also shows the first.
    case style::CounterSystem::Cyclic: return list[(value == 0 ? 0 : value - 1) % n];
    case style::CounterSystem::Numeric: {
      // With one symbol the base would be 1, and v /= n would never reach zero.
      if (n == 1) return format_decimal(value);
      // The digit loop doesn't run for 0, so its single symbol is returned here.
      if (value == 0) return list[0];
      std::vector<std::uint64_t> digits;
      // Collects the lowest digit first, hence the reverse walk below. With two symbols, 5 becomes
      // entries 1, 0, 1.
      for (std::uint64_t v = value; v > 0; v /= n) digits.push_back(v % n);
      std::string out;
      for (auto it = digits.rbegin(); it != digits.rend(); ++it) out += list[*it];
      return out;
    }
    case style::CounterSystem::Alphabetic: {
      if (n == 1 || value == 0) return format_decimal(value);
      std::vector<std::uint64_t> taken;
      for (std::uint64_t v = value; v > 0; v /= n) {
        // There is no zero digit, so each round shifts to a zero-based index: with three symbols,
        // 5 gives index 1, then index 0, written as the first symbol followed by the second.
        --v;
        taken.push_back(v % n);
      }
      std::string out;
      for (auto it = taken.rbegin(); it != taken.rend(); ++it) out += list[*it];
      return out;
    }
    case style::CounterSystem::Symbolic: {
      const std::uint64_t c = value == 0 ? 0 : value - 1;
      // The symbol is repeated once more for each full pass through the list: with three symbols,
      // 5 gives c = 4, so the second symbol appears twice.
      const std::uint64_t repetitions = c / n + 1;
      // Bounds the length of the output; without it, the string would grow in proportion to the
      // value.
      if (repetitions > kMaxSymbolicRepetitions) return format_decimal(value);
      std::string out;
      const std::string& symbol = list[c % n];
      out.reserve(symbol.size() * repetitions);
      for (std::uint64_t r = 0; r < repetitions; ++r) out += symbol;
      return out;
    }
    case style::CounterSystem::Fixed: {
      // i = value - fixed_start, computed without overflow.
      const std::int64_t start = symbols.fixed_start;
      std::uint64_t index = 0;
      if (start >= 0) {
        // Values before the first covered one have no symbol, and the subtraction below would wrap
        // around. With a start of 5 and three symbols, 5 to 7 are covered and 8 is decimal.
        if (value < static_cast<std::uint64_t>(start)) return format_decimal(value);
        index = value - static_cast<std::uint64_t>(start);
      } else {
        const std::uint64_t shift = static_cast<std::uint64_t>(-start);
        if (value >= n) return format_decimal(value);  // index would be value + shift >= n
        // With a start of -2, value 0 is the third symbol, at index 2. The sum may still pass the
        // end of the list, which the test below catches.
        index = value + shift;
      }
      if (index < n) return list[index];
      return format_decimal(value);
    }
  }
  return format_decimal(value);
}

// The set's own suffix also follows a value that format_symbols had to write in decimal.
std::string format_symbols_with_suffix(std::uint64_t value, const style::AnonymousListStyleSymbols& symbols) {
  return format_symbols(value, symbols) + symbols.suffix;
}

// Returns the complete marker with its suffix, or nothing when the item has no marker. The switch
// settles the styles with rules of their own; the remaining ones are found by table lookups.
// `ordered` matters only for Auto, which is a bullet or a decimal number.
std::optional<std::string> format_list_marker(const style::ComputedStyle& style, bool ordered, std::uint64_t value) {
  const ListStyleType type = style.list_style_type;
  auto with = [](std::string text, std::string_view suffix) {
    text += suffix;
    return text;
  };
  switch (type) {
    case ListStyleType::None: return std::nullopt;
    case ListStyleType::Auto:
      if (!ordered) return std::string("• ");
      return with(format_decimal(value), kDotSuffix);
    case ListStyleType::Decimal: return with(format_decimal(value), kDotSuffix);
    case ListStyleType::DecimalLeadingZero: {
      std::string digits = format_decimal(value);
      // The value is unsigned here, so the zero can go straight to the front; format_counter needs
      // leading_zero for the sign.
      if (digits.size() < 2) digits.insert(digits.begin(), '0');
      return with(std::move(digits), kDotSuffix);
    }
    case ListStyleType::CustomString:
      if (!style.list_style_marker) return std::nullopt;
      // The string is the whole marker: neither the value nor a suffix is added.
      return *style.list_style_marker;
    case ListStyleType::CustomCounterStyleName:
      if (style.list_style_symbols) return format_symbols_with_suffix(value, *style.list_style_symbols);
      // A named style without symbols still counts, in decimal, whereas AnonymousSymbols without
      // symbols gives no marker.
      return with(format_decimal(value), kDotSuffix);
    case ListStyleType::AnonymousSymbols:
      if (style.list_style_symbols) return format_symbols_with_suffix(value, *style.list_style_symbols);
      return std::nullopt;
    default: break;
  }
  if (auto glyph = glyph_of(type)) return with(std::string(*glyph), " ");
  // No suffix is added here or for the CJK positional styles below, because those helpers choose
  // it according to whether the value was in range.
  if (auto table = cjk_cyclic_table(type); !table.empty()) return format_cjk_cyclic(value, table, kIdeographicComma);
  if (const CjkPositionTable* table = cjk_position_table(type)) {
    return format_cjk_additive(value, *table, is_korean(type) ? kKoreanSuffix : kIdeographicComma);
  }
  if (auto chinese = chinese_style(type)) return with(format_chinese_plain(value, *chinese), kIdeographicComma);
  if (auto numeral = plain_numeral(type, value)) return with(std::move(*numeral), plain_suffix(type));
  return with(format_decimal(value), kDotSuffix);
}

// The text of a counter without a marker suffix. Unlike format_list_marker it takes signed values,
// and None gives an empty string rather than no result.
std::string format_counter(const CounterStyle& style, std::int32_t value) {
  const ListStyleType type = style.type;
  switch (type) {
    case ListStyleType::Auto:
    case ListStyleType::Decimal: return signed_decimal(value);
    case ListStyleType::None: return {};
    case ListStyleType::DecimalLeadingZero: return leading_zero(value);
    case ListStyleType::CustomString:
      if (style.marker) return std::string(*style.marker);
      return signed_decimal(value);
    default: break;
  }
  // Comes before the sign test because a glyph doesn't depend on the value: a disc counter at -3
  // is still a disc.
  if (auto glyph = glyph_of(type)) return std::string(*glyph);
  // From here on the value is at least 1, so the cast below is lossless and the helpers' rule of
  // showing 0 as 1 never applies: a counter at 0 reads 0.
  if (value <= 0) return signed_decimal(value);
  const auto v = static_cast<std::uint64_t>(value);
  if (type == ListStyleType::CustomCounterStyleName || type == ListStyleType::AnonymousSymbols) {
    if (style.symbols) return format_symbols(v, *style.symbols);
    return signed_decimal(value);
  }
  if (auto table = cjk_cyclic_table(type); !table.empty()) {
    // Checked here instead of through format_cjk_cyclic, which would add a suffix to the text.
    if (v <= table.size()) return std::string(table[v - 1]);
    return signed_decimal(value);
  }
  if (const CjkPositionTable* table = cjk_position_table(type)) return format_cjk_additive_plain(v, *table);
  if (auto chinese = chinese_style(type)) return format_chinese_plain(v, *chinese);
  if (auto numeral = plain_numeral(type, v)) return std::move(*numeral);
  return signed_decimal(value);
}

std::string format_counter(const style::ListStyle& style, std::int32_t value) {
  // The temporary CounterStyle refers to the symbols of `style`, which stay alive throughout the
  // call.
  return format_counter(CounterStyle::of(style), value);
}

// One text for each instance, in the same order; an empty span gives an empty vector.
std::vector<std::string> format_counter_values(std::span<const std::int32_t> instances, const CounterStyle& style) {
  std::vector<std::string> out;
  out.reserve(instances.size());
  for (std::int32_t v : instances) out.push_back(format_counter(style, v));
  return out;
}

std::vector<std::string> format_counter_values(std::span<const std::int32_t> instances,
                                               const style::ListStyle& style) {
  // The style is converted once for the whole span, and the temporary lives until the call
  // returns.
  return format_counter_values(instances, CounterStyle::of(style));
}

}  // namespace qv::html
