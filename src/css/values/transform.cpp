/*
 * Converts transform lists and the individual translate, rotate and scale values between component
 * values and typed structs, and back to CSS text. Each reader walks a cursor over the span and
 * succeeds only if everything was consumed, so leftover input rejects the whole value. The structs
 * also record how much was written, which lets the serializers reproduce short forms instead of
 * filling in defaults. A part that cannot be serialized makes the whole result empty.
 */
#include "css/values/transform.h"

#include <cmath>

#include "css/values/detail/readers.h"

namespace qv::css::values {
namespace {

using detail::Cursor;

struct FnInfo {
  std::string_view name;
  TransformKind kind;
};

// Lookup table from the lower-cased function name to its kind. It is searched linearly by name, so
// its order does not matter, but an upper-case letter in a name would never match.
constexpr FnInfo kFunctions[] = {
    {"matrix", TransformKind::Matrix}, {"matrix3d", TransformKind::Matrix3d},
    {"translate", TransformKind::Translate}, {"translatex", TransformKind::TranslateX},
    {"translatey", TransformKind::TranslateY}, {"translatez", TransformKind::TranslateZ},
    {"translate3d", TransformKind::Translate3d}, {"scale", TransformKind::Scale},
    {"scalex", TransformKind::ScaleX}, {"scaley", TransformKind::ScaleY},
    {"scalez", TransformKind::ScaleZ}, {"scale3d", TransformKind::Scale3d},
    {"rotate", TransformKind::Rotate}, {"rotatex", TransformKind::RotateX},
    {"rotatey", TransformKind::RotateY}, {"rotatez", TransformKind::RotateZ},
    {"rotate3d", TransformKind::Rotate3d}, {"skew", TransformKind::Skew},
    {"skewx", TransformKind::SkewX}, {"skewy", TransformKind::SkewY},
    {"perspective", TransformKind::Perspective}};

// Output spelling with CSS camel case, indexed by the numeric value of TransformKind. The order
// must follow the enum: TranslateX is 3 and gives "translateX". Inserting a kind in the enum
// without a name at the same place shifts the names after it.
constexpr std::string_view kNames[] = {
    "matrix", "matrix3d", "translate", "translateX", "translateY", "translateZ", "translate3d",
    "scale", "scaleX", "scaleY", "scaleZ", "scale3d", "rotate", "rotateX", "rotateY", "rotateZ",
    "rotate3d", "skew", "skewX", "skewY", "perspective"};

// Comma-separated arguments, each read by `read`; `min`..`max` of them.
template <typename F>
bool read_args(Cursor& c, int min, int max, F&& read, int* count) {
  // The limit is tested before reading, so no more than max arguments are ever stored: skew(1deg,
  // 2deg, 3deg) stops with n at 2. A comma is required before every argument but the first, and a
  // trailing comma leaves the reader with nothing to read. The count is written only when the end
  // is reached.
  int n = 0;
  while (!c.at_end()) {
    if (n > 0 && !c.consume_comma()) return false;
    if (n >= max || !read(c)) return false;
    ++n;
  }
  *count = n;
  return n >= min;
}

// Scale factors may be percentages, stored as fractions, so 50% and 0.5 give the same number. The
// fallback depends on a failed percentage read leaving the cursor where it was.
std::optional<float> read_scale_number(Cursor& c) {
  if (auto p = detail::read_percentage(c)) return *p;
  return detail::read_number(c);
}

// Reads one function in three steps: find the kind by name, run the argument readers for that
// kind, then set the fields that depend on how many arguments came. The small reader lambdas
// append to fn as they go, so a failed read can leave it half filled; it is then dropped, never
// returned.
std::optional<TransformFunction> read_function(const ComponentValue& v) {
  if (!v.is_function()) return std::nullopt;
  std::string name = ascii_lower(v.token.text);
  const FnInfo* info = nullptr;
  for (const FnInfo& f : kFunctions) {
    if (f.name == name) info = &f;
  }
  if (!info) return std::nullopt;
  TransformFunction fn;
  fn.kind = info->kind;
  Cursor c(detail::children_of(v));
  int count = 0;
  LengthOptions no_percent;
  no_percent.percentages = false;
  auto number = [&](Cursor& cc) {
    auto n = detail::read_number(cc);
    if (n) fn.numbers.push_back(*n);
    return n.has_value();
  };
  auto scale_number = [&](Cursor& cc) {
    auto n = read_scale_number(cc);
    if (n) fn.numbers.push_back(*n);
    return n.has_value();
  };
  auto lp = [&](Cursor& cc) {
    auto l = detail::read_lp(cc);
    // Moving the value out leaves the optional engaged, so has_value() below still reports whether
    // the read succeeded.
    if (l) fn.lengths.push_back(std::move(*l));
    return l.has_value();
  };
  auto length = [&](Cursor& cc) {
    auto l = detail::read_lp(cc, no_percent);
    if (l) fn.lengths.push_back(std::move(*l));
    return l.has_value();
  };
  // Angles are gathered in order first because fn has two named angle fields rather than a vector;
  // they are copied over once the arguments are accepted.
  std::vector<Angle> angles;
  auto angle = [&](Cursor& cc) {
    auto a = detail::read_angle(cc, true);
    if (a) angles.push_back(*a);
    return a.has_value();
  };
  bool ok = false;
  switch (fn.kind) {
    case TransformKind::Matrix: ok = read_args(c, 6, 6, number, &count); break;
    case TransformKind::Matrix3d: ok = read_args(c, 16, 16, number, &count); break;
    case TransformKind::Translate: ok = read_args(c, 1, 2, lp, &count); break;
    case TransformKind::TranslateX:
    case TransformKind::TranslateY: ok = read_args(c, 1, 1, lp, &count); break;
    case TransformKind::TranslateZ: ok = read_args(c, 1, 1, length, &count); break;
    case TransformKind::Translate3d: {
      int n = 0;
      // The last argument takes no percentages while the first two do, so the single reader of
      // read_args does not fit. The chain stops at the first failure, and at_end() refuses a
      // fourth argument.
      ok = lp(c) && c.consume_comma() && lp(c) && c.consume_comma() && length(c) && c.at_end();
      (void)n;
      count = 3;
      break;
    }
    case TransformKind::Scale: ok = read_args(c, 1, 2, scale_number, &count); break;
    case TransformKind::ScaleX:
    case TransformKind::ScaleY:
    case TransformKind::ScaleZ: ok = read_args(c, 1, 1, scale_number, &count); break;
    case TransformKind::Scale3d: ok = read_args(c, 3, 3, scale_number, &count); break;
    case TransformKind::Rotate:
    case TransformKind::RotateX:
    case TransformKind::RotateY:
    case TransformKind::RotateZ: ok = read_args(c, 1, 1, angle, &count); break;
    case TransformKind::Rotate3d:
      // Three numbers followed by an angle need two different readers, hence the written-out
      // chain.
      ok = number(c) && c.consume_comma() && number(c) && c.consume_comma() && number(c) && c.consume_comma() &&
           angle(c) && c.at_end();
      count = 4;
      break;
    case TransformKind::Skew: ok = read_args(c, 1, 2, angle, &count); break;
    case TransformKind::SkewX:
    case TransformKind::SkewY: ok = read_args(c, 1, 1, angle, &count); break;
    case TransformKind::Perspective:
      if (c.consume_ident("none")) {
        fn.perspective_none = true;
        ok = c.at_end();
      } else {
        // Copies no_percent, so the distance refuses percentages as well as negative lengths.
        LengthOptions nonneg = no_percent;
        nonneg.negative = false;
        auto l = detail::read_lp(c, nonneg);
        if (l) fn.lengths.push_back(std::move(*l));
        ok = l && c.at_end();
      }
      break;
  }
  if (!ok) return std::nullopt;
  // Tells skew(10deg) from skew(10deg, 0deg), which could otherwise hold equal angles. For
  // translate and scale the vector sizes already carry this, but the flag still takes part in
  // operator==.
  fn.second_written = (fn.kind == TransformKind::Translate || fn.kind == TransformKind::Scale ||
                       fn.kind == TransformKind::Skew) && count == 2;
  if (!angles.empty()) fn.angle = angles[0];
  if (angles.size() > 1) fn.angle2 = angles[1];
  return fn;
}

// On failure out may already hold some of the parts, so the caller must discard it.
bool append_list(std::string& out, const std::vector<std::optional<std::string>>& parts) {
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!parts[i]) return false;
    if (i) out += ", ";
    out += *parts[i];
  }
  return true;
}

}  // namespace

