#include "style/values/gradient.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "canvas/gradient.h"
#include "style/values/color.h"
#include "style/values/length.h"
#include "style/values/value_text.h"

namespace qv::style {

namespace {

// Single-precision epsilon: a plain number this close to zero is zero.
constexpr float kZero = 1.1920929e-7f;

float clamp01(float v) {
  if (!(v > 0.0f)) return 0.0f;
  return v > 1.0f ? 1.0f : v;
}

enum class GradientKind { Linear, Radial, Conic };

struct Header {
  float angle = 180.0f;  // linear angle, or conic start angle
  GradientPoint center;
};

using StopReader = std::function<std::optional<GradientStopSpec>(std::string_view)>;

std::optional<Header> read_header(GradientKind kind, std::string_view piece) {
  switch (kind) {
    case GradientKind::Linear:
      if (auto a = parse_linear_direction(piece)) return Header{*a, {}};
      return std::nullopt;
    case GradientKind::Radial:
      if (auto c = parse_radial_header(piece)) return Header{0.0f, *c};
      return std::nullopt;
    case GradientKind::Conic:
      if (auto h = parse_conic_header(piece)) return Header{h->start_angle_deg, h->center};
      return std::nullopt;
  }
  return std::nullopt;
}

std::string_view function_name(GradientKind kind) {
  switch (kind) {
    case GradientKind::Linear: return "linear-gradient(";
    case GradientKind::Radial: return "radial-gradient(";
    case GradientKind::Conic: return "conic-gradient(";
  }
  return {};
}

// Whether the function is the repeating form (vendor prefixes aside).
bool is_repeating(std::string_view text, GradientKind kind) {
  if (kind == GradientKind::Conic) return false;
  const std::string lowered = ascii_lowercase(trim_value(text));
  const std::string name = "repeating-" + std::string(function_name(kind));
  const std::size_t at = lowered.find(name);
  return at != std::string::npos && at == lowered.find(std::string(function_name(kind))) - 10;
}

// The frame shared by the three gradients and both readings. `abandon`:
// an unreadable stop gives no paint instead of being skipped.
std::optional<BackgroundPaint> read_gradient(GradientKind kind, std::string_view text, const StopReader& read_stop,
                                             bool abandon) {
  const auto args = find_function_args(trim_value(text), function_name(kind));
  if (!args) return std::nullopt;
  const std::vector<std::string> pieces = split_top_level_commas(*args);
  if (pieces.size() < 2) return std::nullopt;
  Header header;
  if (kind != GradientKind::Linear) header.angle = 0.0f;
  std::size_t first_stop = 0;
  if (auto h = read_header(kind, pieces[0])) {
    header = *h;
    first_stop = 1;
  }
  std::vector<GradientStopSpec> specs;
  for (std::size_t i = first_stop; i < pieces.size(); ++i) {
    auto spec = read_stop(pieces[i]);
    if (spec) {
      // A second position is a second stop of the same colour.
      const bool twice = spec->second_position || spec->second_length;
      GradientStopSpec second{spec->color, spec->second_position, spec->second_length, {}, {}};
      spec->second_position.reset();
      spec->second_length.reset();
      specs.push_back(*spec);
      if (twice) specs.push_back(second);
    } else if (abandon) {
      return std::nullopt;
    }
  }
  std::vector<ShadingStop> stops = parse_gradient_stops(specs);
  if (stops.size() < 2) return std::nullopt;
  // Lengths are resolved against the gradient line when painted.
  std::vector<canvas::background::StopPosition> positions;
  if (std::any_of(specs.begin(), specs.end(), [](const GradientStopSpec& g) { return g.length.has_value(); })) {
    using Kind = canvas::background::StopPosition::Kind;
    for (const GradientStopSpec& g : specs) {
      if (g.length) positions.push_back({Kind::Length, *g.length});
      else if (g.position) positions.push_back({Kind::Fraction, *g.position});
      else positions.push_back({});
    }
  }
  const bool repeating = is_repeating(text, kind);
  switch (kind) {
    case GradientKind::Linear:
      return BackgroundPaint(
          canvas::background::LinearGradient{header.angle, std::move(stops), repeating, std::move(positions)});
    case GradientKind::Radial:
      return BackgroundPaint(canvas::background::RadialGradient{header.center.x, header.center.y, std::move(stops),
                                                                repeating, std::move(positions)});
    case GradientKind::Conic:
      return BackgroundPaint(
          canvas::background::ConicGradient{header.angle, header.center.x, header.center.y, std::move(stops)});
  }
  return std::nullopt;
}

// The colour text and the position text of a stop, cut at the first space
// (U+0020 only) outside parentheses.
std::pair<std::string_view, std::string_view> cut_stop(std::string_view t) {
  int depth = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth > 0) --depth;
    } else if (c == ' ' && depth == 0) {
      return {t.substr(0, i), t.substr(i + 1)};
    }
  }
  return {t, {}};
}

