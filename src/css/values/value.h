#pragma once
// The typed values of known properties. Each property's grammar gives one
// of the alternatives of PropertyValue (the grammars are in
// detail/grammar.cpp, one reader per group of properties). Properties whose values are only
// serialised and read again by text parsers keep their component values,
// checked against the property's grammar (Tokens); the typed values of
// ignored properties are kept the same way, unchecked.
//
// Keyword texts are lower case. Shorthands hold their parts with the
// initial values filled in for parts the author left out.
//
// The alternative each applied property's typed value holds:
// - CssColor: background-color, color, the eight border side colours,
//   outline-color, text-decoration-color. Colors: border-color.
// - Keyword: visibility, box-sizing, overflow-x, overflow-y, text-overflow,
//   position, the eight border side styles, outline-style, flex-direction,
//   flex-wrap, white-space, word-break, line-break, hyphens, overflow-wrap,
//   word-wrap, text-align, text-align-last, text-justify,
//   text-decoration-style, direction, list-style-position.
// - Keywords: overflow (x [y]), border-style (1-4), flex-flow,
//   text-transform, container-type, background-clip and background-origin
//   (one per layer, comma_separated).
// - Number: opacity (a percentage as its fraction), flex-grow, flex-shrink.
//   Integer: order, flex-order.
// - Amount: sizes (width ... max-inline-size), top/right/bottom/left and the
//   logical insets, border and outline widths, flex-basis, row-gap,
//   column-gap, margin and padding sides, font-weight, font-size,
//   line-height, vertical-align, tab-size, word-spacing, letter-spacing,
//   text-decoration-thickness, z-index (auto or a whole number).
// - Amounts (as written, 1-4): inset, margin, padding, border-width,
//   border-spacing, gap, inset-/margin-/padding-block and -inline.
// - DisplayValue: display. BorderValue: border, border-top ...
//   border-inline-end, outline. FlexValue: flex. Alignment: align-content,
//   justify-content, align-self, align-items. FontStyleValue: font-style.
//   FontValue: font. FontFamilyList: font-family. TextIndent: text-indent.
//   TextDecorationLine: text-decoration-line. TransformList: transform.
//   TranslateValue, RotateValue, ScaleValue: translate, rotate, scale.
//   TransformOrigin: transform-origin. ListStyleType: list-style-type.
//   Image: list-style-image, mask-border-source. ListStyle: list-style.
//   ClipPath: clip-path. BackgroundValue: background. ImageList:
//   background-image. PositionList, BackgroundSizeList,
//   BackgroundRepeatList: background-position, -size, -repeat.
//   ShadowList: box-shadow, text-shadow. CustomIdents: container-name.
//   GridLines: grid-row-start, grid-column-start, grid-row, grid-column,
//   grid-area.
// - Tokens (checked): border-radius, place-content, place-items,
//   place-self, grid-template-columns, grid-template-rows, text-decoration,
//   mask-image, mask, mask-border, filter, backdrop-filter, container; and
//   every ignored property (unchecked).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "css/token.h"
#include "css/values/color.h"
#include "css/values/font_family.h"
#include "css/values/image.h"
#include "css/values/length.h"
#include "css/values/list_style.h"
#include "css/values/transform.h"

namespace qv::css::values {

// Component values kept as written (trimmed).
struct Tokens {
  ComponentValues values;
  bool operator==(const Tokens&) const = default;
};

struct Keyword {
  std::string name;
  bool operator==(const Keyword&) const = default;
};

// Several keywords: written in order (overflow: x y; text-transform: ...)
// or one per side (border-style) or one per layer (background-origin).
struct Keywords {
  std::vector<std::string> names;
  bool comma_separated = false;
  bool operator==(const Keywords&) const = default;
};

struct Number {
  float value = 0.0f;
  bool operator==(const Number&) const = default;
};

struct Integer {
  int value = 0;
  bool operator==(const Integer&) const = default;
};

// A keyword, a number or a length-percentage: sizes (auto, none,
// min-content, fit-content(10px)), insets, margins, paddings, gaps, border
// widths (thin, medium, thick), font sizes and weights, line heights,
// spacings, tab sizes, vertical-align, z-index.
struct Amount {
  enum class Kind : std::uint8_t { Keyword, Number, Length };
  Kind kind = Kind::Keyword;
  std::string keyword;
  float number = 0.0f;
  LengthPercentage length;
  // fit-content(<length-percentage>): keyword "fit-content" with its argument.
  std::optional<LengthPercentage> argument;

