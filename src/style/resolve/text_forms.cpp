/*
 * Builds the texts from the bottom up: append_number formats one float, append_length_css puts
 * units and calc forms around it, and the writers for quads, positions, transforms and shadows are
 * assembled from these. The append functions add to the end of the caller's string and leave what
 * it already holds alone, so a larger text is composed by calling them in print order. Their fmt
 * counterparts run them on an empty string and return it. Colours take two routes, bytes for the
 * hex form and clamped decimal numbers for the rgba form.
 */
#include "style/resolve/text_forms.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <variant>

namespace qv::style {

namespace {

// The float nearest to 0.000001: the "differs from neutral" threshold of the
// filter amounts.
constexpr float kFilterEpsilon = 0.000001f;
// 180 divided by pi at float precision; the hue rotation is held in radians but printed in
// degrees.
constexpr float kRadiansToDegrees = 57.29578f;

// An amount within the threshold on either side of neutral is left out of the filter text. Against
// 1, 1.0000005 is dropped, while 1.0001 is kept although three digits print it as 1.000.
bool differs_from(float amount, float neutral) {
  // A NaN fails the comparison and so counts as neutral.
  return std::fabs(amount - neutral) > kFilterEpsilon;
}

float clamp_unit(float c) {
  // A NaN passes through unchanged.
  if (c < 0.0f) return 0.0f;
  if (c > 1.0f) return 1.0f;
  return c;
}

std::uint8_t channel_byte(float c) {
  const float scaled = clamp_unit(c) * 255.0f;
  // NaN must be caught here: converting it to an integer is undefined, and both range tests below
  // are false for it.
  if (std::isnan(scaled)) return 0;
  // A channel of 0.5 gives 127.5, which rounds to 128 and prints as 80.
  const float r = std::round(scaled);
  if (r <= 0.0f) return 0;
  if (r >= 255.0f) return 255;
  return static_cast<std::uint8_t>(r);
}

// The unit may carry the punctuation that follows it, such as "pt + " or "rem)", so that the calc
// forms can be written as a chain of calls.
void append_unit(std::string& out, float value, std::string_view unit) {
  append_number(out, value, 3);
  out += unit;
}

}  // namespace

void append_number(std::string& out, float value, int digits) {
  // Tested before to_chars so that the spelling is fixed here; the sign of a NaN is dropped.
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0.0f ? "-inf" : "inf";
    return;
  }
  // The clamp bounds the text at 50 characters (sign, 39 digits, point, 9 digits), so to_chars
  // cannot run out of room and its error code needs no test.
  if (digits < 0) digits = 0;
  if (digits > 9) digits = 9;
  // The largest float has 39 integer digits; sign, point and 9 digits fit too.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, digits);
  out.append(buf, r.ptr);
}

std::string fmt_number(float value, int digits) {
  std::string out;
  append_number(out, value, digits);
  return out;
}

void append_points(std::string& out, Pt value) { append_number(out, value.to_f32(), 3); }

void append_hex_color(std::string& out, const Color& color) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '#';
  // Six digits hold no alpha: a translucent colour shows as over white.
  const Color shown = color.over_white();
  for (float c : {shown.r, shown.g, shown.b}) {
    const std::uint8_t b = channel_byte(c);
    // The high half of the byte comes first: 200 is 0xc8 and prints as c8.
    out += kHex[b >> 4];
    out += kHex[b & 0xf];
  }
}

std::string fmt_hex_color(const Color& color) {
  std::string out;
  append_hex_color(out, color);
  return out;
}