// Compares exactly, without a tolerance: a term of 0.00001 outside the 2-D part makes the matrix
// three-dimensional, while -0 counts as zero. A NaN in a tested term gives false.
bool matrix3d_is_2d(const std::array<float, 16>& m) {
  return m[2] == 0.0f && m[3] == 0.0f && m[6] == 0.0f && m[7] == 0.0f && m[8] == 0.0f && m[9] == 0.0f &&
         m[11] == 0.0f && m[14] == 0.0f && m[10] == 1.0f && m[15] == 1.0f;
}

// Meaningful only when matrix3d_is_2d() holds, because the other ten terms are dropped unchecked.
// With columns of four, the translation sits at 12 and 13: an identity matrix with 10 and 20 there
// gives 1, 0, 0, 1, 10, 20.
std::array<float, 6> matrix3d_to_2d(const std::array<float, 16>& m) {
  return {m[0], m[1], m[4], m[5], m[12], m[13]};
}

// The none keyword must stand alone and yields an empty list, whereas empty input yields no value.
// Functions follow one another without commas; a comma is not a function, so read_function refuses
// it.
std::optional<TransformList> read_transform_list(ComponentSpan values) {
  Cursor c(values);
  if (c.consume_ident("none")) {
    if (!c.at_end()) return std::nullopt;
    return TransformList{};
  }
  TransformList out;
  while (!c.at_end()) {
    auto fn = read_function(*c.peek());
    if (!fn) return std::nullopt;
    out.push_back(std::move(*fn));
    c.next();
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::string> serialize_transform_list(const TransformList& list) {
  if (list.empty()) return std::string("none");
  std::string out;
  for (const TransformFunction& fn : list) {
    // Functions are separated by a space and their arguments by a comma, as in "translateX(10px)
    // scale(2)".
    if (!out.empty()) out += ' ';
    out += kNames[static_cast<int>(fn.kind)];
    out += '(';
    std::vector<std::optional<std::string>> parts;
    switch (fn.kind) {
      case TransformKind::Matrix:
      case TransformKind::Matrix3d:
      case TransformKind::Scale:
      case TransformKind::ScaleX:
      case TransformKind::ScaleY:
      case TransformKind::ScaleZ:
      case TransformKind::Scale3d:
        for (float n : fn.numbers) parts.push_back(serialize_number(n));
        break;
      case TransformKind::Translate:
      case TransformKind::TranslateX:
      case TransformKind::TranslateY:
      case TransformKind::TranslateZ:
      case TransformKind::Translate3d:
        for (const auto& l : fn.lengths) parts.push_back(serialize_length_percentage(l));
        break;
      case TransformKind::Rotate:
      case TransformKind::RotateX:
      case TransformKind::RotateY:
      case TransformKind::RotateZ:
      case TransformKind::SkewX:
      case TransformKind::SkewY:
        parts.push_back(serialize_angle_value(fn.angle));
        break;
      case TransformKind::Rotate3d:
        for (float n : fn.numbers) parts.push_back(serialize_number(n));
        parts.push_back(serialize_angle_value(fn.angle));
        break;
      case TransformKind::Skew:
        parts.push_back(serialize_angle_value(fn.angle));
        // The second angle appears only if it was written; angle2 alone cannot tell, since it has
        // a value either way.
        if (fn.second_written) parts.push_back(serialize_angle_value(fn.angle2));
        break;
      case TransformKind::Perspective:
        if (fn.perspective_none) parts.push_back(std::string("none"));
        else if (!fn.lengths.empty()) parts.push_back(serialize_length_percentage(fn.lengths[0]));
        else return std::nullopt;
        break;
    }
    if (!append_list(out, parts)) return std::nullopt;
    out += ')';
  }
  return out;
}

std::optional<TranslateValue> read_translate(ComponentSpan values) {
  Cursor c(values);
  TranslateValue v;
  // Set before reading, so that omitted components are 0px and also hold that value in the none
  // state.
  v.y = v.z = LengthPercentage::dimension(0.0f, LengthUnit::Px);
  if (c.consume_ident("none")) {
    v.none = true;
    if (!c.at_end()) return std::nullopt;
    return v;
  }
  auto x = detail::read_lp(c);
  if (!x) return std::nullopt;
  v.x = std::move(*x);
  // z is tried only after y was read. In "10px 20px 5%" the percentage is refused for z, stays
  // unread, and the at_end() test below rejects the value.
  if (auto y = detail::read_lp(c)) {
    v.y = std::move(*y);
    v.count = 2;
    LengthOptions no_percent;
    no_percent.percentages = false;
    if (auto z = detail::read_lp(c, no_percent)) {
      v.z = std::move(*z);
      v.count = 3;
    }
  }
  if (!c.at_end()) return std::nullopt;
  return v;
}

std::optional<RotateValue> read_rotate(ComponentSpan values) {
  Cursor c(values);
  RotateValue v;
  if (c.consume_ident("none")) {
    v.none = true;
    if (!c.at_end()) return std::nullopt;
    return v;
  }
  bool have_angle = false;
  // Two rounds at most, one for the angle and one for the axis, in either order: "x 45deg" and
  // "45deg x" give the same value. The angle is offered the input first, so the vector form relies
  // on read_angle refusing a bare number, such as the first 0 of "0 1 0 45deg".
  for (int k = 0; k < 2 && !c.at_end(); ++k) {
    if (!have_angle) {
      if (auto a = detail::read_angle(c, false)) {
        v.angle = *a;
        have_angle = true;
        continue;
      }
    }
    // An axis was already read in the first round, so "x y" fails here.
    if (v.axis_form != RotateValue::AxisForm::None) return std::nullopt;
    if (auto w = c.peek_ident_lower(); w && (*w == "x" || *w == "y" || *w == "z")) {
      c.next();
      v.x = *w == "x" ? 1.0f : 0.0f;
      v.y = *w == "y" ? 1.0f : 0.0f;
      v.z = *w == "z" ? 1.0f : 0.0f;
      v.axis_form = *w == "x" ? RotateValue::AxisForm::X : *w == "y" ? RotateValue::AxisForm::Y : RotateValue::AxisForm::Z;
      continue;
    }
    // Each number is read only if the one before it was, so d is set only when all three are
    // present.
    auto a = detail::read_number(c);
    auto b = a ? detail::read_number(c) : std::nullopt;
    auto d = b ? detail::read_number(c) : std::nullopt;
    if (!d) return std::nullopt;
    v.x = *a;
    v.y = *b;
    v.z = *d;
    v.axis_form = RotateValue::AxisForm::Vector;
  }
  // The angle is required, but the axis is not; without one the struct keeps its default 0 0 1.
  if (!have_angle || !c.at_end()) return std::nullopt;
  return v;
}

std::optional<ScaleValue> read_scale(ComponentSpan values) {
  Cursor c(values);
  ScaleValue v;
  if (c.consume_ident("none")) {
    v.none = true;
    if (!c.at_end()) return std::nullopt;
    return v;
  }
  std::vector<float> n;
  // Stops after three numbers, so a fourth is left over and fails the at_end() test.
  while (!c.at_end() && n.size() < 3) {
    auto f = read_scale_number(c);
    if (!f) return std::nullopt;
    n.push_back(*f);
  }
  if (n.empty() || !c.at_end()) return std::nullopt;
  v.count = static_cast<int>(n.size());
  v.x = n[0];
  // An omitted y repeats x, but an omitted z is 1: "2" becomes 2, 2, 1 with count 1, and "2 3"
  // becomes 2, 3, 1 with count 2.
  v.y = n.size() > 1 ? n[1] : n[0];
  v.z = n.size() > 2 ? n[2] : 1.0f;
  return v;
}

std::optional<std::string> serialize_translate(const TranslateValue& v) {
  if (v.none) return std::string("none");
  std::vector<std::optional<std::string>> parts{serialize_length_percentage(v.x)};
  // Follows count rather than the values, so "10px 0px" keeps its second length and "10px" does
  // not gain one.
  if (v.count >= 2) parts.push_back(serialize_length_percentage(v.y));
  if (v.count >= 3) parts.push_back(serialize_length_percentage(v.z));
  std::string out;
  for (const auto& p : parts) {
    if (!p) return std::nullopt;
    out += (out.empty() ? "" : " ") + *p;
  }
  return out;
}

// The axis goes before the angle whatever the input order was, so "45deg x" comes out as "x
// 45deg". A vector is written as numbers even when it equals a keyword axis, because the form is
// taken from axis_form.
std::optional<std::string> serialize_rotate(const RotateValue& v) {
  if (v.none) return std::string("none");
  auto a = serialize_angle_value(v.angle);
  if (!a) return std::nullopt;
  switch (v.axis_form) {
    case RotateValue::AxisForm::None: return a;
    case RotateValue::AxisForm::X: return "x " + *a;
    case RotateValue::AxisForm::Y: return "y " + *a;
    case RotateValue::AxisForm::Z: return "z " + *a;
    case RotateValue::AxisForm::Vector: {
      auto x = serialize_number(v.x), y = serialize_number(v.y), z = serialize_number(v.z);
      if (!x || !y || !z) return std::nullopt;
      return *x + " " + *y + " " + *z + " " + *a;
    }
  }
  return std::nullopt;
}

std::optional<std::string> serialize_scale(const ScaleValue& v) {
  if (v.none) return std::string("none");
  std::vector<std::optional<std::string>> parts{serialize_number(v.x)};
  if (v.count >= 2) parts.push_back(serialize_number(v.y));
  if (v.count >= 3) parts.push_back(serialize_number(v.z));
  std::string out;
  for (const auto& p : parts) {
    if (!p) return std::nullopt;
    out += (out.empty() ? "" : " ") + *p;
  }
  return out;
}

}  // namespace qv::css::values