std::optional<std::string> first_word(std::string_view text) {
  const std::vector<std::string> words = split_top_level_whitespace(text);
  for (const std::string& w : words) {
    if (!trim_value(w).empty()) return std::string(trim_value(w));
  }
  return std::nullopt;
}

// A word ending in "%": every trailing "%" removed, the rest a finite
// number, divided by 100. None for any other word.
std::optional<float> percent_word(std::string_view word) {
  if (word.empty() || word.back() != '%') return std::nullopt;
  while (!word.empty() && word.back() == '%') word.remove_suffix(1);
  const auto n = parse_finite_decimal(trim_value(word));
  if (!n) return std::nullopt;
  return *n / 100.0f;
}

bool at_part(std::string_view lowered) { return lowered.starts_with("at ") || lowered.find(" at ") != std::string_view::npos; }

// The text after the "at" of a header (after the first " at ", or the
// leading "at "), trimmed.
std::string_view after_at(std::string_view lowered) {
  if (lowered.starts_with("at ")) return trim_value(lowered.substr(3));
  const std::size_t at = lowered.find(" at ");
  return trim_value(lowered.substr(at + 4));
}

// The colour of a style-aware stop with its alpha; none when it does not
// resolve.
std::optional<Color> resolved_stop_color(const ComputedStyle& style, const VarLookup& vars, std::string_view text) {
  Rgba c;
  if (ascii_equals_ignoring_case(text, "currentcolor")) {
    c = Rgba{style.color.r, style.color.g, style.color.b, style.color.a};
  } else if (auto v = vars.resolve_var_color(style, text, 0)) {
    c = *v;
  } else if (auto p = parse_color(text)) {
    c = *p;
  } else {
    return std::nullopt;
  }
  return Color{clamp01(c.r), clamp01(c.g), clamp01(c.b), clamp01(c.a)};
}

// A style-aware position from resolve_var_length: percentages and
// percentage-only calc(); none (no position) for other lengths; NotSet
// tells the caller to try a plain number.
enum class LengthPosition { Found, FoundLength, NoPosition, NotALength };
LengthPosition resolved_length_position(const ComputedStyle& style, const VarLookup& vars, std::string_view word,
                                        float& out) {
  const Length l = vars.resolve_var_length(style, word);
  if (!l.is_set()) return LengthPosition::NotALength;
  float fraction = 0.0f;
  if (l.kind == Length::Kind::Pt) {
    out = l.mix.pt.to_f32();
    return std::isfinite(out) ? LengthPosition::FoundLength : LengthPosition::NoPosition;
  }
  if (l.kind == Length::Kind::Percent) {
    fraction = l.mix.percent;
  } else if (l.kind == Length::Kind::Calc && l.mix.pt.raw() == 0 && std::fabs(l.mix.em) <= kZero &&
             std::fabs(l.mix.rem) <= kZero) {
    fraction = l.mix.percent;
  } else {
    return LengthPosition::NoPosition;
  }
  if (!std::isfinite(fraction)) return LengthPosition::NoPosition;
  out = fraction;
  return LengthPosition::Found;
}

// A percentage (a fraction, before 0 or past 1 as written) or an absolute
// length (points) of a stop position; anything else leaves both unset.
void read_plain_position(std::string_view word, std::optional<float>& fraction, std::optional<float>& length) {
  if (word.empty()) return;
  if (word.back() == '%') {
    if (const auto pc = percent_word(word)) fraction = *pc;
    return;
  }
  const Length l = parse_length(word);
  if (l.kind == Length::Kind::Pt && std::isfinite(l.mix.pt.to_f32())) length = l.mix.pt.to_f32();
}

// A plain stop colour, its alpha kept (painted, not dropped).
Color stop_color(const Rgba& c) { return Color{c.r, c.g, c.b, clamp01(c.a)}; }

std::optional<float> number_in_unit_range(std::optional<float> n) {
  if (n && std::isfinite(*n) && *n >= 0.0f && *n <= 1.0f) return *n;
  return std::nullopt;
}

}  // namespace

std::optional<BackgroundPaint> parse_linear_gradient(std::string_view text) {
  return read_gradient(GradientKind::Linear, text, parse_gradient_stop, false);
}

std::optional<BackgroundPaint> parse_radial_gradient(std::string_view text) {
  return read_gradient(GradientKind::Radial, text, parse_gradient_stop, false);
}

std::optional<BackgroundPaint> parse_conic_gradient(std::string_view text) {
  return read_gradient(GradientKind::Conic, text, parse_conic_gradient_stop, false);
}