// Kinds with a single term print only that field of the mix. The plain calc form prints pt,
// percent, em and rem in this order even when they are zero.
void append_length_css(std::string& out, const Length& length) {
  const LengthMix& m = length.mix;
  switch (length.kind) {
    case Length::Kind::Auto:
      out += "auto";
      break;
    case Length::Kind::Pt:
      append_number(out, m.pt.to_f32(), 3);
      out += "pt";
      break;
    case Length::Kind::Percent:
      // Percentages are held as fractions: 0.5 prints as 50.000%.
      append_unit(out, m.percent * 100.0f, "%");
      break;
    case Length::Kind::Em:
      append_unit(out, m.em, "em");
      break;
    case Length::Kind::Rem:
      append_unit(out, m.rem, "rem");
      break;
    case Length::Kind::Calc:
      // A compared length uses two fields of the mix as point values: em is the lower bound of a
      // clamp or the second operand of min and max, and rem is the upper bound of a clamp. With em
      // 10, percent 0.5 and rem 300 a clamp reads "clamp(10.000pt, calc(0.000pt + 50.000%),
      // 300.000pt)". This case has to come before the plain calc form, which would label those
      // points em and rem.
      if (length.is_compared()) {
        // "min(calc(0.000pt + 100.000%), 300.000pt)"; a clamp's compared
        // value stands between its bounds.
        const bool clamp = length.combine == LengthCombine::Clamp;
        out += clamp ? "clamp(" : length.combine == LengthCombine::Min ? "min(" : "max(";
        if (clamp) append_unit(out, m.em, "pt, ");
        out += "calc(";
        append_unit(out, m.pt.to_f32(), "pt + ");
        append_unit(out, m.percent * 100.0f, "%), ");
        append_unit(out, clamp ? m.rem : m.em, "pt)");
        break;
      }
      // A negative part keeps its own sign after the "+": "+ -0.500em".
      out += "calc(";
      append_unit(out, m.pt.to_f32(), "pt + ");
      append_unit(out, m.percent * 100.0f, "% + ");
      append_unit(out, m.em, "em + ");
      // Without a unit term the rem part closes the bracket; with one, the entry taken from kUnits
      // does.
      if (!length.has_unit_term()) {
        append_unit(out, m.rem, "rem)");
        break;
      }
      append_unit(out, m.rem, "rem + ");
      {
        // Only a declared length shows one: a finished style has none.
        static constexpr const char* kUnits[] = {"", "ex)", "ch)", "vw)", "vh)", "vmin)", "vmax)"};
        // Page units hold a fraction of the page side, so 0.5 prints as 50.000vw; an ex or ch
        // factor is a plain multiple and prints unscaled.
        const bool page = length.unit != LengthUnitTerm::Ex && length.unit != LengthUnitTerm::Ch;
        // The enum value is the index, so kUnits must list its entries in the order of
        // LengthUnitTerm and grow with it.
        append_unit(out, page ? m.unit_factor * 100.0f : m.unit_factor,
                    kUnits[static_cast<std::size_t>(length.unit)]);
      }
      break;
    case Length::Kind::Inherit:
      out += "inherit";
      break;
    case Length::Kind::Initial:
      out += "initial";
      break;
    case Length::Kind::NotSet:
      break;
  }
}

std::string Length::fmt_css() const {
  std::string out;
  append_length_css(out, *this);
  return out;
}

void append_length_quad(std::string& out, const LengthQuad& quad) {
  for (std::size_t i = 0; i < quad.size(); ++i) {
    if (i != 0) out += ' ';
    append_length_css(out, quad[i]);
  }
}

std::string fmt_length_quad(const LengthQuad& quad) {
  std::string out;
  append_length_quad(out, quad);
  return out;
}

void append_length_quad_short(std::string& out, const LengthQuad& quad) {
  // The binding names the array order: top, right, bottom, left. The loop below prints a prefix of
  // it, so a shorter form can only drop trailing values.
  const auto& [top, right, bottom, left] = quad;
  std::size_t count = 4;
  // As in the CSS shorthand, a dropped left repeats right, a dropped bottom repeats top and a
  // dropped right repeats top. So 1 2 1 2 prints two texts, 1 2 3 2 prints three, and 1 1 1 2
  // needs all four because left differs from right.
  if (top == right && top == bottom && top == left) {
    count = 1;
  } else if (top == bottom && right == left) {
    count = 2;
  } else if (right == left) {
    count = 3;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) out += ' ';
    append_length_css(out, quad[i]);
  }
}

