#pragma once
// The value types that the style records hold, as plain data. Their parsers,
// writers and text forms live with the value readers; here are only the
// types, their states and the few operations every reader needs (equality,
// Length resolution).
//
// State codes. Declared values carry states beside their values: "not set"
// (nothing declared; the state of an empty record), and for most properties
// "inherit" and "initial". Where a value has a numeric code word, the
// enumerators below carry exactly those numbers, so that code n of a field
// always means the same state in every record and dump.
//
// Ownership: every type owns its strings and lists; font names alone are
// shared immutable strings whose reference counts change atomically, so
// copies of a style may be dropped on any thread.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "canvas/command.h"
#include "canvas/geometry.h"
#include "style/record/enums.h"
#include "style/record/length_terms.h"
#include "style/record/shared_value_list.h"
#include "util/heap_optional.h"

namespace qv::style {

using canvas::BackgroundPaint;
using canvas::Color;
using canvas::FilterDropShadowSpec;
using canvas::PaintFilterSpec;
using canvas::Pt;
using canvas::ShadingStop;

// ---------------------------------------------------------------------------
// Shared strings and font families

// An immutable text shared between styles (font names).
using SharedString = std::shared_ptr<const std::string>;
inline SharedString make_shared_string(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}
using FontFamilyList = std::vector<SharedString>;
// A computed style's families: shared between styles, replaced whole.
using SharedFamilyList = SharedValueList<SharedString>;

// The default family name "Helvetica": one immutable string for the whole
// process, so default styles share it instead of allocating their own.
const SharedString& helvetica_name();
// The family list of "Helvetica" alone, likewise made once per process.
const SharedFamilyList& helvetica_family();

// A list value with the CSS-wide states beside it. `items` is meaningful
// only in state List (an empty list is a declared value: none).
template <class T>
struct StateList {
  enum class State : std::uint8_t { List, Inherit, Initial, NotSet };
  State state = State::NotSet;
  std::vector<T> items;

  static StateList list(std::vector<T> v) { return StateList{State::List, std::move(v)}; }
  static StateList inherit() { return StateList{State::Inherit, {}}; }
  static StateList initial() { return StateList{State::Initial, {}}; }
  bool is_set() const { return state != State::NotSet; }
  bool is_list() const { return state == State::List; }

  friend bool operator==(const StateList& a, const StateList& b) {
    return a.state == b.state && (a.state != State::List || a.items == b.items);
  }
};

// Declared font-family: Initial means the one family "Helvetica".
using FontFamilyValue = StateList<SharedString>;

// ---------------------------------------------------------------------------
// Lengths

// The linear form of a calc() expression:
// pt + percent × reference + em × font size + rem × root font size
// (+ unit_factor × the base of the Length's `unit`, see LengthUnitTerm).
struct LengthMix {
  Pt pt;
  float percent = 0.0f;  // a fraction: 50% is 0.5
  float em = 0.0f;
  float rem = 0.0f;
  float unit_factor = 0.0f;  // meaningful only with a Length's `unit`
};

// A unit whose base is known only once an element's style is finished: the
// x-height (ex) or the advance of "0" (ch) of the element's font, or a side
// of the page box (vw, vh, vmin, vmax; 10vw is a factor of 0.1). A declared
// Length keeps at most one such term beside its mix; the cascade turns it
// into em or points when it finishes the element, so that the boxes only
// ever see Pt, Percent, Em, Rem and Calc without one.
enum class LengthUnitTerm : std::uint8_t { None, Ex, Ch, Vw, Vh, Vmin, Vmax };

// How the parts of a Calc length combine. Sum adds them (LengthMix above).
// Min, Max and Clamp keep a comparison of a percentage with points that
// only the percentage base decides (min(100%, 300px)): the compared value
// is pt + percent × base, mix.em holds the other argument in points (Min,
// Max) or the lower bound (Clamp, always below the upper), mix.rem Clamp's
// upper bound. Such a length has no unit term; only the lengths a box
// resolves against a base of its own hold one (sizes, insets, margins,
// paddings, flex-basis, gap, border radii), read with
// ElementLengthBases::compare_percentages.
enum class LengthCombine : std::uint8_t { Sum, Min, Max, Clamp };

struct Length {
  enum class Kind : std::uint32_t {
    Auto = 0,
    Pt = 1,
    Percent = 2,
    Em = 3,
    Rem = 4,
    Calc = 5,
    Inherit = 6,
    Initial = 7,
    NotSet = 8,  // nothing declared; also the "not a length" parse result
  };

  // The payload lives in the mix: Pt uses mix.pt, Percent mix.percent, Em
  // mix.em, Rem mix.rem, Calc all four; the other kinds none.
  Kind kind = Kind::NotSet;
  // A term of mix.unit_factor in this unit (kind Calc only); None for
  // every finished length. It sits in what would be padding.
  LengthUnitTerm unit = LengthUnitTerm::None;
  // Sum for every kind but Calc; it too sits in what would be padding.
  LengthCombine combine = LengthCombine::Sum;
  LengthMix mix;