std::optional<BackgroundPaint> parse_linear_gradient_with_vars(const ComputedStyle& style, const VarLookup& vars,
                                                               std::string_view text) {
  return read_gradient(
      GradientKind::Linear, text, [&](std::string_view s) { return parse_gradient_stop_with_vars(style, vars, s); },
      true);
}

std::optional<BackgroundPaint> parse_radial_gradient_with_vars(const ComputedStyle& style, const VarLookup& vars,
                                                               std::string_view text) {
  return read_gradient(
      GradientKind::Radial, text, [&](std::string_view s) { return parse_gradient_stop_with_vars(style, vars, s); },
      true);
}

std::optional<BackgroundPaint> parse_conic_gradient_with_vars(const ComputedStyle& style, const VarLookup& vars,
                                                              std::string_view text) {
  return read_gradient(
      GradientKind::Conic, text,
      [&](std::string_view s) { return parse_conic_gradient_stop_with_vars(style, vars, s); }, true);
}

std::optional<float> parse_linear_direction(std::string_view text) {
  const std::string t = ascii_lowercase(trim_value(text));
  if (t.size() < 3) return std::nullopt;
  const std::string_view v = t;
  if (v.ends_with("deg")) return parse_finite_decimal(trim_value(v.substr(0, v.size() - 3)));
  if (!v.starts_with("to ")) return std::nullopt;
  int x = 0;
  int y = 0;
  for (const std::string& word : collect_trimmed_strings(v.substr(3))) {
    if (word == "left") --x;
    else if (word == "right") ++x;
    else if (word == "top") --y;
    else if (word == "bottom") ++y;
  }
  if (x == 0 && y == 0) return std::nullopt;
  if (x == 0) return y == -1 ? 0.0f : 180.0f;
  if (y < -1 || y > 1) return 180.0f;
  if (x == 1) return y == -1 ? 45.0f : (y == 0 ? 90.0f : 135.0f);
  if (x == -1) return y == -1 ? 315.0f : (y == 0 ? 270.0f : 225.0f);
  return 180.0f;
}

std::optional<GradientPoint> parse_gradient_position(std::string_view text) {
  const std::vector<std::string> words = split_top_level_whitespace(text);
  if (words.empty()) return std::nullopt;
  GradientPoint p;
  std::vector<float> numbers;
  for (std::size_t i = 0; i < words.size() && i < 2; ++i) {
    const std::string w = ascii_lowercase(trim_value(words[i]));
    if (w == "left") {
      p.x = 0.0f;
    } else if (w == "right") {
      p.x = 1.0f;
    } else if (w == "top") {
      p.y = 0.0f;
    } else if (w == "bottom") {
      p.y = 1.0f;
    } else if (w == "center") {
    } else if (auto pc = percent_word(w)) {
      numbers.push_back(*pc);
    } else if (auto n = parse_finite_decimal(w); n && std::fabs(*n) <= kZero) {
      numbers.push_back(0.0f);
    } else {
      return std::nullopt;
    }
  }
  if (!numbers.empty()) p.x = numbers[0];
  if (numbers.size() > 1) p.y = numbers[1];
  p.x = clamp01(p.x);
  p.y = clamp01(p.y);
  return p;
}

std::optional<GradientPoint> parse_radial_header(std::string_view text) {
  const std::string_view t = trim_value(text);
  if (t.empty()) return std::nullopt;
  const std::string lowered = ascii_lowercase(t);
  const std::string_view l = lowered;
  const bool has_at = at_part(l);
  const bool shaped = l.starts_with("circle") || l.starts_with("ellipse") ||
                      l.find("closest-side") != std::string_view::npos ||
                      l.find("closest-corner") != std::string_view::npos ||
                      l.find("farthest-side") != std::string_view::npos;
  if (has_at) return parse_gradient_position(after_at(l));
  if (auto p = parse_gradient_position(l)) return p;
  if (shaped || l.find("farthest-corner") != std::string_view::npos) return GradientPoint{};
  return std::nullopt;
}

std::optional<ConicHeader> parse_conic_header(std::string_view text) {
  const std::string lowered = ascii_lowercase(trim_value(text));
  const std::string_view l = lowered;
  const std::size_t from = l.find("from ");
  const bool has_at = at_part(l);
  if (from == std::string_view::npos && !has_at) return std::nullopt;
  ConicHeader h;
  if (from != std::string_view::npos) {
    const auto word = first_word(l.substr(from + 5));
    if (!word) return std::nullopt;
    const auto angle = parse_gradient_angle(*word);
    if (!angle) return std::nullopt;
    h.start_angle_deg = *angle;
  }
  if (has_at) {
    const auto c = parse_gradient_position(after_at(l));
    if (!c) return std::nullopt;
    h.center = *c;
  }
  return h;
}