std::string fmt_length_quad_short(const LengthQuad& quad) {
  std::string out;
  append_length_quad_short(out, quad);
  return out;
}

void append_corner_radii(std::string& out, const CornerRadii& radii) {
  append_length_quad_short(out, radii.horizontal);
  // Equality is tested on the full quads and each is then shortened on its own: 1 1 1 1 against 1
  // 2 1 2 prints one text, the slash and two texts.
  if (!(radii.horizontal == radii.vertical)) {
    out += " / ";
    append_length_quad_short(out, radii.vertical);
  }
}

std::string fmt_corner_radii(const CornerRadii& radii) {
  std::string out;
  append_corner_radii(out, radii);
  return out;
}

// The keywords come from the caller, so one function serves both axes. An offset from the start
// needs no keyword, but one from the end must keep it, or it would read as measured from the
// start.
void append_position_component(std::string& out, const PositionComponent& component,
                               std::string_view start_keyword, std::string_view end_keyword) {
  // Only a point length of raw 0 counts as zero: 0% is printed as a length.
  const bool zero = component.offset.kind == Length::Kind::Pt && component.offset.mix.pt.raw() == 0;
  switch (component.anchor) {
    case PositionComponent::Anchor::Start:
      if (zero) {
        out += start_keyword;
      } else {
        append_length_css(out, component.offset);
      }
      return;
    case PositionComponent::Anchor::End:
      out += end_keyword;
      if (!zero) {
        out += ' ';
        append_length_css(out, component.offset);
      }
      return;
    // The offset of a centred component is not printed.
    case PositionComponent::Anchor::Center:
      break;
  }
  out += "center";
}

std::string fmt_position_component(const PositionComponent& component,
                                   std::string_view start_keyword, std::string_view end_keyword) {
  std::string out;
  append_position_component(out, component, start_keyword, end_keyword);
  return out;
}

// Each alternative of the variant picks its branch at compile time. The last branch takes whatever
// the tests above it did not name, so a new step type needs its own test ahead of it.
void append_transform(std::string& out, const Transform& step) {
  std::visit(
      [&out](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, Transform::Translate>) {
          out += "translate(";
          append_length_css(out, s.x);
          out += ", ";
          append_length_css(out, s.y);
          out += ')';
        } else if constexpr (std::is_same_v<S, Transform::Scale>) {
          out += "scale(";
          append_number(out, s.x, 6);
          out += ", ";
          append_number(out, s.y, 6);
          out += ')';
        } else if constexpr (std::is_same_v<S, Transform::Rotate>) {
          out += "rotate(";
          append_number(out, s.angle, 6);
          out += "rad)";
        } else if constexpr (std::is_same_v<S, Transform::Skew>) {
          out += "skew(";
          append_number(out, s.x, 6);
          out += "rad, ";
          append_number(out, s.y, 6);
          out += "rad)";
        } else {
          out += "matrix(";
          // These four are bare numbers with a separator after each, while the two offsets that
          // follow are points and carry their unit: "matrix(1.000000, 0.000000, 0.000000,
          // 1.000000, 10.000pt, 0.000pt)".
          for (float f : {s.a, s.b, s.c, s.d}) {
            append_number(out, f, 6);
            out += ", ";
          }
          append_points(out, s.e);
          out += "pt, ";
          append_points(out, s.f);
          out += "pt)";
        }
      },
      step.v);
}

std::string fmt_transform(const Transform& step) {
  std::string out;
  append_transform(out, step);
  return out;
}

std::vector<std::string> collect_transform_texts(std::span<const Transform> steps) {
  std::vector<std::string> texts;
  texts.reserve(steps.size());
  for (const Transform& step : steps) texts.push_back(fmt_transform(step));
  return texts;
}