  static constexpr Length auto_() { return Length{Kind::Auto, {}, {}, {}}; }
  static constexpr Length points(Pt p) { return Length{Kind::Pt, {}, {}, LengthMix{p, 0, 0, 0}}; }
  static constexpr Length zero() { return points(Pt()); }
  static constexpr Length percent(float f) { return Length{Kind::Percent, {}, {}, LengthMix{Pt(), f, 0, 0}}; }
  static constexpr Length em(float f) { return Length{Kind::Em, {}, {}, LengthMix{Pt(), 0, f, 0}}; }
  static constexpr Length rem(float f) { return Length{Kind::Rem, {}, {}, LengthMix{Pt(), 0, 0, f}}; }
  static constexpr Length calc(LengthMix m) { return Length{Kind::Calc, {}, {}, m}; }
  // A comparison (Min, Max or Clamp) of pt + percent × base with `bound`
  // points, and with `upper` points too for Clamp (see LengthCombine).
  static constexpr Length compared(LengthCombine c, Pt pt, float percent, float bound, float upper = 0.0f) {
    return Length{Kind::Calc, {}, c, LengthMix{pt, percent, bound, c == LengthCombine::Clamp ? upper : 0.0f}};
  }
  // `factor` of one unit that waits for its element (2ex, 0.5 for 50vw): a
  // Calc whose mix holds the factor alone.
  static constexpr Length of_unit(LengthUnitTerm u, float factor) {
    return Length{Kind::Calc, u, {}, LengthMix{Pt(), 0, 0, 0, factor}};
  }
  static constexpr Length inherit() { return Length{Kind::Inherit, {}, {}, {}}; }
  static constexpr Length initial() { return Length{Kind::Initial, {}, {}, {}}; }
  static constexpr Length not_set() { return Length{Kind::NotSet, {}, {}, {}}; }
  // The simplest Length of a calc() mix: Pt when percent, em and rem count
  // as zero (|x| <= 1e-6; NaN never does), else Percent, Em or Rem when that
  // is the only non-zero part (the pt part judged in points), else Calc with
  // the mix unchanged. Defined with the length readers
  // (style/values/length.cpp). With a unit whose factor does not count as
  // zero, always Calc with that unit.
  static Length from_mix(const LengthMix& mix, LengthUnitTerm unit = LengthUnitTerm::None);
  // Whether the length still waits for its element's font or page.
  constexpr bool has_unit_term() const { return unit != LengthUnitTerm::None; }
  // Whether the length is a comparison that its percentage base decides
  // (a combine other than Sum): its mix is no sum then.
  constexpr bool is_compared() const { return combine != LengthCombine::Sum; }

  constexpr bool is_set() const { return kind != Kind::NotSet; }
  // Kinds 0 to 5: a value a computed style may hold.
  constexpr bool is_value() const { return static_cast<std::uint32_t>(kind) <= 5; }
  constexpr std::uint32_t code() const { return static_cast<std::uint32_t>(kind); }

  // The length in points against a percentage base, the font size (em) and
  // the root font size (rem); a unit term left unfinished counts ex and ch
  // as half an em and the page units as 0. Auto, Inherit, Initial and NotSet give 0 pt;
  // a non-finite factor or product contributes 0 pt. Never fails. The
  // result is clamped to +-kMaxUsedLength. A comparison compares
  // pt + percent term with its bounds (non-finite bounds count as 0 pt).
  Pt resolve(Pt percent_base, Pt font_size, Pt root_font_size) const;
  // ((pt + percent term) + em term) + rem term, each term through
  // Pt::from_f32 and each sum on the thousandth grid; clamped as resolve.
  // The Sum form only: a comparison resolves through resolve.
  static Pt resolve_calc(const LengthMix& mix, Pt percent_base, Pt font_size, Pt root_font_size);

  // Every part multiplied by `factor` in single precision (the Pt part
  // through Pt::mul_f32); a non-finite factor or product gives a 0 part.
  // A comparison scaled by a negative factor turns (min into max, a
  // clamp's bounds swap); by a non-finite one it is NotSet.
  // Auto, Inherit, Initial and NotSet come back unchanged. Defined with the
  // token-list length readers (style/values/token_length.cpp).
  Length scale(float factor) const;

  // Equal kinds, then the payload of the kind (floats as IEEE numbers, so a
  // NaN equals nothing; a Calc's combine too); payload-free kinds are equal
  // by kind alone.
  friend bool operator==(const Length& a, const Length& b);

