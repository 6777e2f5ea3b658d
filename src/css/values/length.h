#pragma once
// Typed lengths, percentages, numbers and angles, with the calc() tree of
// <length-percentage> values.
//
// Math functions are read with their CSS types: a sub-expression that is a
// plain number (or an angle) is folded to its value at once, so the tree of
// a <length-percentage> only keeps what cannot be resolved without a font
// size or a reference length: dimensions, percentages, sums, products of a
// number and a node, and the math functions over lengths. A difference is a
// sum whose second term is negated (a negated leaf, or a product whose
// factor changed sign). Division by a number is a product by its inverse.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "css/token.h"
#include "css/units.h"

namespace qv::css::values {

enum class MathFunction : std::uint8_t { Calc, Min, Max, Clamp, Abs, Round, Mod, Rem, Hypot };
enum class RoundingStrategy : std::uint8_t { Nearest, Up, Down, ToZero };

struct CalcNode {
  enum class Kind : std::uint8_t {
    Number,      // value (only as an argument of round(), mod(), rem())
    Dimension,   // value and unit
    Percentage,  // value: the fraction (50% is 0.5)
    Sum,         // children: the two terms
    Product,     // value: the number factor; children: the one node it scales
    Function,    // function (and rounding for round()); children: the arguments
  };
  Kind kind = Kind::Number;
  float value = 0.0f;
  LengthUnit unit = LengthUnit::Px;
  MathFunction function = MathFunction::Calc;
  RoundingStrategy rounding = RoundingStrategy::Nearest;
  bool rounding_written = false;
  std::vector<CalcNode> children;

  bool operator==(const CalcNode&) const = default;
};

// The terms of a sum as it is stored, a + b + c being a chain of sums down
// the left operands: the leftmost term, then the added ones in order. None
// when a sum of the chain is not binary. Walking a long sum through this
// keeps recursion to the nesting depth.
struct SumTerms {
  const CalcNode* first = nullptr;
  std::vector<const CalcNode*> added;
};
std::optional<SumTerms> sum_terms(const CalcNode& sum);

// <length-percentage>: a dimension with a length unit, a percentage, or a
// math function (calc(), min(), max(), clamp(), abs(), round(), mod(),
// rem(), hypot()) whose tree is `calc` (its root is the Function node).
struct LengthPercentage {
  enum class Kind : std::uint8_t { Dimension, Percentage, Calc };
  Kind kind = Kind::Dimension;
  float value = 0.0f;  // Dimension: the number; Percentage: the fraction
  LengthUnit unit = LengthUnit::Px;
  CalcNode calc;

  bool operator==(const LengthPercentage&) const = default;

  static LengthPercentage dimension(float v, LengthUnit u) {
    LengthPercentage lp;
    lp.value = v;
    lp.unit = u;
    return lp;
  }
  static LengthPercentage percentage(float fraction) {
    LengthPercentage lp;
    lp.kind = Kind::Percentage;
    lp.value = fraction;
    return lp;
  }
  bool is_zero_dimension() const { return kind == Kind::Dimension && value == 0.0f; }
};

struct Angle {
  float value = 0.0f;
  AngleUnit unit = AngleUnit::Deg;

  bool operator==(const Angle&) const = default;
  // The angle in degrees, in single precision (rad x 57.29578, grad x 0.9,
  // turn x 360); an infinity for a huge angle in turns, which callers that
  // do more than compare must guard.
  float degrees() const;
};

// What a length reader accepts besides plain lengths.
struct LengthOptions {
  bool percentages = true;
  bool negative = true;
  // A unitless 0 reads as 0px.
  bool unitless_zero = true;
};

// Whole-text readers: the text must hold exactly one value (whitespace and
// comments around it are fine). Absent for anything else.
std::optional<LengthPercentage> parse_length_percentage_text(std::string_view text,
                                                             const LengthOptions& options = {});
std::optional<float> parse_number_text(std::string_view text);

// Readers over component values: the whole span must be the one value.
std::optional<LengthPercentage> read_length_percentage(ComponentSpan values,
                                                       const LengthOptions& options = {});
std::optional<float> read_number(ComponentSpan values);
std::optional<Angle> read_angle(ComponentSpan values, bool unitless_zero = false);

// CSS text of a value; absent when a number in it is not finite.
std::optional<std::string> serialize_length_percentage(const LengthPercentage& value);
std::optional<std::string> serialize_calc(const CalcNode& node);
std::optional<std::string> serialize_number(float value);
std::optional<std::string> serialize_angle_value(const Angle& angle);

}  // namespace qv::css::values