void append_filter(std::string& out, const PaintFilterSpec& filter) {
  // Marks where this text begins. The buffer may already hold other text, which must neither cause
  // a leading space nor suppress "none".
  const std::size_t start = out.size();
  // Has to run before an item writes anything, since it decides on the space by whether the buffer
  // has grown past start.
  auto item = [&out, start]() {
    if (out.size() != start) out += ' ';
  };
  auto amount = [&](std::string_view name, float value) {
    item();
    out += name;
    out += '(';
    append_number(out, value, 3);
    out += ')';
  };
  // A radius of zero or less counts as no blur.
  if (filter.blur_radius.raw() > 0) {
    item();
    out += "blur(";
    append_points(out, filter.blur_radius);
    out += "pt)";
  }
  for (const FilterDropShadowSpec& s : filter.drop_shadows) {
    // The stored colour is printed even when it came from currentColor.
    item();
    out += "drop-shadow(";
    append_points(out, s.offset_x);
    out += "pt ";
    append_points(out, s.offset_y);
    out += "pt ";
    append_points(out, s.blur_radius);
    out += "pt rgba(";
    // A NaN channel prints as NaN here, unlike in the hex form, where it becomes 00.
    for (float c : {s.color.r, s.color.g, s.color.b}) {
      append_number(out, clamp_unit(c) * 255.0f, 0);
      out += ',';
    }
    append_number(out, clamp_unit(s.opacity), 3);
    out += "))";
  }
  if (differs_from(filter.brightness, 1.0f)) amount("brightness", filter.brightness);
  if (differs_from(filter.contrast, 1.0f)) amount("contrast", filter.contrast);
  if (differs_from(filter.invert, 0.0f)) amount("invert", filter.invert);
  if (differs_from(filter.sepia, 0.0f)) amount("sepia", filter.sepia);
  // The threshold applies to the angle in radians, before the conversion; 1.5707964 prints as
  // 90.000deg.
  if (differs_from(filter.hue_rotate, 0.0f)) {
    item();
    out += "hue-rotate(";
    append_number(out, filter.hue_rotate * kRadiansToDegrees, 3);
    out += "deg)";
  }
  if (differs_from(filter.opacity, 1.0f)) amount("opacity", filter.opacity);
  if (differs_from(filter.saturate, 1.0f)) amount("saturate", filter.saturate);
  if (out.size() == start) out += "none";
}

std::string fmt_filter(const PaintFilterSpec& filter) {
  std::string out;
  append_filter(out, filter);
  return out;
}

void append_text_shadow(std::string& out, const ShadowSpec& shadow) {
  append_length_css(out, shadow.offset_x);
  out += ' ';
  append_length_css(out, shadow.offset_y);
  out += ' ';
  append_length_css(out, shadow.blur_radius);
  out += ' ';
  // An alpha just below 1 counts as opaque: 0.9995 takes the hex form. NaN fails this test and is
  // printed in the rgba form.
  if (shadow.alpha >= 0.999f) {
    append_hex_color(out, shadow.color);
    return;
  }
  out += "rgba(";
  // The separator is a comma and a space, while the drop shadows of append_filter use a bare
  // comma, so the two loops are not interchangeable.
  for (float c : {shadow.color.r, shadow.color.g, shadow.color.b}) {
    append_number(out, clamp_unit(c) * 255.0f, 0);
    out += ", ";
  }
  append_number(out, clamp_unit(shadow.alpha), 3);
  out += ')';
}

// Earlier entries of the vector stay in place; each text is built in a fresh string and moved in.
void collect_text_shadow_texts(std::span<const ShadowSpec> shadows, std::vector<std::string>& out) {
  for (const ShadowSpec& shadow : shadows) {
    std::string text;
    append_text_shadow(text, shadow);
    out.push_back(std::move(text));
  }
}

}  // namespace qv::style