  bool operator==(const Amount&) const = default;
  bool is_keyword(std::string_view k) const { return kind == Kind::Keyword && keyword == k; }
  static Amount of_keyword(std::string k) {
    Amount a;
    a.keyword = std::move(k);
    return a;
  }
  static Amount of_length(LengthPercentage lp) {
    Amount a;
    a.kind = Kind::Length;
    a.length = std::move(lp);
    return a;
  }
  static Amount of_number(float n) {
    Amount a;
    a.kind = Kind::Number;
    a.number = n;
    return a;
  }
};

// One to four amounts as written (margin, padding, inset, border-width,
// border-spacing, gap, margin-inline, ...).
struct Amounts {
  std::vector<Amount> values;
  bool operator==(const Amounts&) const = default;
};

// One to four colours as written (border-color).
struct Colors {
  std::vector<CssColor> values;
  bool operator==(const Colors&) const = default;
};

// The four sides (top, right, bottom, left) of a one-to-four value list.
template <typename T>
std::array<T, 4> box_sides(const std::vector<T>& v) {
  if (v.empty()) return {};
  const T& a = v[0];
  const T& b = v.size() > 1 ? v[1] : a;
  const T& c = v.size() > 2 ? v[2] : a;
  const T& d = v.size() > 3 ? v[3] : b;
  return {a, b, c, d};
}
// Start and end of a one-or-two value list.
template <typename T>
std::array<T, 2> axis_pair(const std::vector<T>& v) {
  if (v.empty()) return {};
  return {v[0], v.size() > 1 ? v[1] : v[0]};
}

struct DisplayValue {
  enum class Kind : std::uint8_t {
    Box,       // none, contents (keyword)
    Internal,  // table-row-group ... table-caption, ruby-base ... ruby-text-container (keyword)
    Pair,      // outer, inner, list_item
  };
  enum class Outer : std::uint8_t { Block, Inline, RunIn };
  enum class Inner : std::uint8_t { Flow, FlowRoot, Table, Flex, Grid, Ruby, LegacyBox };
  Kind kind = Kind::Pair;
  std::string keyword;
  Outer outer = Outer::Block;
  Inner inner = Inner::Flow;
  bool list_item = false;
  // The keywords as written, for serialisation.
  std::vector<std::string> written;

  bool operator==(const DisplayValue&) const = default;
};

// border, border-top ... border-inline-end, outline: width, style, colour,
// each filled with its initial value (medium, none, currentcolor) when not
// written. For outline the style may be auto.
struct BorderValue {
  Amount width;
  std::string style;
  CssColor color;
  bool width_written = false, style_written = false, color_written = false;

  bool operator==(const BorderValue&) const = default;
};

struct FlexValue {
  float grow = 0.0f;
  float shrink = 1.0f;
  Amount basis;
  std::string keyword;  // "none" or "auto" when written as one of them

  bool operator==(const FlexValue&) const = default;
};

// Alignment of content, items and self: the keyword ("center", "baseline",
// "space-between", ...), the overflow position ("safe", "unsafe" or empty)
// and the baseline position ("first", "last" or empty).
struct Alignment {
  std::string keyword;
  std::string overflow;
  std::string baseline;

  bool operator==(const Alignment&) const = default;
};

struct FontStyleValue {
  std::string keyword;  // normal, italic, oblique
  Angle angle{14.0f, AngleUnit::Deg};  // oblique: the angle, 14deg when not written
  bool angle_written = false;

  bool operator==(const FontStyleValue&) const = default;
};

// The font shorthand with its parts (those not written at their initial
// values: normal style, weight, variant-caps and stretch, normal line height).
struct FontValue {
  FontStyleValue style;
  Amount weight;
  std::string variant_caps;  // normal or small-caps
  Amount stretch;            // normal, a stretch keyword or a percentage
  Amount size;
  Amount line_height;
  bool line_height_written = false;
  FontFamilyList family;

  bool operator==(const FontValue&) const = default;
};

struct TextIndent {
  LengthPercentage length;
  bool hanging = false;
  bool each_line = false;

  bool operator==(const TextIndent&) const = default;
};

struct TextDecorationLine {
  bool none = false;
  bool underline = false, overline = false, line_through = false, blink = false;
  bool spelling_error = false, grammar_error = false;

  bool operator==(const TextDecorationLine&) const = default;
};

struct TransformOrigin {
  PositionComponent x;
  PositionComponent y;
  LengthPercentage z;  // 0px when not written
  bool z_written = false;

  bool operator==(const TransformOrigin&) const = default;
};

struct ListStyle {
  ListStyleType type;   // disc when not written
  Image image;          // none when not written
  std::string position; // outside when not written