std::optional<GradientStopSpec> parse_gradient_stop(std::string_view text) {
  const std::string_view t = trim_value(text);
  if (t.empty()) return std::nullopt;
  const auto [color_text, position_text] = cut_stop(t);
  const auto color = parse_color(color_text);
  if (!color) return std::nullopt;
  GradientStopSpec spec{stop_color(*color), std::nullopt};
  const std::vector<std::string> words = split_top_level_whitespace(position_text);
  for (std::size_t i = 0; i < words.size() && i < 2; ++i) {
    std::optional<float>& fraction = i == 0 ? spec.position : spec.second_position;
    std::optional<float>& length = i == 0 ? spec.length : spec.second_length;
    read_plain_position(trim_value(words[i]), fraction, length);
  }
  return spec;
}

std::optional<GradientStopSpec> parse_conic_gradient_stop(std::string_view text) {
  const std::string_view t = trim_value(text);
  if (t.empty()) return std::nullopt;
  const auto [color_text, position_text] = cut_stop(t);
  const auto color = parse_color(color_text);
  if (!color) return std::nullopt;
  GradientStopSpec spec{stop_color(*color), std::nullopt};
  if (const auto word = first_word(position_text)) spec.position = parse_conic_stop_position(*word);
  return spec;
}

std::optional<float> parse_conic_stop_position(std::string_view text) {
  const std::string_view t = trim_value(text);
  if (!t.empty() && t.back() == '%') {
    if (const auto pc = percent_word(t)) return clamp01(*pc);
    return std::nullopt;
  }
  if (const auto a = parse_gradient_angle(t)) {
    float f = std::fmod(*a / 360.0f, 1.0f);
    if (f < 0.0f) f += 1.0f;
    if (*a > 0.0f && f == 0.0f) f = 1.0f;
    return f;
  }
  return number_in_unit_range(parse_finite_decimal(t));
}

std::optional<GradientStopSpec> parse_gradient_stop_with_vars(const ComputedStyle& style, const VarLookup& vars,
                                                              std::string_view text) {
  const std::string_view t = trim_value(text);
  if (t.empty()) return std::nullopt;
  const auto [color_text, position_text] = cut_stop(t);
  const auto color = resolved_stop_color(style, vars, color_text);
  if (!color) return std::nullopt;
  GradientStopSpec spec{*color, std::nullopt};
  const auto word = first_word(position_text);
  if (!word) return spec;
  if (!word->empty() && word->back() == '%') {
    if (const auto pc = percent_word(*word)) spec.position = *pc;
    return spec;
  }
  float fraction = 0.0f;
  switch (resolved_length_position(style, vars, *word, fraction)) {
    case LengthPosition::Found: spec.position = fraction; return spec;
    case LengthPosition::FoundLength: spec.length = fraction; return spec;
    case LengthPosition::NoPosition: return spec;
    case LengthPosition::NotALength: break;
  }
  const auto n = vars.expand_var_references(style, *word, 0);
  if (!n) return std::nullopt;
  spec.position = number_in_unit_range(n);
  return spec;
}

std::optional<GradientStopSpec> parse_conic_gradient_stop_with_vars(const ComputedStyle& style,
                                                                    const VarLookup& vars, std::string_view text) {
  const std::string_view t = trim_value(text);
  if (t.empty()) return std::nullopt;
  const auto [color_text, position_text] = cut_stop(t);
  const auto color = resolved_stop_color(style, vars, color_text);
  if (!color) return std::nullopt;
  GradientStopSpec spec{*color, std::nullopt};
  const auto word = first_word(position_text);
  if (!word) return spec;
  if (const auto p = parse_conic_stop_position(*word)) {
    spec.position = p;
    return spec;
  }
  float fraction = 0.0f;
  if (resolved_length_position(style, vars, *word, fraction) == LengthPosition::Found) {
    spec.position = clamp01(fraction);
    return spec;
  }
  spec.position = number_in_unit_range(vars.expand_var_references(style, *word, 0));
  return spec;
}

std::vector<ShadingStop> parse_gradient_stops(std::span<const GradientStopSpec> specs) {
  if (specs.size() < 2) return {};
  std::vector<std::optional<float>> positions(specs.size());
  for (std::size_t i = 0; i < specs.size(); ++i) positions[i] = specs[i].position;
  const std::vector<float> offsets = canvas::resolve_stop_offsets(positions);
  return collect_gradient_stop_offsets(specs, offsets);
}

std::vector<ShadingStop> collect_gradient_stop_offsets(std::span<const GradientStopSpec> specs,
                                                       std::span<const float> offsets) {
  std::vector<ShadingStop> out;
  const std::size_t n = std::min(specs.size(), offsets.size());
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(ShadingStop{offsets[i], specs[i].color});
  return out;
}

}  // namespace qv::style
