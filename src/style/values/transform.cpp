/*
 * Turns the text of transform-like values into lists of two-dimensional steps, and an origin text
 * into a pair of lengths. A transform list is cut into function names and bracketed arguments; a
 * dispatcher hands each argument text to a reader, which splits it into pieces and parses them as
 * numbers, angles or lengths. One unreadable piece rejects the whole value. Angles are kept in
 * radians, matrix offsets in points, and 3D functions are accepted only where they act within the
 * plane. An absent result means empty or refused text, while "none" gives an empty list.
 */
#include "style/values/transform.h"

#include <cmath>
#include <string>

#include "style/values/length.h"
#include "style/values/value_text.h"

namespace qv::style {

namespace {

constexpr float kEpsilon = 1.1920929e-7f;  // 2^-23
// Absolute slack for matrix3d entries that have to be 0 or 1: 1e-7 passes as 0, 1e-5 does not.
constexpr float kMatrixTolerance = 1e-6f;

// Digits are needed for names such as "scale3d" and "matrix3d".
bool is_name_char(char c) {
  return c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_ascii_white_space(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// The pieces of a two-value argument text: exactly two comma pieces, or one
// or two white-space pieces; none for any other shape or an empty piece.
std::optional<std::vector<std::string>> one_or_two(std::string_view text) {
  const std::string_view t = trim_value(text);
  if (t.empty()) return std::nullopt;
  std::vector<std::string> pieces = split_top_level_on(t, ',');
  if (pieces.size() == 2) {
    for (const std::string& p : pieces) {
      if (p.empty()) return std::nullopt;
    }
    return pieces;
  }
  if (pieces.size() != 1) return std::nullopt;
  pieces = split_top_level_ascii_whitespace(t);
  if (pieces.empty() || pieces.size() > 2) return std::nullopt;
  return pieces;
}

// Exactly `n` pieces at commas, or else at white space.
std::optional<std::vector<std::string>> exactly(std::string_view text, std::size_t n) {
  const std::string_view t = trim_value(text);
  if (t.empty()) return std::nullopt;
  std::vector<std::string> pieces = split_top_level_on(t, ',');
  // Any other comma count falls back to white space, so "0 0 1 45deg" gives the four pieces
  // rotate3d needs.
  if (pieces.size() != n) pieces = split_top_level_ascii_whitespace(t);
  if (pieces.size() != n) return std::nullopt;
  return pieces;
}

std::optional<Length> whole_length(std::string_view text) {
  const std::string_view t = trim_value(text);
  if (t.empty()) return std::nullopt;
  const Length l = parse_length(t);
  // NotSet becomes an empty optional, so callers have a single failure to test for.
  if (!l.is_set()) return std::nullopt;
  return l;
}

Transform translate(Length x, Length y) { return Transform{Transform::Translate{x, y}}; }
Transform scale(float x, float y) { return Transform{Transform::Scale{x, y}}; }
Transform rotate(float a) { return Transform{Transform::Rotate{a}}; }
Transform skew(float x, float y) { return Transform{Transform::Skew{x, y}}; }

std::optional<Transform> scale3d_args(std::string_view text) {
  const auto pieces = exactly(text, 3);
  if (!pieces) return std::nullopt;
  float v[3];
  for (int i = 0; i < 3; ++i) {
    const auto f = parse_scale_factor((*pieces)[i]);
    if (!f) return std::nullopt;
    v[i] = *f;
  }
  // A flat step cannot hold a z scale, so z must be 1: "2, 3, 1" becomes scale(2, 3) and "1, 1, 2"
  // is refused. The negated comparison would also refuse a NaN.
  if (!(std::fabs(v[2] - 1.0f) <= kEpsilon)) return std::nullopt;
  return scale(v[0], v[1]);
}

// Expects the name already in lower case, as parse_transform_list passes it. A name not listed
// here gives no step, which makes the whole list fail.
std::optional<Transform> convert(const std::string& name, std::string_view args) {
  if (name == "translate") return parse_translate_args(args);
  if (name == "translatex" || name == "translatey") {
    const auto l = whole_length(args);
    if (!l) return std::nullopt;
    return name == "translatex" ? translate(*l, Length::zero()) : translate(Length::zero(), *l);
  }
  if (name == "scale") return parse_scale_args(args);
  if (name == "scalex" || name == "scaley") {
    const auto s = parse_scale_factor(args);
    if (!s) return std::nullopt;
    // The axis not named keeps factor 1, unlike one-value scale(), which uses its value for both
    // axes.
    return name == "scalex" ? scale(*s, 1.0f) : scale(1.0f, *s);
  }
  if (name == "scale3d") return scale3d_args(args);
  if (name == "rotate" || name == "rotatez") {
    const auto a = parse_angle(args);
    if (!a) return std::nullopt;
    return rotate(*a);
  }
  if (name == "rotate3d") return parse_rotate3d_args(args);
  if (name == "skew") return parse_skew_args(args);
  if (name == "skewx" || name == "skewy") {
    const auto a = parse_angle(args);
    if (!a) return std::nullopt;
    return name == "skewx" ? skew(*a, 0.0f) : skew(0.0f, *a);
  }
  if (name == "matrix") return parse_matrix_args(args);
  if (name == "matrix3d") return parse_matrix3d_args(args);
  return std::nullopt;
}

// "none" (any case) as the empty list, an empty text as absent; otherwise
// nothing decided.
std::optional<std::optional<TransformList>> none_or_empty(std::string_view t) {
  // The outer optional says the matter is decided and the inner one carries the answer. Callers
  // return the inner value at once, so empty text fails and "none" succeeds with no steps.
  if (t.empty()) return std::optional<TransformList>{};
  if (ascii_equals_ignoring_case(t, "none")) return std::optional<TransformList>{TransformList{}};
  return std::nullopt;
}

std::optional<TransformList> single(std::optional<Transform> step) {
  if (!step) return std::nullopt;
  return TransformList{*step};
}

}  // namespace

std::optional<float> parse_finite_number(std::string_view text) { return parse_finite_decimal(trim_value(text)); }

std::optional<float> parse_scale_factor(std::string_view text) {
  const std::string_view t = trim_value(text);
  if (t.empty()) return std::nullopt;
  // A percentage is a factor in hundredths: "150%" gives 1.5. Calling back() relies on the empty
  // check above.
  if (t.back() == '%') {
    const auto n = parse_finite_number(t.substr(0, t.size() - 1));
    if (!n) return std::nullopt;
    return *n / 100.0f;
  }
  return parse_finite_number(t);
}

std::optional<std::vector<float>> parse_number_list(std::string_view text, std::size_t count) {
  const std::string_view t = trim_value(text);
  if (t.empty()) return std::nullopt;
  std::vector<std::string> pieces = split_top_level_on(t, ',');
  // White space separates only when there is no comma split. The two are not mixed: "1,0 0,1"
  // counts as three pieces, the middle of which is "0 0".
  if (pieces.size() < 2) pieces = split_top_level_ascii_whitespace(t);
  if (pieces.size() != count) return std::nullopt;
  std::vector<float> out;
  out.reserve(count);
  for (const std::string& p : pieces) {
    const auto n = parse_finite_number(p);
    if (!n) return std::nullopt;
    out.push_back(*n);
  }
  return out;
}

// The result is in radians. Zero may go without a unit only when written exactly "0"; "0.0" is
// refused.
std::optional<float> parse_angle(std::string_view text) {
  const std::string t = ascii_lowercase(trim_value(text));
  if (t == "0") return 0.0f;
  if (t.size() < 3) return std::nullopt;
  const std::string_view v = t;
  auto scaled = [&](std::size_t unit_length, float factor) -> std::optional<float> {
    const auto n = parse_finite_number(v.substr(0, v.size() - unit_length));
    if (!n) return std::nullopt;
    // A finite number can still overflow once multiplied, so the product is checked as well.
    const float r = *n * factor;
    if (!std::isfinite(r)) return std::nullopt;
    return r;
  };
  if (v.ends_with("deg")) return scaled(3, 0.017453292f);
  if (v.size() == 3) return std::nullopt;  // "rad" alone has no number
  // Must come before "rad", since "100grad" ends with that too and would leave "100g" as the
  // number. Here it gives 100 × 0.015707964, about 1.5708.
  if (v.ends_with("grad")) return scaled(4, 0.015707964f);
  if (v.ends_with("rad")) return scaled(3, 1.0f);
  if (v.ends_with("turn")) return scaled(4, 6.2831855f);
  return std::nullopt;
}

std::optional<Transform> parse_translate_args(std::string_view text) {
  const auto pieces = one_or_two(text);
  if (!pieces) return std::nullopt;
  const auto x = whole_length((*pieces)[0]);
  if (!x) return std::nullopt;
  // A missing y means no vertical movement, whereas parse_scale_args repeats x for a missing y.
  if (pieces->size() == 1) return translate(*x, Length::zero());
  const auto y = whole_length((*pieces)[1]);
  if (!y) return std::nullopt;
  return translate(*x, *y);
}

std::optional<Transform> parse_scale_args(std::string_view text) {
  const auto pieces = one_or_two(text);
  if (!pieces) return std::nullopt;
  const auto x = parse_scale_factor((*pieces)[0]);
  if (!x) return std::nullopt;
  if (pieces->size() == 1) return scale(*x, *x);
  const auto y = parse_scale_factor((*pieces)[1]);
  if (!y) return std::nullopt;
  return scale(*x, *y);
}

std::optional<Transform> parse_skew_args(std::string_view text) {
  const auto pieces = one_or_two(text);
  if (!pieces) return std::nullopt;
  const auto x = parse_angle((*pieces)[0]);
  if (!x) return std::nullopt;
  if (pieces->size() == 1) return skew(*x, 0.0f);
  const auto y = parse_angle((*pieces)[1]);
  if (!y) return std::nullopt;
  return skew(*x, *y);
}

std::optional<Transform> parse_rotate3d_args(std::string_view text) {
  const auto pieces = exactly(text, 4);
  if (!pieces) return std::nullopt;
  float axis[3];
  for (int i = 0; i < 3; ++i) {
    const auto f = parse_scale_factor((*pieces)[i]);
    if (!f) return std::nullopt;
    axis[i] = *f;
  }
  const auto angle = parse_angle((*pieces)[3]);
  if (!angle) return std::nullopt;
  // Only an axis along z turns within the plane. Its length does not matter, but it must not be
  // zero, so "0 0 0 45deg" is refused.
  if (!(std::fabs(axis[0]) <= kEpsilon && std::fabs(axis[1]) <= kEpsilon && std::fabs(axis[2]) > kEpsilon)) {
    return std::nullopt;
  }
  // Turning about the negative z axis is the opposite turn: "0 0 -1 45deg" becomes a rotation by
  // -45 degrees.
  return rotate(axis[2] < 0.0f ? -*angle : *angle);
}

std::optional<Transform> parse_matrix_args(std::string_view text) {
  const auto n = parse_number_list(text, 6);
  if (!n) return std::nullopt;
  const std::vector<float>& v = *n;
  return transform_from_matrix(v[0], v[1], v[2], v[3], v[4], v[5]);
}

std::optional<Transform> parse_matrix3d_args(std::string_view text) {
  const auto n = parse_number_list(text, 16);
  if (!n) return std::nullopt;
  return transform_from_matrix3d(*n);
}

std::optional<Transform> transform_from_matrix(float a, float b, float c, float d, float e, float f) {
  for (const float v : {a, b, c, d, e, f}) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  // The offsets are in pixels and become points, while a to d are plain ratios: e = 16 and f = 8
  // are stored as 12 pt and 6 pt.
  return Transform{Transform::Matrix{a, b, c, d, Pt::from_f32(e * 0.75f), Pt::from_f32(f * 0.75f)}};
}

std::optional<Transform> transform_from_matrix3d(const std::vector<float>& m) {
  if (m.size() != 16) return std::nullopt;
  // The matrix is in column order, so these entries would mix z or perspective into the result and
  // have to be 0. Entries 10 and 15 have to be 1, and the six left over form the 2D matrix.
  for (const std::size_t i : {2, 3, 6, 7, 8, 9, 11, 14}) {
    if (!(std::fabs(m[i]) <= kMatrixTolerance)) return std::nullopt;
  }
  for (const std::size_t i : {10, 15}) {
    if (!(std::fabs(m[i] - 1.0f) <= kMatrixTolerance)) return std::nullopt;
  }
  return transform_from_matrix(m[0], m[1], m[4], m[5], m[12], m[13]);
}

std::optional<TransformList> parse_transform_list(std::string_view text) {
  const std::string_view t = trim_value(text);
  if (auto decided = none_or_empty(t)) return *decided;
  TransformList out;
  std::size_t i = 0;
  while (true) {
    while (i < t.size() && is_ascii_white_space(t[i])) ++i;
    if (i == t.size()) break;
    const std::size_t name_start = i;
    while (i < t.size() && is_name_char(t[i])) ++i;
    // A name must be followed directly by its bracket, so "scale (2)" is refused, as is a comma
    // between functions.
    if (i == name_start || i == t.size() || t[i] != '(') return std::nullopt;
    const std::string name = ascii_lowercase(t.substr(name_start, i - name_start));
    const std::size_t open = i;
    // Counts brackets so that those of a nested calc() stay inside the arguments; the function
    // ends where the depth returns to 0.
    int depth = 0;
    std::size_t close = std::string_view::npos;
    for (; i < t.size(); ++i) {
      if (t[i] == '(') {
        ++depth;
      } else if (t[i] == ')' && --depth == 0) {
        close = i;
        break;
      }
    }
    if (close == std::string_view::npos) return std::nullopt;
    // For "scale(2)" open is 5 and close is 7, so the argument text is the one character at 6.
    const auto step = convert(name, t.substr(open + 1, close - open - 1));
    if (!step) return std::nullopt;
    out.push_back(*step);
    // The inner loop stops on the closing bracket, so step past it. White space before the next
    // function is optional.
    i = close + 1;
  }
  return out;
}

std::optional<TransformList> parse_translate(std::string_view text) {
  const std::string_view t = trim_value(text);
  if (auto decided = none_or_empty(t)) return *decided;
  return single(parse_translate_args(t));
}

std::optional<TransformList> parse_rotate(std::string_view text) {
  const std::string_view t = trim_value(text);
  if (auto decided = none_or_empty(t)) return *decided;
  // The whole text must be a single angle; a form that names an axis is not read.
  const auto a = parse_angle(t);
  if (!a) return std::nullopt;
  return TransformList{rotate(*a)};
}

std::optional<TransformList> parse_scale(std::string_view text) {
  const std::string_view t = trim_value(text);
  if (auto decided = none_or_empty(t)) return *decided;
  return single(parse_scale_args(t));
}

std::optional<std::pair<Length, Length>> parse_transform_origin(std::string_view text) {
  const std::string_view t = trim_value(text);
  if (t.empty()) return std::nullopt;
  const std::vector<std::string> pieces = split_top_level_ascii_whitespace(t);
  if (pieces.empty() || pieces.size() > 2) return std::nullopt;
  std::optional<Length> x;
  std::optional<Length> y;
  // Fills an axis once and reports failure on a second value, so "left right" is refused.
  auto set = [](std::optional<Length>& axis, Length v) {
    if (axis) return false;
    axis = v;
    return true;
  };
  for (const std::string& raw : pieces) {
    const std::string p = ascii_lowercase(trim_value(raw));
    if (p.empty()) return std::nullopt;
    bool ok;
    if (p == "left") {
      ok = set(x, Length::percent(0.0f));
    } else if (p == "right") {
      ok = set(x, Length::percent(1.0f));
    } else if (p == "top") {
      ok = set(y, Length::percent(0.0f));
    } else if (p == "bottom") {
      ok = set(y, Length::percent(1.0f));
    } else if (p == "center") {
      // Takes x while that is free, otherwise y: "left center" gives 0 and 0.5, and "top center"
      // gives x = 0.5 and y = 0.
      ok = x ? set(y, Length::percent(0.5f)) : set(x, Length::percent(0.5f));
    } else {
      const Length l = parse_length(p);
      if (!l.is_set()) return std::nullopt;
      // Lengths go by the same rule, so "10px 20px" fills x then y, and in "top 10px" the length
      // becomes x.
      ok = x ? set(y, l) : set(x, l);
    }
    if (!ok) return std::nullopt;
  }
  // An axis not mentioned is centred: "left" gives 0 and 0.5, "top" gives 0.5 and 0.
  return std::make_pair(x.value_or(Length::percent(0.5f)), y.value_or(Length::percent(0.5f)));
}

}  // namespace qv::style
