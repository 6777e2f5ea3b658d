#pragma once
// Internal readers shared by the typed-value files: each reads one value at
// the cursor and advances past it, or leaves the cursor where it was and
// gives nothing.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "css/token.h"
#include "css/values/color.h"
#include "css/values/detail/cursor.h"
#include "css/values/image.h"
#include "css/values/length.h"

namespace qv::css::values::detail {

// Names a relative colour defines for its channels (r, g, b, alpha, ...).
using ChannelEnv = std::vector<std::pair<std::string, float>>;

// A folded number of a math function, and its type.
enum class CalcType { Number, Length, Angle };

struct CalcContext {
  bool lengths = false;
  bool percentages = false;
  bool angles = false;
  const ChannelEnv* env = nullptr;
};

struct CalcResult {
  CalcNode node;  // Number and Angle: a Number node holding the value (angles in degrees)
  CalcType type = CalcType::Number;
};

bool is_math_function(const ComponentValue& v);
std::optional<CalcResult> read_math_function(const ComponentValue& fn, const CalcContext& ctx,
                                             int depth);

// Makes a folded number finite: NaN becomes 0, infinities the largest floats.
float finite_or_clamped(float v);

std::optional<LengthPercentage> read_lp(Cursor& c, const LengthOptions& options = {});
std::optional<float> read_number(Cursor& c, const ChannelEnv* env = nullptr);
// Integers: number tokens written as integers, or math functions rounded to
// the nearest integer; saturated to 32 bits.
std::optional<int> read_integer(Cursor& c);
std::optional<float> read_percentage(Cursor& c);  // the fraction
std::optional<Angle> read_angle(Cursor& c, bool unitless_zero);
// <number> or <percentage>: a percentage gives its fraction.
std::optional<float> read_number_or_percentage(Cursor& c);

std::optional<CssColor> read_color(Cursor& c, int depth = 0);
std::optional<Image> read_image(Cursor& c, int depth = 0);
// three_values: also the three-value form of background positions.
std::optional<Position> read_position(Cursor& c, bool three_values = true);

// The text of a number for CSS output; absent when it is not finite.
std::optional<std::string> number_text(float v);
// The text of a percentage fraction ("50%"), reading back as the same fraction.
std::optional<std::string> percentage_text(float fraction);

}  // namespace qv::css::values::detail
