#pragma once
// Typed transform lists and the individual transform properties.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "css/token.h"
#include "css/values/length.h"

namespace qv::css::values {

enum class TransformKind : std::uint8_t {
  Matrix, Matrix3d, Translate, TranslateX, TranslateY, TranslateZ, Translate3d,
  Scale, ScaleX, ScaleY, ScaleZ, Scale3d, Rotate, RotateX, RotateY, RotateZ, Rotate3d,
  Skew, SkewX, SkewY, Perspective,
};

// One transform function. Arguments by kind:
// - Matrix: numbers a b c d e f; Matrix3d: sixteen numbers in column order;
// - translate family: lengths (x[, y] / x y z; translateZ and the z of
//   translate3d are lengths without percentages);
// - scale family: numbers (a percentage is read as its fraction);
// - Rotate, RotateX/Y/Z: angle; Rotate3d: numbers x y z and angle;
// - Skew: angle and angle2 (0deg when omitted); SkewX, SkewY: angle;
// - Perspective: lengths[0], or none when perspective_none.
struct TransformFunction {
  TransformKind kind = TransformKind::Matrix;
  std::vector<float> numbers;
  std::vector<LengthPercentage> lengths;
  Angle angle;
  Angle angle2;
  bool second_written = false;  // translate(x, y), scale(x, y), skew(a, b)
  bool perspective_none = false;

  bool operator==(const TransformFunction&) const = default;
};

using TransformList = std::vector<TransformFunction>;  // empty: none

// The two-dimensional test of a matrix3d(): every term outside the 2-D
// affine part is zero and m33 = m44 = 1 (m13, m14, m23, m24, m31, m32, m34,
// m43 zero). Numbers in the order written (column-major).
bool matrix3d_is_2d(const std::array<float, 16>& m);
// The six terms a b c d e f of a two-dimensional matrix3d(): m11 m12 m21
// m22 m41 m42.
std::array<float, 6> matrix3d_to_2d(const std::array<float, 16>& m);

// none or a list of transform functions.
std::optional<TransformList> read_transform_list(ComponentSpan values);
std::optional<std::string> serialize_transform_list(const TransformList& list);

// The individual properties. none is its own state.
struct TranslateValue {
  bool none = false;
  LengthPercentage x, y, z;  // y and z 0px when omitted
  int count = 1;             // values written: 1 to 3

  bool operator==(const TranslateValue&) const = default;
};

struct RotateValue {
  bool none = false;
  // The axis (0 0 1 when only an angle is written; x, y and z keywords give
  // the unit axes).
  float x = 0.0f, y = 0.0f, z = 1.0f;
  Angle angle;
  enum class AxisForm : std::uint8_t { None, X, Y, Z, Vector } axis_form = AxisForm::None;

  bool operator==(const RotateValue&) const = default;
};

struct ScaleValue {
  bool none = false;
  float x = 1.0f, y = 1.0f, z = 1.0f;
  int count = 1;

  bool operator==(const ScaleValue&) const = default;
};

std::optional<TranslateValue> read_translate(ComponentSpan values);
std::optional<RotateValue> read_rotate(ComponentSpan values);
std::optional<ScaleValue> read_scale(ComponentSpan values);
std::optional<std::string> serialize_translate(const TranslateValue& v);
std::optional<std::string> serialize_rotate(const RotateValue& v);
std::optional<std::string> serialize_scale(const ScaleValue& v);

}  // namespace qv::css::values
