// Typed appliers of the transform properties and the text properties.
//
// A transform function converts directly when it is two-dimensional and its
// numbers are finite; otherwise the whole value takes the text route through
// the transform readers, which accept or refuse it as a whole. The text
// properties either map their keyword directly or hand their serialised
// value to the text writers that also serve unparsed declarations.

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "css/values/color.h"
#include "css/values/transform.h"
#include "style/declare/detail/appliers.h"
#include "style/declare/detail/typed.h"
#include "style/values/color.h"
#include "style/values/length.h"
#include "style/values/shadow.h"
#include "style/values/spacing.h"
#include "style/values/text_decoration.h"
#include "style/values/text_keywords.h"
#include "style/values/transform.h"
#include "style/values/value_text.h"

namespace qv::style::declare_detail {

namespace {

namespace cv = css::values;
using cv::PropertyId;
using cv::PropertyValue;

// Converts parsed transform and text values into DeclaredStyle fields, entered through the table
// that register_text_appliers fills. Transforms become two-dimensional steps with angles in
// radians. Each of the four transform properties has a list field and a pending text, and
// store_list and apply_list_text see to it that one replaces the other. Text properties look up
// their keyword in a small table or hand the serialised value to a reader or writer. Conversions
// report refusal by an empty or unset result, which the appliers test before they touch the
// record, and many stores clear the raw text or revert flag beside the field.
constexpr std::size_t slot(PropertyId id) { return static_cast<std::size_t>(id); }

// |x| below this counts as zero for 3-D axes and depths.
constexpr float kAxisEpsilon = 1.1920929e-7f;
// pi / 180 as the nearest float.
constexpr float kRadiansPerDegree = 0.017453292f;

// An angle in radians; none when the product is not finite.
std::optional<float> radians(const cv::Angle& a) {
  // Each unit is brought to degrees and then multiplied by pi / 180: 200grad gives 180 degrees and
  // so about 3.14159. A huge finite angle can still overflow in the product, 1e38turn for example,
  // which is why the result is tested and not the input.
  float r = a.value;
  switch (a.unit) {
    case css::AngleUnit::Deg: r = a.value * kRadiansPerDegree; break;
    case css::AngleUnit::Grad: r = a.value * 180.0f / 200.0f * kRadiansPerDegree; break;
    case css::AngleUnit::Turn: r = a.value * 360.0f * kRadiansPerDegree; break;
    case css::AngleUnit::Rad: break;
  }
  if (!std::isfinite(r)) return std::nullopt;
  return r;
}

// A CSS-pixel matrix translation in points (non-finite: 0 pt).
Pt px_to_pt(float px) {
  // A CSS pixel is 1/96 inch and a point 1/72 inch, hence the factor 0.75: 16 px become 12 pt.
  const float p = px * 0.75f;
  return std::isfinite(p) ? Pt::from_f32(p) : Pt();
}

bool all_finite(const std::vector<float>& v) {
  // An empty vector passes, so callers that index into the numbers check the size as well.
  for (const float x : v) {
    if (!std::isfinite(x)) return false;
  }
  return true;
}

// A length that is zero whatever its unit (translate3d and translate depths).
bool is_zero_length(const cv::LengthPercentage& lp) {
  if (lp.is_zero_dimension()) return true;
  // Catches lengths that turn out as zero points only after conversion. One that stays a
  // percentage, an em or a calc form does not count as zero by this test.
  const Length l = length_from_css(lp);
  return l.kind == Length::Kind::Pt && l.mix.pt == Pt();
}

std::optional<Transform> translate_step(const cv::LengthPercentage& x, const cv::LengthPercentage* y) {
  // A null y means the function was written with one length, and the vertical shift is then zero.
  // If either length fails to convert, the whole step is refused rather than half applied.
  const Length lx = length_from_css(x);
  const Length ly = y ? length_from_css(*y) : Length::zero();
  if (!lx.is_set() || !ly.is_set()) return std::nullopt;
  return Transform{Transform::Translate{lx, ly}};
}

std::optional<Transform> scale_step(float sx, float sy) {
  if (!std::isfinite(sx) || !std::isfinite(sy)) return std::nullopt;
  return Transform{Transform::Scale{sx, sy}};
}

std::optional<Transform> matrix_step(float a, float b, float c, float d, float e, float f) {
  // All six numbers are tested before conversion, because px_to_pt would quietly turn a non-finite
  // translation into 0 pt.
  for (const float x : {a, b, c, d, e, f}) {
    if (!std::isfinite(x)) return std::nullopt;
  }
  // a to d are plain factors and stay as they are; e and f are pixel distances and become points,
  // so matrix(1, 0, 0, 1, 4, 8) moves by 3 pt and 6 pt.
  return Transform{Transform::Matrix{a, b, c, d, px_to_pt(e), px_to_pt(f)}};
}

// The rotation of an axis-angle pair when the axis is the z axis (either
// sign); none for any other axis.
std::optional<Transform> z_rotation(float x, float y, float z, const cv::Angle& angle) {
  // Written as a negated whole so that a NaN in any component, which makes its comparison false,
  // ends in refusal. An axis of 0, 0, 0 is refused too, as it has no direction.
  if (!(std::fabs(x) <= kAxisEpsilon && std::fabs(y) <= kAxisEpsilon && std::fabs(z) > kAxisEpsilon)) {
    return std::nullopt;
  }
  const auto r = radians(angle);
  if (!r) return std::nullopt;
  // Turning about the negative z axis is the opposite turn about the positive one: 0, 0, -1 with
  // 90deg gives about -1.5708. Only the sign of z matters, not its length.
  return Transform{Transform::Rotate{std::signbit(z) ? -*r : *r}};
}

// One typed transform function as a 2-D step; none when it is refused.
std::optional<Transform> transform_step(const cv::TransformFunction& fn) {
  using K = cv::TransformKind;
  // The parser's vectors are indexed below, so each case checks the size it needs first. A refusal
  // here does not yet drop the declaration: apply_transform then tries the text route.
  const auto& n = fn.numbers;
  const auto& l = fn.lengths;
  switch (fn.kind) {
    case K::Translate:
      if (l.empty()) return std::nullopt;
      return translate_step(l[0], l.size() > 1 ? &l[1] : nullptr);
    case K::TranslateX:
      if (l.empty()) return std::nullopt;
      return translate_step(l[0], nullptr);
    case K::TranslateY: {
      if (l.empty()) return std::nullopt;
      // Not sent through translate_step, whose optional length is y: here it is x that is missing
      // and has to be zero.
      const Length ly = length_from_css(l[0]);
      if (!ly.is_set()) return std::nullopt;
      return Transform{Transform::Translate{Length::zero(), ly}};
    }
    case K::Translate3d:
      // A flat step cannot hold a depth, so the third length must be zero; the other two then work
      // as in translate.
      if (l.size() < 3 || !is_zero_length(l[2])) return std::nullopt;
      return translate_step(l[0], &l[1]);
    case K::Scale:
      if (n.empty()) return std::nullopt;
      // A single number scales both axes: scale(2) is the same as scale(2, 2).
      return scale_step(n[0], n.size() > 1 ? n[1] : n[0]);
    case K::ScaleX:
      if (n.empty()) return std::nullopt;
      return scale_step(n[0], 1.0f);
    case K::ScaleY:
      if (n.empty()) return std::nullopt;
      return scale_step(1.0f, n[0]);
    case K::Scale3d:
      // The depth factor must be 1 within kAxisEpsilon, since a flat step has nowhere to keep
      // another one.
      if (n.size() < 3 || !std::isfinite(n[2]) || !(std::fabs(n[2] - 1.0f) <= kAxisEpsilon)) return std::nullopt;
      return scale_step(n[0], n[1]);
    case K::Rotate:
    case K::RotateZ: {
      const auto r = radians(fn.angle);
      if (!r) return std::nullopt;
      return Transform{Transform::Rotate{*r}};
    }
    case K::Rotate3d:
      // z_rotation compares the axis but does not test it for infinity, so the numbers are checked
      // here.
      if (n.size() < 3 || !all_finite(n)) return std::nullopt;
      return z_rotation(n[0], n[1], n[2], fn.angle);
    case K::Skew: {
      const auto ax = radians(fn.angle);
      const auto ay = radians(fn.angle2);
      if (!ax || !ay) return std::nullopt;
      return Transform{Transform::Skew{*ax, *ay}};
    }
    case K::SkewX: {
      const auto a = radians(fn.angle);
      if (!a) return std::nullopt;
      return Transform{Transform::Skew{*a, 0.0f}};
    }
    case K::SkewY: {
      const auto a = radians(fn.angle);
      if (!a) return std::nullopt;
      return Transform{Transform::Skew{0.0f, *a}};
    }
    case K::Matrix:
      if (n.size() != 6) return std::nullopt;
      return matrix_step(n[0], n[1], n[2], n[3], n[4], n[5]);
    case K::Matrix3d: {
      // All 16 entries are checked before the matrix is reduced, so a non-finite entry in a
      // position the 2-D form drops still refuses the function.
      if (n.size() != 16 || !all_finite(n)) return std::nullopt;
      // The matrix helpers take a fixed array while the function holds a vector; the size test
      // above makes the copy stay in bounds.
      std::array<float, 16> m{};
      for (std::size_t i = 0; i < 16; ++i) m[i] = n[i];
      if (!cv::matrix3d_is_2d(m)) return std::nullopt;
      const auto t = cv::matrix3d_to_2d(m);
      return matrix_step(t[0], t[1], t[2], t[3], t[4], t[5]);
    }
    case K::TranslateZ:
    case K::ScaleZ:
    case K::RotateX:
    case K::RotateY:
    case K::Perspective:
      // These kinds are refused whatever their argument, so even translateZ(0) sends the whole
      // list to the text route.
      return std::nullopt;
  }
  return std::nullopt;
}

// One of the four transform list fields with its pending text. A list and
// a pending text never stand together: the later declaration decides.
struct ListSlot {
  // Pointers to members rather than to fields, so the four slots can be constants and be applied
  // to any record.
  TransformListValue DeclaredStyle::*list;
  DeclaredStyle::OptText DeclaredStyle::*raw;
};

constexpr ListSlot kTransformSlot{&DeclaredStyle::transform_list, &DeclaredStyle::transform_raw};
constexpr ListSlot kTranslateSlot{&DeclaredStyle::translate, &DeclaredStyle::translate_raw};
constexpr ListSlot kRotateSlot{&DeclaredStyle::rotate, &DeclaredStyle::rotate_raw};
constexpr ListSlot kScaleSlot{&DeclaredStyle::scale, &DeclaredStyle::scale_raw};

void store_list(DeclaredStyle& d, const ListSlot& s, TransformList steps) {
  // An empty list is still a set value and stands for none. It differs from a default
  // TransformListValue, which apply_list_text uses to unset the field.
  d.*s.list = TransformListValue::list(std::move(steps));
  (d.*s.raw).reset();
}

using ListParser = std::optional<TransformList> (*)(std::string_view);

// The text route: the serialised value read by the property's own reader.
// A refused text holding var() is kept as the pending text (letter case
// kept); anything else leaves the record as it was.
void apply_list_text(const PropertyValue& value, DeclaredStyle& d, const ListSlot& s, ListParser parse) {
  const auto text = cv::serialize_value(value);
  if (!text) return;
  // The reader gets lower-case text, while the original is kept for the pending case below,
  // because custom property names in var() are case-sensitive.
  const std::string lowered = ascii_lowercase(*text);
  if (auto steps = parse(lowered)) {
    store_list(d, s, std::move(*steps));
    return;
  }
  if (lowered.find("var(") != std::string::npos) {
    // The list is unset before the text is kept, so that an earlier transform cannot stand beside
    // the newer pending one.
    d.*s.list = TransformListValue{};
    d.*s.raw = std::string(trim_value(*text));
  }
}

void apply_transform(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto* list = std::get_if<cv::TransformList>(&value);
  if (!list) return;
  TransformList steps;
  steps.reserve(list->size());
  for (const cv::TransformFunction& fn : *list) {
    auto step = transform_step(fn);
    // One refused function gives up all steps gathered so far: for translateX(10px) translateZ(0)
    // the first converts, the second does not, and the full text of both goes to the reader. The
    // record has not been touched yet at this point.
    if (!step) return apply_list_text(value, d, kTransformSlot, parse_transform_list);
    steps.push_back(std::move(*step));
  }
  store_list(d, kTransformSlot, std::move(steps));
}

void apply_translate(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto* v = std::get_if<cv::TranslateValue>(&value);
  if (!v) return;
  // none is a value of its own: it stores an empty list and so overrides an earlier translate.
  if (v->none) return store_list(d, kTranslateSlot, {});
  // The depth is tested first because translate_step sees only x and y. A non-zero depth, or a
  // length that does not convert, falls through to the text route.
  if (is_zero_length(v->z)) {
    if (auto step = translate_step(v->x, &v->y)) return store_list(d, kTranslateSlot, {std::move(*step)});
  }
  apply_list_text(value, d, kTranslateSlot, parse_translate);
}

void apply_rotate(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto* v = std::get_if<cv::RotateValue>(&value);
  if (!v) return;
  // none rotates by nothing: the empty list, as the text reader gives it.
  if (v->none) return store_list(d, kRotateSlot, {});
  // An axis other than z, or an angle that is not finite, gives no step and leaves the decision to
  // the text reader.
  if (auto step = z_rotation(v->x, v->y, v->z, v->angle)) return store_list(d, kRotateSlot, {std::move(*step)});
  apply_list_text(value, d, kRotateSlot, parse_rotate);
}

void apply_scale(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto* v = std::get_if<cv::ScaleValue>(&value);
  if (!v) return;
  if (v->none) return store_list(d, kScaleSlot, {});
  // The same depth rule as for scale3d: z must be 1 within kAxisEpsilon, so scale 2 3 1 is stored
  // as the flat step 2, 3.
  if (std::isfinite(v->z) && std::fabs(v->z - 1.0f) <= kAxisEpsilon) {
    if (auto step = scale_step(v->x, v->y)) return store_list(d, kScaleSlot, {std::move(*step)});
  }
  apply_list_text(value, d, kScaleSlot, parse_scale);
}

// 100% minus an offset from the end edge.
Length from_end(const Length& offset) {
  // Percentages are fractions here, so 1.0 is the full size: right 25% becomes 0.75.
  const LengthMix& m = offset.mix;
  switch (offset.kind) {
    case Length::Kind::Percent: return Length::percent(1.0f - m.percent);
    case Length::Kind::Pt:
      // A zero offset needs no calc form, so right 0 gives the same plain percentage as right
      // alone.
      if (m.pt == Pt()) return Length::percent(1.0f);
      // The mix holds points, percent, em and rem in that order: right 10pt becomes 100% minus 10
      // pt. The em and rem cases below negate their own part in the same way.
      return Length::calc(LengthMix{Pt().sub(m.pt), 1.0f, 0.0f, 0.0f});
    case Length::Kind::Em: return Length::calc(LengthMix{Pt(), 1.0f, -m.em, 0.0f});
    case Length::Kind::Rem: return Length::calc(LengthMix{Pt(), 1.0f, 0.0f, -m.rem});
    case Length::Kind::Calc: return Length::calc(LengthMix{Pt().sub(m.pt), 1.0f - m.percent, -m.em, -m.rem});
    case Length::Kind::NotSet: return offset;
    default: return Length::percent(1.0f);
  }
}

Length origin_component(const cv::PositionComponent& c) {
  using Edge = cv::PositionComponent::Edge;
  // Without an edge keyword the offset is the position itself. If it is missing as well, the
  // component is not set and apply_transform_origin refuses the value.
  if (!c.keyword) return c.offset ? length_from_css(*c.offset) : Length::not_set();
  if (c.edge == Edge::Center) return Length::percent(0.5f);
  // A bare edge keyword stands for 0% or 100%; center was dealt with above and takes no offset.
  if (!c.offset) return Length::percent(c.edge == Edge::Start ? 0.0f : 1.0f);
  const Length offset = length_from_css(*c.offset);
  // An offset that did not convert passes through from_end still not set, so the refusal reaches
  // the caller for either edge.
  return c.edge == Edge::Start ? offset : from_end(offset);
}

void apply_transform_origin(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto* v = std::get_if<cv::TransformOrigin>(&value);
  if (!v) return;
  const Length x = origin_component(v->x);
  const Length y = origin_component(v->y);
  // Both components must convert, so a new x is not paired with an old y.
  if (!x.is_set() || !y.is_set()) return;
  d.transform_origin = TransformOriginValue{TransformOriginValue::State::Value, x, y};
}

// --- Keyword properties ---------------------------------------------------

template <class E>
struct KeywordRow {
  std::string_view name;
  E value;
};

template <class E, std::size_t N>
std::optional<E> lookup(const KeywordRow<E> (&rows)[N], std::string_view name) {
  // The comparison is exact, so names must come in the same lower case as the rows. A linear
  // search does for tables of at most eight rows.
  for (const auto& r : rows) {
    if (r.name == name) return r.value;
  }
  return std::nullopt;
}

template <class Field, class E>
void store_keyword(DeclaredStyle& d, Field DeclaredStyle::*field, std::size_t flag, E value) {
  // The field and its revert flag change together: a flag left set would still mark a property
  // that now has a value of its own.
  d.*field = Field::of(value);
  d.revert_flags[flag] = 0;
}

constexpr KeywordRow<WordBreak> kWordBreak[] = {
    {"normal", WordBreak::Normal},
    {"keep-all", WordBreak::KeepAll},
    {"break-all", WordBreak::BreakAll},
    {"break-word", WordBreak::BreakWord},
};
// Uses the WordBreak enum because overflow-wrap and word-wrap write the same field as word-break.
// break-word is therefore one code, whichever property it came from.
constexpr KeywordRow<WordBreak> kOverflowWrap[] = {
    {"normal", WordBreak::Normal},
    {"anywhere", WordBreak::Anywhere},
    {"break-word", WordBreak::BreakWord},
};
constexpr KeywordRow<LineBreak> kLineBreak[] = {
    {"auto", LineBreak::Auto},     {"loose", LineBreak::Loose},       {"normal", LineBreak::Normal},
    {"strict", LineBreak::Strict}, {"anywhere", LineBreak::Anywhere},
};
constexpr KeywordRow<Hyphens> kHyphens[] = {
    {"none", Hyphens::None},
    {"manual", Hyphens::Manual},
    {"auto", Hyphens::Auto},
};
// match-parent has no code and is stored as start, here and in the table for the last line.
constexpr KeywordRow<TextAlign> kTextAlign[] = {
    {"start", TextAlign::Start},   {"end", TextAlign::End},         {"left", TextAlign::Left},
    {"right", TextAlign::Right},   {"center", TextAlign::Center},   {"justify", TextAlign::Justify},
    {"match-parent", TextAlign::Start}, {"justify-all", TextAlign::JustifyAll},
};
constexpr KeywordRow<TextAlignLast> kTextAlignLast[] = {
    {"auto", TextAlignLast::Auto},     {"start", TextAlignLast::Start},   {"end", TextAlignLast::End},
    {"left", TextAlignLast::Left},     {"right", TextAlignLast::Right},   {"center", TextAlignLast::Center},
    {"justify", TextAlignLast::Justify}, {"match-parent", TextAlignLast::Start},
};
constexpr KeywordRow<TextJustify> kTextJustify[] = {
    {"auto", TextJustify::Auto},
    {"none", TextJustify::None},
    {"inter-word", TextJustify::InterWord},
    {"inter-character", TextJustify::InterCharacter},
};
constexpr KeywordRow<Direction> kDirection[] = {
    {"ltr", Direction::Ltr},
    {"rtl", Direction::Rtl},
};

void apply_word_break(PropertyId id, const PropertyValue& value, DeclaredStyle& d) {
  const std::string* k = keyword_of(value);
  if (!k) return;
  // The id picks the table, so anywhere is accepted for overflow-wrap and keep-all only for
  // word-break. Both results land in word_break, where the later declaration replaces the earlier
  // one whichever property it came from.
  const auto v = id == PropertyId::WordBreak ? lookup(kWordBreak, *k) : lookup(kOverflowWrap, *k);
  if (v) store_keyword(d, &DeclaredStyle::word_break, revert_flag::kWordBreak, *v);
}

void apply_line_break(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const std::string* k = keyword_of(value);
  if (!k) return;
  // The lookup only accepts or refuses the keyword; the store goes through set_line_break instead
  // of store_keyword. Hyphens and text-justify work the same way with their own setters.
  if (const auto v = lookup(kLineBreak, *k)) set_line_break(d, *v);
}

void apply_hyphens(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const std::string* k = keyword_of(value);
  if (!k) return;
  if (const auto v = lookup(kHyphens, *k)) set_hyphens(d, *v);
}

void apply_text_align(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const std::string* k = keyword_of(value);
  if (!k) return;
  if (const auto v = lookup(kTextAlign, *k)) store_keyword(d, &DeclaredStyle::text_align, revert_flag::kTextAlign, *v);
}

void apply_text_align_last(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const std::string* k = keyword_of(value);
  if (!k) return;
  if (const auto v = lookup(kTextAlignLast, *k)) {
    store_keyword(d, &DeclaredStyle::text_align_last, revert_flag::kTextAlignLast, *v);
  }
}

void apply_text_justify(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const std::string* k = keyword_of(value);
  if (!k) return;
  if (const auto v = lookup(kTextJustify, *k)) set_text_justify(d, *v);
}

void apply_direction(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const std::string* k = keyword_of(value);
  if (!k) return;
  if (const auto v = lookup(kDirection, *k)) store_keyword(d, &DeclaredStyle::direction, revert_flag::kDirection, *v);
}

// --- Through text ----------------------------------------------------------

void apply_text_transform(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  static constexpr KeywordRow<TextTransform> kRows[] = {
      {"none", TextTransform::None},
      {"uppercase", TextTransform::Uppercase},
      {"lowercase", TextTransform::Lowercase},
      {"capitalize", TextTransform::Capitalize},
  };
  const auto text = cv::serialize_value(value);
  if (!text) return;
  // The whole text must equal one row, so a combination such as uppercase full-width finds no
  // match and leaves the record unchanged.
  if (const auto v = lookup(kRows, ascii_lowercase(*text))) {
    store_keyword(d, &DeclaredStyle::text_transform, revert_flag::kTextTransform, *v);
  }
}

void apply_white_space(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  if (const auto text = cv::serialize_value(value)) apply_white_space_text(d, *text);
}

void apply_tab_size(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto text = cv::serialize_value(value);
  if (!text) return;
  const TabSize v = parse_tab_size(*text);
  // A text that the reader cannot use must not erase an earlier tab size or its revert flag.
  if (!v.is_set()) return;
  d.tab_size = v;
  d.revert_flags[revert_flag::kTabSize] = 0;
}

void apply_spacing(PropertyId id, const PropertyValue& value, DeclaredStyle& d) {
  const auto text = cv::serialize_value(value);
  if (!text) return;
  const Length v = parse_spacing(*text);
  if (!v.is_set()) return;
  // The same reader serves both spacings and the id only chooses the target. Length, raw form and
  // flag must belong to one property, so a change to one branch usually belongs in the other too.
  if (id == PropertyId::WordSpacing) {
    d.word_spacing = v;
    d.word_spacing_raw.reset();
    d.revert_flags[revert_flag::kWordSpacing] = 0;
  } else {
    d.letter_spacing = v;
    d.letter_spacing_raw.reset();
    d.revert_flags[revert_flag::kLetterSpacing] = 0;
  }
}

void apply_text_indent(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto* v = std::get_if<cv::TextIndent>(&value);
  if (!v) return;
  const Length l = length_from_css(v->length);
  if (!l.is_set()) return;
  d.text_indent = l;
  d.text_indent_raw.reset();
  // Both marks are written each time, so a plain text-indent: 2em after one with hanging and
  // each-line switches the two off again.
  d.text_indent_hanging = v->hanging ? 1 : 0;
  d.text_indent_each_line = v->each_line ? 1 : 0;
  d.revert_flags[revert_flag::kTextIndent] = 0;
}

void apply_text_decoration_line(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto* v = std::get_if<cv::TextDecorationLine>(&value);
  if (!v) return;
  // The three lines are stored as one value, not merged with the old one: overline after underline
  // leaves just the overline.
  d.text_decoration = TextDecorationLine::lines(v->underline, v->overline, v->line_through);
  d.revert_flags[revert_flag::kTextDecorationLine] = 0;
}

void apply_text_decoration_style(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  if (const auto text = cv::serialize_value(value)) apply_text_decoration_style_text(d, *text);
}

void apply_text_decoration_thickness(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  if (const auto text = cv::serialize_value(value)) apply_text_decoration_thickness_text(d, *text);
}

void apply_text_shadow(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  if (const auto text = cv::serialize_value(value)) apply_text_shadow_text(d, *text);
}

void apply_text_decoration_color(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto* c = std::get_if<cv::CssColor>(&value);
  if (!c) return;
  if (const auto text = cv::serialize_value(value)) {
    // The text writer has the first say and reports whether it took the colour. Only if it did
    // not, or if there was no text, is the typed colour converted directly.
    if (apply_text_decoration_color_text(d, *text)) return;
  }
  const StyleColor sc = color_from_css(*c);
  // A colour that converts to nothing is dropped here and this step does not touch the earlier
  // decoration colour.
  if (sc.is_set()) set_text_decoration_color(d, sc);
}

void apply_text_decoration(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  if (const auto text = cv::serialize_value(value)) apply_text_decoration_text(d, *text);
}

}  // namespace

void register_text_appliers(ApplierTable& table) {
  // The id is the index, so the table needs a slot for each property named here. An entry replaces
  // whatever the slot held before.
  table[slot(PropertyId::Transform)] = apply_transform;
  table[slot(PropertyId::TransformOrigin)] = apply_transform_origin;
  table[slot(PropertyId::Translate)] = apply_translate;
  table[slot(PropertyId::Rotate)] = apply_rotate;
  table[slot(PropertyId::Scale)] = apply_scale;
  table[slot(PropertyId::TextTransform)] = apply_text_transform;
  table[slot(PropertyId::WhiteSpace)] = apply_white_space;
  table[slot(PropertyId::TabSize)] = apply_tab_size;
  table[slot(PropertyId::WordBreak)] = apply_word_break;
  table[slot(PropertyId::LineBreak)] = apply_line_break;
  table[slot(PropertyId::Hyphens)] = apply_hyphens;
  // These two share the applier of word-break, which tells them apart from it by the id alone.
  table[slot(PropertyId::OverflowWrap)] = apply_word_break;
  table[slot(PropertyId::WordWrap)] = apply_word_break;
  table[slot(PropertyId::TextAlign)] = apply_text_align;
  table[slot(PropertyId::TextAlignLast)] = apply_text_align_last;
  table[slot(PropertyId::TextJustify)] = apply_text_justify;
  table[slot(PropertyId::WordSpacing)] = apply_spacing;
  table[slot(PropertyId::LetterSpacing)] = apply_spacing;
  table[slot(PropertyId::TextIndent)] = apply_text_indent;
  table[slot(PropertyId::TextDecorationLine)] = apply_text_decoration_line;
  table[slot(PropertyId::TextDecorationStyle)] = apply_text_decoration_style;
  table[slot(PropertyId::TextDecorationColor)] = apply_text_decoration_color;
  table[slot(PropertyId::TextDecorationThickness)] = apply_text_decoration_thickness;
  table[slot(PropertyId::TextDecoration)] = apply_text_decoration;
  table[slot(PropertyId::TextShadow)] = apply_text_shadow;
  table[slot(PropertyId::Direction)] = apply_direction;
}

}  // namespace qv::style::declare_detail
