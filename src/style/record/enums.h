/*
 * Builds byte-sized keyword enumerations and their name tables from single lists, so that code
 * numbers and printed names cannot drift apart. A list macro is expanded twice by QV_STYLE_ENUM,
 * once into the enum and once into an EnumInfo specialisation, and the helper macros are undefined
 * again afterwards. BlendMode comes from the canvas model instead and has a table written by hand.
 * Printing goes from fmt_debug through printed_name to EnumInfo, where the code is checked against
 * the count before it indexes the table.
 */
#pragma once
// The keyword enumerations of the style records. Each is one byte, its
// variants numbered from 0 in declaration order; the printed name of a
// variant is its identifier (`fmt_debug`, `printed_name`).
//
// A computed style holds only variant codes. A declared record stores the
// same codes in a byte and, above them, its own state codes (see
// DeclaredKeyword in style/record/values.h).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "canvas/command.h"

namespace qv::style {

// Variant count and printed names of a style enumeration; specialised by
// QV_STYLE_ENUM for every enumeration below.
template <class E>
struct EnumInfo;

// The trailing comma lets list entries follow one another without separators; C++ accepts the last
// one in both an enum body and an array initialiser.
#define QV_STYLE_ENUM_VARIANT(name) name,
// Stringising takes the identifier as spelled, while the enum expansion above first replaces an
// identifier that is also a defined macro. A variant name must therefore not be a macro in any
// header included earlier.
#define QV_STYLE_ENUM_NAME(name) #name,
// Takes the list macro's name without arguments and calls it with each helper in turn, so position
// in the list is both the enum value and the index into names. The count is narrowed to a byte, so
// a list has to stay below 256 entries. It must be used inside this namespace, because it
// specialises EnumInfo.
#define QV_STYLE_ENUM(Type, LIST)                                              \
  enum class Type : std::uint8_t { LIST(QV_STYLE_ENUM_VARIANT) };              \
  template <>                                                                  \
  struct EnumInfo<Type> {                                                      \
    static constexpr std::string_view names[] = {LIST(QV_STYLE_ENUM_NAME)};    \
    static constexpr std::uint8_t count = static_cast<std::uint8_t>(           \
        sizeof(names) / sizeof(names[0]));                                     \
  };

#define QV_LIST_WHITE_SPACE(X) X(Normal) X(Pre) X(NoWrap) X(PreWrap) X(BreakSpaces) X(PreLine) X(PreserveSpaces)
// NoWrap is 1 here, 2 in WhiteSpace and 0 in FlexWrap, so codes must be translated by name between
// these types and never cast.
#define QV_LIST_TEXT_WRAP_MODE(X) X(Wrap) X(NoWrap)
#define QV_LIST_TEXT_WRAP_STYLE(X) X(Auto) X(Balance) X(Stable) X(Pretty) X(AvoidOrphans)
#define QV_LIST_TEXT_ALIGN(X) X(Start) X(End) X(Left) X(Center) X(Right) X(Justify) X(JustifyAll)
// Auto comes first, so the shared keywords sit one higher than in TextAlign: Center is 3 there and
// 4 here, and code 6 means JustifyAll there but Justify here.
#define QV_LIST_TEXT_ALIGN_LAST(X) X(Auto) X(Start) X(End) X(Left) X(Center) X(Right) X(Justify)
#define QV_LIST_TEXT_JUSTIFY(X) X(Auto) X(None) X(InterWord) X(InterCharacter)
// A zero byte means None, whereas the CSS initial value is manual, code 1; zero-filling a style
// byte does not give the initial value.
#define QV_LIST_HYPHENS(X) X(None) X(Manual) X(Auto)
#define QV_LIST_DIRECTION(X) X(Ltr) X(Rtl)
#define QV_LIST_WRITING_MODE(X) X(HorizontalTb) X(VerticalRl) X(VerticalLr) X(SidewaysRl) X(SidewaysLr)
#define QV_LIST_VERTICAL_ALIGN(X) \
  X(Baseline) X(Sub) X(Super) X(TextTop) X(Top) X(Middle) X(TextBottom) X(Bottom)
#define QV_LIST_TEXT_TRANSFORM(X) X(None) X(Uppercase) X(Lowercase) X(Capitalize)
#define QV_LIST_WORD_BREAK(X) X(Normal) X(BreakWord) X(BreakAll) X(KeepAll) X(Anywhere)
#define QV_LIST_LINE_BREAK(X) X(Auto) X(Loose) X(Normal) X(Strict) X(Anywhere)
#define QV_LIST_VISIBILITY(X) X(Visible) X(Hidden) X(Collapse)
#define QV_LIST_POSITION(X) X(Static) X(Relative) X(Absolute) X(Fixed)
#define QV_LIST_FLEX_DIRECTION(X) X(Row) X(Column)
#define QV_LIST_FLEX_WRAP(X) X(NoWrap) X(Wrap)
#define QV_LIST_ALIGN_ITEMS(X) X(FlexStart) X(FlexEnd) X(Center) X(Stretch)
// The leading Auto shifts the other codes one above those of AlignItems: Center is 2 there and 3
// here. Resolving auto against the parent's align-items thus needs a conversion, not a byte copy.
#define QV_LIST_ALIGN_SELF(X) X(Auto) X(FlexStart) X(FlexEnd) X(Center) X(Stretch)
#define QV_LIST_JUSTIFY_CONTENT(X) \
  X(FlexStart) X(FlexEnd) X(Center) X(SpaceBetween) X(SpaceAround) X(SpaceEvenly)
// Visible is 0 and Hidden 1, the same numbers the overflow bytes of DeclaredStyle use.
#define QV_LIST_OVERFLOW(X) X(Visible) X(Hidden)
#define QV_LIST_OBJECT_FIT(X) X(Fill) X(Contain) X(Cover) X(None) X(ScaleDown)
#define QV_LIST_CAPTION_SIDE(X) X(Top) X(Bottom)
#define QV_LIST_TEXT_OVERFLOW(X) X(Clip) X(Ellipsis)
#define QV_LIST_LIST_STYLE_POSITION(X) X(Outside) X(Inside)
#define QV_LIST_BOX_SIZING(X) X(ContentBox) X(BorderBox)
#define QV_LIST_COUNTER_SYSTEM(X) X(Cyclic) X(Numeric) X(Alphabetic) X(Symbolic) X(Fixed)
// Codes run from Auto, 0, to AnonymousSymbols, 54. Inserting a name in the middle renumbers
// everything after it, which matters wherever a code is kept or compared as a plain byte.
#define QV_LIST_LIST_STYLE_TYPE(X)                                                            \
  X(Auto) X(None) X(Disc) X(Circle) X(Square) X(Decimal) X(DecimalLeadingZero) X(ArabicIndic) \
  X(Armenian) X(Bengali) X(Cambodian) X(CjkDecimal) X(CjkEarthlyBranch) X(CjkHeavenlyStem)    \
  X(Devanagari) X(EthiopicNumeric) X(Georgian) X(Gujarati) X(Gurmukhi) X(Hebrew)              \
  X(JapaneseInformal) X(JapaneseFormal) X(Kannada) X(KoreanHangulFormal)                      \
  X(KoreanHanjaInformal) X(KoreanHanjaFormal) X(Lao) X(LowerArmenian) X(Malayalam)            \
  X(Mongolian) X(Myanmar) X(Oriya) X(Persian) X(SimpChineseInformal) X(SimpChineseFormal)     \
  X(Tamil) X(Telugu) X(Thai) X(Tibetan) X(TradChineseInformal) X(TradChineseFormal)           \
  X(LowerRoman) X(UpperRoman) X(LowerAlpha) X(UpperAlpha) X(LowerGreek) X(Hiragana)           \
  X(HiraganaIroha) X(Katakana) X(KatakanaIroha) X(DisclosureOpen) X(DisclosureClosed)         \
  X(CustomString) X(CustomCounterStyleName) X(AnonymousSymbols)
// Code 0 is Block, not None: None is 19 and Contents 20, so a zero test does not detect an element
// that is not displayed.
#define QV_LIST_DISPLAY(X)                                                                 \
  X(Block) X(Inline) X(InlineBlock) X(ListItem) X(InlineListItem) X(Table) X(InlineTable) \
  X(TableRowGroup) X(TableHeaderGroup) X(TableFooterGroup) X(TableRow) X(TableCell)       \
  X(TableColumnGroup) X(TableColumn) X(TableCaption) X(Flex) X(InlineFlex) X(Grid)        \
  X(InlineGrid) X(None) X(Contents)
// Only Auto and Avoid have the same code in BreakInside; AvoidPage is 4 here but 2 there, and
// AvoidColumn 10 against 3.
#define QV_LIST_BREAK_VALUE(X)                                                               \
  X(Auto) X(Avoid) X(Always) X(All) X(AvoidPage) X(Page) X(Left) X(Right) X(Recto) X(Verso) \
  X(AvoidColumn) X(Column) X(AvoidRegion) X(Region)
#define QV_LIST_BREAK_INSIDE(X) X(Auto) X(Avoid) X(AvoidPage) X(AvoidColumn) X(AvoidRegion)
// There is no None entry, so code 0 draws a solid line. The eight names fill codes 0 to 7; a ninth
// would take code 8, which border style bytes already use for none.
#define QV_LIST_LINE_STYLE(X) X(Solid) X(Dotted) X(Dashed) X(Double) X(Groove) X(Ridge) X(Inset) X(Outset)

// A new enumeration needs its list above, a line here and an #undef below. Scoped enums let names
// such as Auto, None and NoWrap recur without clashing.
QV_STYLE_ENUM(WhiteSpace, QV_LIST_WHITE_SPACE)
QV_STYLE_ENUM(TextWrapMode, QV_LIST_TEXT_WRAP_MODE)
QV_STYLE_ENUM(TextWrapStyle, QV_LIST_TEXT_WRAP_STYLE)
QV_STYLE_ENUM(TextAlign, QV_LIST_TEXT_ALIGN)
QV_STYLE_ENUM(TextAlignLast, QV_LIST_TEXT_ALIGN_LAST)
QV_STYLE_ENUM(TextJustify, QV_LIST_TEXT_JUSTIFY)
QV_STYLE_ENUM(Hyphens, QV_LIST_HYPHENS)
QV_STYLE_ENUM(Direction, QV_LIST_DIRECTION)
QV_STYLE_ENUM(WritingMode, QV_LIST_WRITING_MODE)
QV_STYLE_ENUM(VerticalAlign, QV_LIST_VERTICAL_ALIGN)
QV_STYLE_ENUM(TextTransform, QV_LIST_TEXT_TRANSFORM)
QV_STYLE_ENUM(WordBreak, QV_LIST_WORD_BREAK)
QV_STYLE_ENUM(LineBreak, QV_LIST_LINE_BREAK)
QV_STYLE_ENUM(Visibility, QV_LIST_VISIBILITY)
QV_STYLE_ENUM(Position, QV_LIST_POSITION)
QV_STYLE_ENUM(FlexDirection, QV_LIST_FLEX_DIRECTION)
QV_STYLE_ENUM(FlexWrap, QV_LIST_FLEX_WRAP)
QV_STYLE_ENUM(AlignItems, QV_LIST_ALIGN_ITEMS)
QV_STYLE_ENUM(AlignSelf, QV_LIST_ALIGN_SELF)
QV_STYLE_ENUM(JustifyContent, QV_LIST_JUSTIFY_CONTENT)
QV_STYLE_ENUM(Overflow, QV_LIST_OVERFLOW)
QV_STYLE_ENUM(ObjectFit, QV_LIST_OBJECT_FIT)
QV_STYLE_ENUM(CaptionSide, QV_LIST_CAPTION_SIDE)
QV_STYLE_ENUM(TextOverflow, QV_LIST_TEXT_OVERFLOW)
QV_STYLE_ENUM(ListStylePosition, QV_LIST_LIST_STYLE_POSITION)
QV_STYLE_ENUM(BoxSizing, QV_LIST_BOX_SIZING)
QV_STYLE_ENUM(CounterSystem, QV_LIST_COUNTER_SYSTEM)
QV_STYLE_ENUM(ListStyleType, QV_LIST_LIST_STYLE_TYPE)
QV_STYLE_ENUM(Display, QV_LIST_DISPLAY)
QV_STYLE_ENUM(BreakValue, QV_LIST_BREAK_VALUE)
QV_STYLE_ENUM(BreakInside, QV_LIST_BREAK_INSIDE)
// The drawn border and outline styles. Border style bytes add 8 none and
// 9 hidden above these (see BorderStyleCode).
QV_STYLE_ENUM(LineStyle, QV_LIST_LINE_STYLE)

#undef QV_STYLE_ENUM
#undef QV_LIST_WHITE_SPACE
#undef QV_LIST_TEXT_WRAP_MODE
#undef QV_LIST_TEXT_WRAP_STYLE
#undef QV_LIST_TEXT_ALIGN
#undef QV_LIST_TEXT_ALIGN_LAST
#undef QV_LIST_TEXT_JUSTIFY
#undef QV_LIST_HYPHENS
#undef QV_LIST_DIRECTION
#undef QV_LIST_WRITING_MODE
#undef QV_LIST_VERTICAL_ALIGN
#undef QV_LIST_TEXT_TRANSFORM
#undef QV_LIST_WORD_BREAK
#undef QV_LIST_LINE_BREAK
#undef QV_LIST_VISIBILITY
#undef QV_LIST_POSITION
#undef QV_LIST_FLEX_DIRECTION
#undef QV_LIST_FLEX_WRAP
#undef QV_LIST_ALIGN_ITEMS
#undef QV_LIST_ALIGN_SELF
#undef QV_LIST_JUSTIFY_CONTENT
#undef QV_LIST_OVERFLOW
#undef QV_LIST_OBJECT_FIT
#undef QV_LIST_CAPTION_SIDE
#undef QV_LIST_TEXT_OVERFLOW
#undef QV_LIST_LIST_STYLE_POSITION
#undef QV_LIST_BOX_SIZING
#undef QV_LIST_COUNTER_SYSTEM
#undef QV_LIST_LIST_STYLE_TYPE
#undef QV_LIST_DISPLAY
#undef QV_LIST_BREAK_VALUE
#undef QV_LIST_BREAK_INSIDE
#undef QV_LIST_LINE_STYLE
#undef QV_STYLE_ENUM_NAME
#undef QV_STYLE_ENUM_VARIANT

// The blend mode is the draw-command model's own type; the style records
// store it as its byte code.
using canvas::BlendMode;
// The using-declaration only brings in the name, so this specialises EnumInfo for
// canvas::BlendMode itself and the generic helpers below accept it like the generated types.
template <>
struct EnumInfo<BlendMode> {
  // Indexed by the byte value of canvas::BlendMode, so the order must match that enum; Hue, for
  // example, is entry 12. No check ties the two together, and a reordering there would still
  // compile and print wrong names.
  static constexpr std::string_view names[] = {
      "Normal",     "Multiply",  "Screen",     "Overlay", "Darken",     "Lighten",
      "ColorDodge", "ColorBurn", "HardLight",  "SoftLight", "Difference", "Exclusion",
      "Hue",        "Saturation", "Color",     "Luminosity", "PlusLighter", "PlusDarker"};
  // Written by hand and to be changed together with the table: a larger number would let
  // printed_name read past the end of names, a smaller one would make the last modes print as
  // empty.
  static constexpr std::uint8_t count = 18;
};

// Also the lowest byte that is not a variant, for instance 5 for TextWrapStyle, so adding a
// variant moves it up. A type without an EnumInfo specialisation fails to compile here, since the
// primary template is only declared.
template <class E>
inline constexpr std::uint8_t variant_count = EnumInfo<E>::count;

// The variant's printed name; empty for a byte outside the enumeration
// (a computed style never holds one, but a cast byte may).
template <class E>
constexpr std::string_view printed_name(E value) {
  // The underlying type is fixed, so a cast byte outside the list is still a valid enum value and
  // has to be compared as a number.
  const auto code = static_cast<std::uint8_t>(value);
  // The test comes before the indexing and keeps it in bounds: LineStyle byte 7 gives "Outset",
  // while 9 is not below 8 and gives an empty view. The views point at static literals, so callers
  // may keep them.
  return code < EnumInfo<E>::count ? EnumInfo<E>::names[code] : std::string_view();
}

// Appends the printed name (no quotes, no type name) to `sink`.
template <class E>
void fmt_debug(E value, std::string& sink) {
  // Existing text in sink is kept, and a code outside the enumeration adds nothing, leaving no
  // trace in the output.
  sink.append(printed_name(value));
}

// Border collapse and table layout print by a zero test, as the dump does.
constexpr std::string_view border_collapse_name(std::uint8_t code) {
  // Takes the plain byte, as this property has no enumeration here. Unlike printed_name there is
  // no empty result: 0 gives "Collapse", and 1, 2 or 200 all give "Separate", so a not-set byte
  // cannot be told from a declared separate.
  return code == 0 ? "Collapse" : "Separate";
}
constexpr std::string_view table_layout_name(std::uint8_t code) {
  // Any nonzero byte, a not-set one included, reads as "Fixed"; a caller that must tell them apart
  // has to test the byte first.
  return code == 0 ? "Auto" : "Fixed";
}

}  // namespace qv::style