  bool operator==(const ListStyle&) const = default;
};

// A circle() or ellipse() radius.
struct ShapeRadius {
  enum class Kind : std::uint8_t { Length, ClosestSide, FarthestSide };
  Kind kind = Kind::ClosestSide;
  LengthPercentage length;

  bool operator==(const ShapeRadius&) const = default;
};

struct ClipPath {
  enum class Kind : std::uint8_t { None, Url, Shape, Box };
  Kind kind = Kind::None;
  std::string shape;  // the basic shape function, lower case: inset, circle, ellipse, polygon, path, rect, xywh, shape
  std::string box;    // the geometry box keyword, if any
  // circle(): radius_x; ellipse(): both (closest-side when not written).
  std::optional<ShapeRadius> radius_x;
  std::optional<ShapeRadius> radius_y;
  ComponentValues values;  // as written, for serialisation

  bool operator==(const ClipPath&) const = default;
};

struct BackgroundSize {
  std::string keyword;  // cover or contain; empty for sizes
  Amount width;         // auto or a length-percentage
  Amount height;
  bool height_written = false;

  bool operator==(const BackgroundSize&) const = default;
};

struct BackgroundRepeat {
  std::string single;  // repeat-x, repeat-y, repeat-inline, repeat-block; else empty
  std::string x;       // repeat, space, round, no-repeat
  std::string y;
  bool y_written = false;

  bool operator==(const BackgroundRepeat&) const = default;
};

struct BackgroundLayer {
  Image image;
  Position position;  // 0% 0% when not written
  BackgroundSize size;
  BackgroundRepeat repeat;
  std::string attachment;  // scroll, fixed, local
  std::string origin;      // padding-box when not written
  std::string clip;        // border-box when not written (or the origin box when only one box is written)
  bool image_written = false, position_written = false, size_written = false, repeat_written = false,
       attachment_written = false, origin_written = false, clip_written = false;

  bool operator==(const BackgroundLayer&) const = default;
};

struct BackgroundValue {
  std::vector<BackgroundLayer> layers;
  CssColor color = CssColor::rgba(0, 0, 0, 0);  // the last layer's colour; transparent when not written
  bool color_written = false;

  bool operator==(const BackgroundValue&) const = default;
};

struct ImageList {
  std::vector<Image> images;
  bool operator==(const ImageList&) const = default;
};
struct PositionList {
  std::vector<Position> positions;
  bool operator==(const PositionList&) const = default;
};
struct BackgroundSizeList {
  std::vector<BackgroundSize> sizes;
  bool operator==(const BackgroundSizeList&) const = default;
};
struct BackgroundRepeatList {
  std::vector<BackgroundRepeat> repeats;
  bool operator==(const BackgroundRepeatList&) const = default;
};

struct Shadow {
  bool inset = false;
  // Offset x and y, then blur and spread when written.
  std::vector<LengthPercentage> lengths;
  std::optional<CssColor> color;

  bool operator==(const Shadow&) const = default;
};
struct ShadowList {
  std::vector<Shadow> shadows;  // empty: none
  bool operator==(const ShadowList&) const = default;
};

struct CustomIdents {
  std::vector<std::string> names;  // as written; empty: none
  bool operator==(const CustomIdents&) const = default;
};

// Grid placement: the lines of grid-row-start (one), grid-row and
// grid-column (one or two), grid-area (one to four), each as written.
struct GridLines {
  std::vector<ComponentValues> lines;
  bool operator==(const GridLines&) const = default;
};

using PropertyValue =
    std::variant<Tokens, Keyword, Keywords, Number, Integer, Amount, Amounts, CssColor, Colors, DisplayValue,
                 BorderValue, FlexValue, Alignment, FontStyleValue, FontValue, FontFamilyList, TextIndent,
                 TextDecorationLine, TransformList, TranslateValue, RotateValue, ScaleValue, TransformOrigin,
                 ListStyleType, Image, ListStyle, ClipPath, BackgroundValue, ImageList, PositionList,
                 BackgroundSizeList, BackgroundRepeatList, ShadowList, CustomIdents, GridLines>;

// The default CSS text of a typed value. Fails (absent) for a value holding
// a number that is not finite or a part that has no CSS form.
std::optional<std::string> serialize_value(const PropertyValue& value);

// Individual pieces, as the appliers of shorthands serialise them.
std::optional<std::string> serialize_amount(const Amount& amount);
std::optional<std::string> serialize_background_size(const BackgroundSize& size);
std::optional<std::string> serialize_background_repeat(const BackgroundRepeat& repeat);
std::optional<std::string> serialize_background_layer(const BackgroundLayer& layer);
std::optional<std::string> serialize_shadow(const Shadow& shadow);

}  // namespace qv::css::values