  // The CSS-like text of a set length ("12.000pt", "50.000%", "auto",
  // "calc(1.000pt + 50.000% + 0.000em + 0.000rem)"). Defined with the text
  // forms (style/resolve/text_forms.cpp).
  std::string fmt_css() const;
};

// The largest magnitude a used length takes: 2^25 px, about the range of a
// browser's layout unit. A declared `height: 1e30px` would otherwise give
// a box of two billion points and pagination a million pages.
inline constexpr Pt kMaxUsedLength = Pt::from_milli(__int128{25'165'824'000});

// `p` clamped to +-kMaxUsedLength.
constexpr Pt clamp_used_length(Pt p) {
  const Pt low = Pt().sub(kMaxUsedLength);
  return p > kMaxUsedLength ? kMaxUsedLength : p < low ? low : p;
}

// Four lengths in CSS four-value order: top, right, bottom, left for sides;
// top-left, top-right, bottom-right, bottom-left for corners.
using LengthQuad = std::array<Length, 4>;

// Corner radii: the horizontal radius of each corner, then the vertical.
struct CornerRadii {
  LengthQuad horizontal;
  LengthQuad vertical;
  friend bool operator==(const CornerRadii&, const CornerRadii&) = default;
};

// ---------------------------------------------------------------------------
// Colours

// A colour with alpha, channels 0..1.
struct Rgba {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
  friend constexpr bool operator==(const Rgba&, const Rgba&) = default;
};

// A declared colour. `color` is meaningful only with kind Rgb (with its
// alpha: a translucent colour is painted translucent).
struct StyleColor {
  enum class Kind : std::uint32_t { Rgb = 0, Inherit = 1, Initial = 2, CurrentColor = 3, NotSet = 4 };
  Kind kind = Kind::NotSet;
  Color color;

  static constexpr StyleColor rgb(Color c) { return StyleColor{Kind::Rgb, c}; }
  static constexpr StyleColor of(Kind k) { return StyleColor{k, {}}; }
  constexpr bool is_set() const { return kind != Kind::NotSet; }

  friend constexpr bool operator==(const StyleColor& a, const StyleColor& b) {
    return a.kind == b.kind && (a.kind != Kind::Rgb || a.color == b.color);
  }
};

// ---------------------------------------------------------------------------
// Fonts

// Declared font-size. Scale multiplies the parent's computed size; the em
// part of Sum is relative to the parent's size too.
struct FontSizeValue {
  enum class Kind : std::uint64_t { Absolute = 0, Scale = 1, Sum = 2, Inherit = 3, Initial = 4, NotSet = 5 };
  Kind kind = Kind::NotSet;
  Pt size;            // Absolute
  Factor factor = 0;  // Scale
  LengthTerms terms;  // Sum

  constexpr bool is_set() const { return kind != Kind::NotSet; }
  friend bool operator==(const FontSizeValue& a, const FontSizeValue& b);
};

// The keyword factors larger and smaller: the decimal constants 1.2 and 0.8.
inline constexpr Factor kFactorLarger = 0x133333333;
inline constexpr Factor kFactorSmaller = 0xCCCCCCCD;

// A line height. A computed style holds kinds Normal to Initial (Inherit and
// Initial read as Normal); a declared record adds NotSet.
struct LineHeight {
  enum class Kind : std::uint32_t {
    Normal = 0,
    Number = 1,    // `number` × the element's own font size
    Length = 2,    // `length`
    Multiple = 3,  // `factor` × the element's own font size (em, percentages)
    Terms = 4,     // `terms`, em relative to the element's own font size
    Inherit = 5,
    Initial = 6,
    NotSet = 7,
  };
  Kind kind = Kind::NotSet;
  float number = 0.0f;
  Pt length;
  Factor factor = 0;
  LengthTerms terms;

  static constexpr LineHeight normal() { return LineHeight{Kind::Normal, 0.0f, Pt(), 0, {}}; }
  static constexpr LineHeight of_number(float n) { return LineHeight{Kind::Number, n, Pt(), 0, {}}; }
  static constexpr LineHeight of_length(Pt p) { return LineHeight{Kind::Length, 0.0f, p, 0, {}}; }
  static constexpr LineHeight of_multiple(Factor f) { return LineHeight{Kind::Multiple, 0.0f, Pt(), f, {}}; }
  static constexpr LineHeight of_terms(LengthTerms t) { return LineHeight{Kind::Terms, 0.0f, Pt(), 0, t}; }
  constexpr bool is_set() const { return kind != Kind::NotSet; }
  friend bool operator==(const LineHeight& a, const LineHeight& b);
};

// Declared font-weight; the computed weight is a plain unsigned 16-bit.
struct FontWeightValue {
  enum class Kind : std::uint16_t { Absolute = 0, Inherit = 1, Initial = 2, Bolder = 3, Lighter = 4, NotSet = 5 };
  Kind kind = Kind::NotSet;
  std::uint16_t weight = 0;  // Absolute: 1..1000

  constexpr bool is_set() const { return kind != Kind::NotSet; }
  friend constexpr bool operator==(const FontWeightValue& a, const FontWeightValue& b) {
    return a.kind == b.kind && (a.kind != Kind::Absolute || a.weight == b.weight);
  }
};

// font-style, declared and computed (a computed style holds kinds 0 to 2).
struct FontStyleValue {
  enum class Kind : std::uint16_t { Normal = 0, Italic = 1, Oblique = 2, NotSet = 3 };
  Kind kind = Kind::NotSet;
  std::int16_t angle = 0;  // Oblique: hundredths of a degree, -9000..9000

  static constexpr FontStyleValue normal() { return FontStyleValue{Kind::Normal, 0}; }
  constexpr bool is_set() const { return kind != Kind::NotSet; }
  friend constexpr bool operator==(const FontStyleValue& a, const FontStyleValue& b) {
    return a.kind == b.kind && (a.kind != Kind::Oblique || a.angle == b.angle);
  }
};

// ---------------------------------------------------------------------------
// Declared keyword bytes

// A declared keyword byte of enumeration E: a variant code, or above the
// variants the states inherit (n), initial (n + 1) and not set (n + 2) when
// the property keeps the CSS-wide states (kWide), else only not set (n).
template <class E, bool kWide>
struct DeclaredKeyword {
  static constexpr std::uint8_t kVariants = variant_count<E>;
  static constexpr std::uint8_t kInherit = kVariants;      // only when kWide
  static constexpr std::uint8_t kInitial = kVariants + 1;  // only when kWide
  static constexpr std::uint8_t kNotSet = kWide ? kVariants + 2 : kVariants;

  std::uint8_t code = kNotSet;

  static constexpr DeclaredKeyword of(E v) { return DeclaredKeyword{static_cast<std::uint8_t>(v)}; }
  static constexpr DeclaredKeyword inherit() requires kWide { return DeclaredKeyword{kInherit}; }
  static constexpr DeclaredKeyword initial() requires kWide { return DeclaredKeyword{kInitial}; }
  constexpr bool is_set() const { return code != kNotSet; }
  constexpr bool is_value() const { return code < kVariants; }
  constexpr bool is_inherit() const { return kWide && code == kInherit; }
  constexpr bool is_initial() const { return kWide && code == kInitial; }
  // Meaningful only when is_value().
  constexpr E value() const { return static_cast<E>(code); }

  friend constexpr bool operator==(DeclaredKeyword, DeclaredKeyword) = default;
};

// A flag byte of a declared record: 0 false, 1 true, 2 not set.
inline constexpr std::uint8_t kFlagNotSet = 2;

// A byte with two values and a not-set code 2 (overflow axes, border
// collapse, table layout, empty cells).
inline constexpr std::uint8_t kByteNotSet = 2;

// Border style bytes: LineStyle codes 0..7, then these.
namespace border_style_code {
inline constexpr std::uint8_t kNone = 8;
inline constexpr std::uint8_t kHidden = 9;
inline constexpr std::uint8_t kNotSet = 10;  // declared records only
}  // namespace border_style_code

// outline_style of a declared record: LineStyle codes, 8 not set (also
// stored for none and hidden, which turn outline_visible off).
inline constexpr std::uint8_t kOutlineStyleNotSet = 8;

// ---------------------------------------------------------------------------
// Text decoration, spacing, tab size, indent

// Decoration lines. In a declared record the underline byte also carries
// the field's state (below); overline and line_through count only while it
// is 0 or 1. A computed style holds 0 or 1 in each byte.
struct TextDecorationLine {
  static constexpr std::uint8_t kInherit = 2;
  static constexpr std::uint8_t kInitial = 3;
  static constexpr std::uint8_t kNotSet = 4;
  std::uint8_t underline = kNotSet;
  std::uint8_t overline = 0;
  std::uint8_t line_through = 0;

  static constexpr TextDecorationLine lines(bool u, bool o, bool l) {
    return TextDecorationLine{static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(o),
                              static_cast<std::uint8_t>(l)};
  }
  static constexpr TextDecorationLine none() { return lines(false, false, false); }
  constexpr bool is_set() const { return underline != kNotSet; }
  constexpr bool is_value() const { return underline <= 1; }
  friend constexpr bool operator==(const TextDecorationLine& a, const TextDecorationLine& b) {
    if (a.underline != b.underline) return false;
    return !a.is_value() || (a.overline == b.overline && a.line_through == b.line_through);
  }
};

// text-decoration-style codes; declared records add 5 inherit, 6 initial,
// 7 not set.
namespace text_decoration_style {
inline constexpr std::uint8_t kSolid = 0;
inline constexpr std::uint8_t kDouble = 1;
inline constexpr std::uint8_t kDotted = 2;
inline constexpr std::uint8_t kDashed = 3;
inline constexpr std::uint8_t kWavy = 4;
inline constexpr std::uint8_t kInherit = 5;
inline constexpr std::uint8_t kInitial = 6;
inline constexpr std::uint8_t kNotSet = 7;
}  // namespace text_decoration_style

// Tagged lengths: a tag word whose codes 0..7 are the Length kinds (the
// Length in `length` then holds the value) and whose higher codes are the
// property's own keywords and states.

// text-decoration-thickness. A computed style holds a length kind, Auto or
// FromFont.
struct DecorationThickness {
  static constexpr std::uint32_t kAuto = 8;
  static constexpr std::uint32_t kFromFont = 9;
  static constexpr std::uint32_t kInherit = 10;
  static constexpr std::uint32_t kInitial = 11;
  static constexpr std::uint32_t kNotSet = 12;
  std::uint32_t tag = kNotSet;
  Length length;

  static constexpr DecorationThickness of_length(Length l) { return {l.code(), l}; }
  static constexpr DecorationThickness of(std::uint32_t t) { return {t, {}}; }
  constexpr bool is_set() const { return tag != kNotSet; }
  constexpr bool is_length() const { return tag <= 7; }
  friend bool operator==(const DecorationThickness& a, const DecorationThickness& b) {
    return a.tag == b.tag && (!a.is_length() || a.length == b.length);
  }
};

// text-underline-offset. A computed style holds a length kind or Auto.
struct UnderlineOffset {
  static constexpr std::uint32_t kAuto = 8;
  static constexpr std::uint32_t kInherit = 9;
  static constexpr std::uint32_t kInitial = 10;
  static constexpr std::uint32_t kNotSet = 11;
  std::uint32_t tag = kNotSet;
  Length length;

  static constexpr UnderlineOffset of_length(Length l) { return {l.code(), l}; }
  static constexpr UnderlineOffset of(std::uint32_t t) { return {t, {}}; }
  constexpr bool is_set() const { return tag != kNotSet; }
  constexpr bool is_length() const { return tag <= 7; }
  friend bool operator==(const UnderlineOffset& a, const UnderlineOffset& b) {
    return a.tag == b.tag && (!a.is_length() || a.length == b.length);
  }
};

// text-underline-position: the vertical placement (which in a declared
// record also carries the field's state), then the horizontal side.
struct TextUnderlinePosition {
  enum Placement : std::uint8_t { kAuto = 0, kFromFont = 1, kUnder = 2, kInherit = 3, kInitial = 4, kNotSet = 5 };
  enum Side : std::uint8_t { kLeft = 0, kRight = 1, kNoSide = 2 };
  std::uint8_t placement = kNotSet;
  std::uint8_t side = kNoSide;

  static constexpr TextUnderlinePosition auto_() { return {kAuto, kNoSide}; }
  constexpr bool is_set() const { return placement != kNotSet; }
  friend constexpr bool operator==(const TextUnderlinePosition& a, const TextUnderlinePosition& b) {
    return a.placement == b.placement && (a.placement > kUnder || a.side == b.side);
  }
};

// tab-size: a length, or a number of space widths. A computed style holds a
// length kind or Spaces.
struct TabSize {
  static constexpr std::uint32_t kSpaces = 8;
  static constexpr std::uint32_t kInherit = 10;
  static constexpr std::uint32_t kInitial = 11;
  static constexpr std::uint32_t kNotSet = 12;
  std::uint32_t tag = kNotSet;
  Length length;        // tags 0..7
  float spaces = 0.0f;  // tag kSpaces

  static constexpr TabSize of_length(Length l) { return {l.code(), l, 0.0f}; }
  static constexpr TabSize of_spaces(float n) { return {kSpaces, {}, n}; }
  constexpr bool is_set() const { return tag != kNotSet; }
  constexpr bool is_length() const { return tag <= 7; }
  friend bool operator==(const TabSize& a, const TabSize& b) {
    if (a.tag != b.tag) return false;
    if (a.is_length()) return a.length == b.length;
    return a.tag != kSpaces || a.spaces == b.spaces;
  }
};

// hyphenate-character of a declared record; the computed field is an
// optional string (none = auto).
struct HyphenateCharacterValue {
  enum class Kind : std::uint8_t { Auto, Text, Inherit, Initial, NotSet };
  Kind kind = Kind::NotSet;
  std::string text;  // Text

  constexpr bool is_set() const { return kind != Kind::NotSet; }
  friend bool operator==(const HyphenateCharacterValue& a, const HyphenateCharacterValue& b) {
    return a.kind == b.kind && (a.kind != Kind::Text || a.text == b.text);
  }
};

// ---------------------------------------------------------------------------
// Shadows and compositing

// One entry of a text-shadow or box-shadow list. Exactly one of `color`
// and `color_text` carries the colour: with `color_text` present ("currentcolor"
// or a lower-cased var() text), `color` is opaque black until resolved.
struct ShadowSpec {
  Length offset_x = Length::zero();
  Length offset_y = Length::zero();
  Length blur_radius = Length::zero();
  Length spread = Length::zero();  // always 0 pt in a text shadow
  Color color;
  float alpha = 1.0f;
  bool inset = false;  // always false in a text shadow
  std::optional<std::string> color_text;

  friend bool operator==(const ShadowSpec&, const ShadowSpec&) = default;
};

using TextShadowValue = StateList<ShadowSpec>;

// Declared opacity.
struct OpacityValue {
  enum class Kind : std::uint32_t { Number = 0, Inherit = 1, Initial = 2, NotSet = 3 };
  Kind kind = Kind::NotSet;
  float value = 1.0f;

  constexpr bool is_set() const { return kind != Kind::NotSet; }
  friend constexpr bool operator==(const OpacityValue& a, const OpacityValue& b) {
    return a.kind == b.kind && (a.kind != Kind::Number || a.value == b.value);
  }
};

// Declared isolation byte; the computed field is a boolean.
enum class IsolationValue : std::uint8_t { Auto = 0, Isolate = 1, Inherit = 2, Initial = 3, NotSet = 4 };

// ---------------------------------------------------------------------------
// Positions, backgrounds and list images

// One axis of a position: an offset from the start side (left or top), the
// centre (offset ignored) or an offset from the end side.
struct PositionComponent {
  enum class Anchor : std::uint64_t { Start = 0, Center = 1, End = 2 };
  Anchor anchor = Anchor::Center;
  Length offset = Length::zero();

  static constexpr PositionComponent center() { return {Anchor::Center, Length::zero()}; }
  friend bool operator==(const PositionComponent& a, const PositionComponent& b) {
    return a.anchor == b.anchor && (a.anchor == Anchor::Center || a.offset == b.offset);
  }
};

// An (x, y) position: background-position entries and object-position.
struct BackgroundPosition {
  PositionComponent x;
  PositionComponent y;
  friend bool operator==(const BackgroundPosition&, const BackgroundPosition&) = default;
};

struct BackgroundSize {
  enum class Kind : std::uint8_t { Explicit = 0, Cover = 1, Contain = 2 };
  Length width = Length::auto_();
  Length height = Length::auto_();
  Kind kind = Kind::Explicit;  // Cover and Contain keep both lengths Auto
  friend bool operator==(const BackgroundSize&, const BackgroundSize&) = default;
};

// Repeat codes per axis: 0 repeat, 1 no-repeat, 2 space, 3 round.
struct BackgroundRepeat {
  std::uint8_t x = 0;
  std::uint8_t y = 0;
  friend constexpr bool operator==(const BackgroundRepeat&, const BackgroundRepeat&) = default;
};

// Background origin and clip box codes.
namespace background_box {
inline constexpr std::uint8_t kBorderBox = 0;
inline constexpr std::uint8_t kPaddingBox = 1;
inline constexpr std::uint8_t kContentBox = 2;
}  // namespace background_box

// Declared list-style-image.
struct StyleImage {
  enum class Kind : std::uint8_t { Url, None, Gradient, Inherit, Initial, NotSet };
  Kind kind = Kind::NotSet;
  std::string text;                           // Url: the url; Gradient: its CSS text
  util::HeapOptional<BackgroundPaint> paint;  // Gradient: the paint read from the text

  bool is_set() const { return kind != Kind::NotSet; }
  friend bool operator==(const StyleImage& a, const StyleImage& b) {
    if (a.kind != b.kind) return false;
    if (a.kind == Kind::Url) return a.text == b.text;
    if (a.kind == Kind::Gradient) return a.text == b.text && a.paint == b.paint;
    return true;
  }
};

// ---------------------------------------------------------------------------
// Clip paths

// The reference box of a clip path.
enum class GeometryBox : std::uint8_t { MarginBox = 0, BorderBox = 1, HalfBorderBox = 2, PaddingBox = 3, ContentBox = 4 };

// The radius of circle() and ellipse(): a Length (tags 0..7) or a keyword.
struct ShapeRadius {
  static constexpr std::uint32_t kClosestSide = 8;
  static constexpr std::uint32_t kFarthestSide = 9;
  static constexpr std::uint32_t kClosestCorner = 10;
  static constexpr std::uint32_t kFarthestCorner = 11;
  std::uint32_t tag = kClosestSide;
  Length length;

  static constexpr ShapeRadius of_length(Length l) { return {l.code(), l}; }
  static constexpr ShapeRadius of(std::uint32_t keyword) { return {keyword, {}}; }
  constexpr bool is_length() const { return tag <= 7; }
  friend bool operator==(const ShapeRadius& a, const ShapeRadius& b) {
    return a.tag == b.tag && (!a.is_length() || a.length == b.length);
  }
};

// An inset rectangle with optional rounded corners; the payload of inset()
// and the computed style's separate inset record.
struct InsetRect {
  Length top, right, bottom, left;
  std::optional<CornerRadii> round;
  friend bool operator==(const InsetRect&, const InsetRect&) = default;
};

// One segment of a path() shape, in points: MoveTo and LineTo use the first
// coordinate pair, CurveTo all three pairs, ClosePath none.
struct ClipPathSegment {
  enum class Kind : std::uint8_t { MoveTo = 0, LineTo = 1, CurveTo = 2, ClosePath = 3 };
  Kind kind = Kind::MoveTo;
  std::array<Pt, 6> coords{};
  friend constexpr bool operator==(const ClipPathSegment&, const ClipPathSegment&) = default;
};

// A control point of a shape() curve. Absent when its anchor is Absent or
// either coordinate is not set.
struct ControlPoint {
  enum class Anchor : std::uint8_t { Start = 0, End = 1, Origin = 2, Absent = 3 };
  Length x;
  Length y;
  Anchor anchor = Anchor::Absent;

  bool is_present() const { return anchor != Anchor::Absent && x.is_set() && y.is_set(); }
  friend bool operator==(const ControlPoint&, const ControlPoint&) = default;
};

// "to" (positions in the reference box) or "by" (offsets from the current point).
enum class CoordMode : std::uint8_t { To = 0, By = 1 };

// One command of shape().
struct ShapeCommand {
  struct Move { Length x, y; CoordMode mode = CoordMode::To; friend bool operator==(const Move&, const Move&) = default; };
  struct Line { Length x, y; CoordMode mode = CoordMode::To; friend bool operator==(const Line&, const Line&) = default; };
  struct HLine { Length x; CoordMode mode = CoordMode::To; friend bool operator==(const HLine&, const HLine&) = default; };
  struct VLine { Length y; CoordMode mode = CoordMode::To; friend bool operator==(const VLine&, const VLine&) = default; };
  // One control point: quadratic; two: cubic.
  struct Curve {
    Length x, y;
    ControlPoint control1;
    ControlPoint control2;  // possibly absent
    CoordMode mode = CoordMode::To;
    friend bool operator==(const Curve&, const Curve&) = default;
  };
  struct Smooth {
    Length x, y;
    ControlPoint control;  // possibly absent
    CoordMode mode = CoordMode::To;
    friend bool operator==(const Smooth&, const Smooth&) = default;
  };
  struct Arc {
    Length x, y;
    Length radius_x, radius_y;
    bool large = false;
    bool clockwise = false;
    float rotation = 0.0f;  // degrees
    CoordMode mode = CoordMode::To;
    friend bool operator==(const Arc&, const Arc&) = default;
  };
  struct Close { friend constexpr bool operator==(const Close&, const Close&) = default; };

  std::variant<Move, Line, HLine, VLine, Curve, Smooth, Arc, Close> v;
  friend bool operator==(const ShapeCommand&, const ShapeCommand&) = default;
};

// The basic shape of a clip path; the variant index is the shape's kind
// code (0 Inset .. 8 BoxOnly). `evenodd` is the fill rule (false: nonzero);
// `fill_rule_given` tells whether any fill rule was written.
struct ClipPathShape {
  struct Inset { InsetRect rect; friend bool operator==(const Inset&, const Inset&) = default; };
  struct Circle {
    Length center_x, center_y;
    ShapeRadius radius;
    friend bool operator==(const Circle&, const Circle&) = default;
  };
  struct Ellipse {
    Length center_x, center_y;
    ShapeRadius radius_x, radius_y;
    friend bool operator==(const Ellipse&, const Ellipse&) = default;
  };
  struct Xywh {
    Length x, y, width, height;
    std::optional<CornerRadii> round;
    friend bool operator==(const Xywh&, const Xywh&) = default;
  };
  struct Rect {
    Length top, right, bottom, left;  // each may be Auto
    std::optional<CornerRadii> round;
    friend bool operator==(const Rect&, const Rect&) = default;
  };
  struct Polygon {
    std::vector<std::pair<Length, Length>> points;
    bool evenodd = false;
    bool fill_rule_given = false;
    friend bool operator==(const Polygon&, const Polygon&) = default;
  };
  struct Path {
    std::string data;  // the path data as written
    std::vector<ClipPathSegment> segments;
    bool evenodd = false;
    bool fill_rule_given = false;
    friend bool operator==(const Path&, const Path&) = default;
  };
  // shape(): `commands` is never empty in a parsed value.
  struct Shape {
    Length start_x, start_y;
    std::vector<ShapeCommand> commands;
    bool evenodd = false;
    bool fill_rule_given = false;
    friend bool operator==(const Shape&, const Shape&) = default;
  };
  struct BoxOnly { friend constexpr bool operator==(const BoxOnly&, const BoxOnly&) = default; };

  std::variant<Inset, Circle, Ellipse, Xywh, Rect, Polygon, Path, Shape, BoxOnly> v;

  std::uint64_t kind() const { return v.index(); }
  // A deep copy: point lists, path text and segments, and commands duplicated.
  ClipPathShape clone() const { return *this; }
  friend bool operator==(const ClipPathShape&, const ClipPathShape&) = default;
};

// Declared clip-path: kind 0..8 a shape (kind 8 a reference box alone),
// 9 none, 10 inherit, 11 initial, 12 not set. `reference_box` counts for
// kinds 0..8.
struct ClipPathValue {
  static constexpr std::uint64_t kNone = 9;
  static constexpr std::uint64_t kInherit = 10;
  static constexpr std::uint64_t kInitial = 11;
  static constexpr std::uint64_t kNotSet = 12;
  std::uint64_t kind = kNotSet;
  // Held for kinds 0..8, which equal shape->kind(); on the heap, as it is
  // large and rarely declared.
  util::HeapOptional<ClipPathShape> shape;
  GeometryBox reference_box = GeometryBox::BorderBox;

  static ClipPathValue of_shape(ClipPathShape s, GeometryBox box) {
    const std::uint64_t k = s.kind();
    return ClipPathValue{k, std::move(s), box};
  }
  static ClipPathValue of(std::uint64_t state) { return ClipPathValue{state, {}, GeometryBox::BorderBox}; }
  bool is_set() const { return kind != kNotSet; }
  bool has_shape() const { return kind <= 8; }
  friend bool operator==(const ClipPathValue& a, const ClipPathValue& b) {
    if (a.kind != b.kind) return false;
    return !a.has_shape() || (a.shape == b.shape && a.reference_box == b.reference_box);
  }
};

// ---------------------------------------------------------------------------
// Transforms

// One 2-D transform step; angles in radians, scale factors plain numbers.
struct Transform {
  struct Translate { Length x, y; friend bool operator==(const Translate&, const Translate&) = default; };
  struct Scale { float x = 1.0f, y = 1.0f; friend constexpr bool operator==(const Scale&, const Scale&) = default; };
  struct Rotate { float angle = 0.0f; friend constexpr bool operator==(const Rotate&, const Rotate&) = default; };
  struct Skew { float x = 0.0f, y = 0.0f; friend constexpr bool operator==(const Skew&, const Skew&) = default; };
  // matrix(a, b, c, d, e, f) with the translation already in points.
  struct Matrix {
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f;
    Pt e, f;
    friend constexpr bool operator==(const Matrix&, const Matrix&) = default;
  };

  std::variant<Translate, Scale, Rotate, Skew, Matrix> v;
  friend bool operator==(const Transform&, const Transform&) = default;
};

using TransformList = std::vector<Transform>;
// Declared transform, translate, rotate and scale: Initial means no steps.
using TransformListValue = StateList<Transform>;

// Declared transform-origin, x then y (Initial: 50% 50%). The state codes
// are those the tag of x carries.
struct TransformOriginValue {
  enum class State : std::uint8_t { Value = 0, Inherit = 8, Initial = 9, NotSet = 10 };
  State state = State::NotSet;
  Length x;
  Length y;

  bool is_set() const { return state != State::NotSet; }
  friend bool operator==(const TransformOriginValue& a, const TransformOriginValue& b) {
    return a.state == b.state && (a.state != State::Value || (a.x == b.x && a.y == b.y));
  }
};

// Declared object-position (Initial: centre centre).
struct ObjectPositionValue {
  enum class State : std::uint8_t { Value = 0, Inherit = 3, Initial = 4, NotSet = 5 };
  State state = State::NotSet;
  BackgroundPosition position;

  bool is_set() const { return state != State::NotSet; }
  friend bool operator==(const ObjectPositionValue& a, const ObjectPositionValue& b) {
    return a.state == b.state && (a.state != State::Value || a.position == b.position);
  }
};

// ---------------------------------------------------------------------------
// Lists, counters, generated content

// The symbols() value of a list style.
struct AnonymousListStyleSymbols {
  CounterSystem system = CounterSystem::Symbolic;
  std::vector<std::string> symbols;
  std::string suffix;
  std::int32_t fixed_start = 1;
  friend bool operator==(const AnonymousListStyleSymbols&, const AnonymousListStyleSymbols&) = default;

  // Appends the one-line debug text of the record to `sink`. Defined with
  // the trace texts (style/resolve/trace_text.cpp).
  void fmt_debug(std::string& sink) const;
};

// A list style as the list-style-type reader gives it.
struct ListStyle {
  ListStyleType type = ListStyleType::Decimal;
  std::optional<AnonymousListStyleSymbols> symbols;  // for AnonymousSymbols
  friend bool operator==(const ListStyle&, const ListStyle&) = default;
};

// Declared list-style-type: not set, or a type with the marker string of a
// string-valued list-style-type. The record's list_style_symbols travels
// with it as one unit.
struct ListStyleTypeValue {
  bool set = false;
  ListStyleType type = ListStyleType::Auto;
  std::optional<std::string> marker;

  bool is_set() const { return set; }
  friend bool operator==(const ListStyleTypeValue& a, const ListStyleTypeValue& b) {
    return a.set == b.set && (!a.set || (a.type == b.type && a.marker == b.marker));
  }
};

// One entry of a counter-reset, counter-increment or counter-set list.
struct CounterEntry {
  std::string name;  // as written; ASCII-lower-cased when given in reversed()
  std::int32_t value = 0;
  bool reversed = false;
  bool implicit_value = false;  // reversed entries only: no integer followed
  friend bool operator==(const CounterEntry&, const CounterEntry&) = default;
};

// One piece of generated content.
struct ContentItem {
  struct Text { std::string text; friend bool operator==(const Text&, const Text&) = default; };
  struct Attr { std::string name; friend bool operator==(const Attr&, const Attr&) = default; };  // lower-cased
  struct Counter {
    std::string name;
    ListStyle style;
    friend bool operator==(const Counter&, const Counter&) = default;
  };
  struct Counters {
    std::string name;
    std::string separator;
    ListStyle style;
    friend bool operator==(const Counters&, const Counters&) = default;
  };
  struct OpenQuote { friend constexpr bool operator==(const OpenQuote&, const OpenQuote&) = default; };
  struct CloseQuote { friend constexpr bool operator==(const CloseQuote&, const CloseQuote&) = default; };
  struct NoOpenQuote { friend constexpr bool operator==(const NoOpenQuote&, const NoOpenQuote&) = default; };
  struct NoCloseQuote { friend constexpr bool operator==(const NoCloseQuote&, const NoCloseQuote&) = default; };

  std::variant<Text, Attr, Counter, Counters, OpenQuote, CloseQuote, NoOpenQuote, NoCloseQuote> v;
  friend bool operator==(const ContentItem&, const ContentItem&) = default;
};

// Declared content.
struct ContentValue {
  enum class Kind : std::uint64_t { Normal = 0, None = 1, Text = 2, Items = 3, Inherit = 4, Initial = 5, NotSet = 6 };
  Kind kind = Kind::NotSet;
  std::string text;                // Text: the concatenated strings
  std::vector<ContentItem> items;  // Items

  bool is_set() const { return kind != Kind::NotSet; }
  friend bool operator==(const ContentValue& a, const ContentValue& b) {
    if (a.kind != b.kind) return false;
    if (a.kind == Kind::Text) return a.text == b.text;
    if (a.kind == Kind::Items) return a.items == b.items;
    return true;
  }
};

// An (open, close) quotation mark pair.
struct QuotePair {
  std::string open;
  std::string close;
  friend bool operator==(const QuotePair&, const QuotePair&) = default;
};

// Declared quotes: Initial means the default pair; an empty list is none.
using QuotesValue = StateList<QuotePair>;

// The default quotes: one pair, a double quotation mark for both.
inline std::vector<QuotePair> default_quotes() { return {QuotePair{"\"", "\""}}; }
// A computed style's quotes: shared between styles, replaced whole.
using SharedQuoteList = SharedValueList<QuotePair>;
// default_quotes() made once per process (immutable), which every default
// style shares.
const SharedQuoteList& default_quote_list();

// Declared container-name: Initial means no names.
using ContainerNamesValue = StateList<std::string>;

// container-type codes; declared records add 4 inherit, 5 initial, 6 not set.
namespace container_type {
inline constexpr std::uint8_t kNormal = 0;
inline constexpr std::uint8_t kInlineSize = 1;
inline constexpr std::uint8_t kSize = 2;
inline constexpr std::uint8_t kScrollState = 3;
inline constexpr std::uint8_t kInherit = 4;
inline constexpr std::uint8_t kInitial = 5;
inline constexpr std::uint8_t kNotSet = 6;
}  // namespace container_type

// Declared orphans and widows (Initial: 2).
struct LineCountValue {
  enum class Kind : std::uint64_t { Count = 0, Inherit = 1, Initial = 2, NotSet = 3 };
  Kind kind = Kind::NotSet;
  std::int32_t count = 0;  // Count: positive

  bool is_set() const { return kind != Kind::NotSet; }
  friend constexpr bool operator==(const LineCountValue& a, const LineCountValue& b) {
    return a.kind == b.kind && (a.kind != Kind::Count || a.count == b.count);
  }
};

// Declared border-spacing: horizontal, vertical; not set while the first
// length is not set.
struct BorderSpacingValue {
  Length horizontal;
  Length vertical;
  bool is_set() const { return horizontal.is_set(); }
  friend bool operator==(const BorderSpacingValue& a, const BorderSpacingValue& b) {
    return a.horizontal == b.horizontal && (!a.is_set() || a.vertical == b.vertical);
  }
};

}  // namespace qv::style
