/*
 * Reads filter lists and the texts of related compositing properties, such as will-change, mask,
 * blend mode and opacity. parse_filter_list splits a lower-cased value into functions, finds each
 * by its prefix and lets apply_function fold it into one PaintFilterSpec, where functions of one
 * kind combine in a single field, apart from drop shadows, which form a list. The first unreadable
 * function refuses the whole value. The apply functions write the record and its revert flag only
 * after a full parse, while the remaining readers return a value and touch no record.
 */
#include "style/values/filter.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "style/values/color.h"
#include "style/values/length.h"
#include "style/values/transform.h"
#include "style/values/value_text.h"

namespace qv::style {

namespace {

// A calc() percentage no larger than this counts as zero in filter_length_to_pt.
constexpr float kCalcZero = 1e-6f;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// A filter amount: a finite number, or a finite percentage divided by 100.
std::optional<float> filter_number(std::string_view arg) {
  std::string_view t = trim_value(arg);
  if (!t.empty() && t.back() == '%') {
    // 150% gives 1.5; blanks before the percent sign are allowed.
    const auto n = parse_finite_decimal(trim_value(t.substr(0, t.size() - 1)));
    if (!n) return std::nullopt;
    const float v = *n / 100.0f;
    return std::isfinite(v) ? std::optional<float>(v) : std::nullopt;
  }
  return parse_finite_decimal(t);
}

// The amount of a function, with its default for an empty argument.
std::optional<float> amount_or(std::string_view arg, float fallback) {
  if (trim_value(arg).empty()) return fallback;
  return filter_number(arg);
}

enum class FilterFunction { Saturate, Grayscale, Brightness, Contrast, Sepia, Invert, Opacity, HueRotate, Blur, DropShadow };

// The bracket in the name keeps a prefix test from matching a longer word: blurry( does not start
// with blur(.
struct FunctionName {
  std::string_view name;  // with its "("
  FilterFunction function;
};

constexpr FunctionName kFunctions[] = {
    {"saturate(", FilterFunction::Saturate},     {"grayscale(", FilterFunction::Grayscale},
    {"brightness(", FilterFunction::Brightness}, {"contrast(", FilterFunction::Contrast},
    {"sepia(", FilterFunction::Sepia},           {"invert(", FilterFunction::Invert},
    {"opacity(", FilterFunction::Opacity},       {"hue-rotate(", FilterFunction::HueRotate},
    {"blur(", FilterFunction::Blur},             {"drop-shadow(", FilterFunction::DropShadow},
};

// Folds one function into the filter; false makes the whole value unreadable.
bool apply_function(PaintFilterSpec& filter, FilterFunction f, const std::string& arg, Pt font_size,
                    Pt root_font_size) {
  // These three take an angle, a length or a shadow; the other functions go on to the shared
  // amount reading further down.
  switch (f) {
    case FilterFunction::HueRotate: {
      float radians = 0.0f;
      if (!trim_value(arg).empty()) {
        const auto a = parse_angle(arg);
        if (!a) return false;
        radians = *a;
      }
      // Angles add up, so two rotations by 90 degrees count as one of 180; an overflow to infinity
      // refuses the value.
      filter.hue_rotate += radians;
      return std::isfinite(filter.hue_rotate);
    }
    case FilterFunction::Blur: {
      Length l = Length::zero();
      if (!trim_value(arg).empty()) {
        l = parse_length(arg);
        if (!l.is_set()) return false;
      }
      const auto radius = filter_length_to_pt(l, font_size, root_font_size);
      // A negative radius, or a length that has no point value, refuses the whole filter.
      if (!radius || radius->raw() < 0) return false;
      // Radii of several blur() functions are summed: 2pt and 3pt give 5pt.
      filter.blur_radius = filter.blur_radius.add(*radius);
      return true;
    }
    case FilterFunction::DropShadow: {
      auto shadow = parse_drop_shadow(arg, font_size, root_font_size);
      if (!shadow) return false;
      filter.drop_shadows.push_back(*shadow);
      return true;
    }
    default:
      break;
  }
  // An empty argument stands for 1, so grayscale() removes the saturation completely.
  const auto x = amount_or(arg, 1.0f);
  if (!x) return false;
  switch (f) {
    // Negative amounts count as 0 instead of refusing the value.
    case FilterFunction::Saturate: filter.saturate *= std::max(*x, 0.0f); break;
    // Grayscale has no field of its own and scales saturation by the rest: grayscale(25%)
    // multiplies it by 0.75.
    case FilterFunction::Grayscale: filter.saturate *= std::max(1.0f - clamp01(*x), 0.0f); break;
    case FilterFunction::Brightness: filter.brightness *= std::max(*x, 0.0f); break;
    case FilterFunction::Contrast: filter.contrast *= std::max(*x, 0.0f); break;
    // The untouched shares are multiplied: a field at 0.5 and another sepia(50%) give 1 - 0.5 *
    // 0.5 = 0.75, so repeats approach 1 but do not pass it.
    case FilterFunction::Sepia: filter.sepia = 1.0f - (1.0f - clamp01(*x)) * (1.0f - filter.sepia); break;
    case FilterFunction::Invert: filter.invert = 1.0f - (1.0f - clamp01(*x)) * (1.0f - filter.invert); break;
    case FilterFunction::Opacity: filter.opacity *= clamp01(*x); break;
    default: break;
  }
  // Products of large factors can overflow.
  return std::isfinite(filter.saturate) && std::isfinite(filter.brightness) && std::isfinite(filter.contrast);
}

std::string normalized(std::string_view text) { return ascii_lowercase(trim_value(text)); }

void apply_filter_slot(DeclaredStyle& d, std::string_view text, util::HeapOptional<PaintFilterSpec>& field,
                       DeclaredStyle::OptText& kept, std::size_t flag) {
  // No font size is passed to this function, so em and rem count as 12 points: blur(2em) is stored
  // as 24 points. The text is kept as well, in the author's letter case.
  const Pt twelve = Pt::from_milli(12000);
  auto filter = parse_filter_list(text, twelve, twelve);
  if (!filter) return;
  field = std::move(*filter);
  kept = std::string(trim_value(text));
  d.revert_flags[flag] = 0;
}

// The items of a comma list, trimmed (parentheses do not protect commas);
// none when an item is empty.
std::optional<std::vector<std::string_view>> plain_comma_items(std::string_view text) {
  std::vector<std::string_view> items;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view item =
        trim_value(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    // A leading, doubled or trailing comma yields an empty item and refuses the list.
    if (item.empty()) return std::nullopt;
    items.push_back(item);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return items;
}

}  // namespace

std::optional<PaintFilterSpec> parse_filter_list(std::string_view text, Pt font_size, Pt root_font_size) {
  const std::string lowered = normalized(text);
  if (lowered.empty()) return std::nullopt;
  PaintFilterSpec filter;
  // none is accepted only as the whole value and gives the default filter; in a list it matches no
  // function and is refused.
  if (lowered == "none") return filter;
  for (const std::string& raw_piece : split_top_level_whitespace(lowered)) {
    const std::string_view piece = trim_value(raw_piece);
    if (piece.empty()) continue;
    const FunctionName* found = nullptr;
    for (const FunctionName& f : kFunctions) {
      if (piece.starts_with(f.name)) {
        found = &f;
        break;
      }
    }
    if (!found) return std::nullopt;
    const auto arg = find_function_args(piece, found->name);
    if (!arg) return std::nullopt;
    if (!apply_function(filter, found->function, *arg, font_size, root_font_size)) return std::nullopt;
  }
  return filter;
}

std::optional<Pt> filter_length_to_pt(const Length& length, Pt font_size, Pt root_font_size) {
  switch (length.kind) {
    case Length::Kind::Pt: return length.mix.pt;
    case Length::Kind::Em: return font_size.mul_f32(length.mix.em);
    case Length::Kind::Rem: return root_font_size.mul_f32(length.mix.rem);
    case Length::Kind::Calc:
      // A percentage has nothing to refer to here, so it is refused. The negated test refuses a
      // NaN as well.
      if (!(std::fabs(length.mix.percent) <= kCalcZero)) return std::nullopt;
      return Length::resolve_calc(length.mix, Pt(), font_size, root_font_size);
    default: return std::nullopt;
  }
}

std::optional<FilterDropShadowSpec> parse_drop_shadow(std::string_view text, Pt font_size, Pt root_font_size) {
  std::vector<Length> lengths;
  std::optional<Rgba> color;
  bool current = false;
  // Lengths and the colour may come in any order; the lengths are told apart by position as x, y
  // and blur. A token is tried as a length before it is tried as a colour.
  for (const std::string& raw_token : split_top_level_whitespace(text)) {
    const std::string_view token = trim_value(raw_token);
    if (token.empty()) continue;
    if (ascii_equals_ignoring_case(token, "inset")) return std::nullopt;
    if (const Length l = parse_length(token); l.is_set()) {
      lengths.push_back(l);
      continue;
    }
    const bool is_current = ascii_equals_ignoring_case(token, "currentcolor");
    // Reached by a token that is neither a length nor inset, so red currentcolor is refused just
    // as red blue is.
    if (color || current) return std::nullopt;  // a second colour
    if (is_current) {
      current = true;
      continue;
    }
    color = parse_color(token);
    if (!color) return std::nullopt;
  }
  // Two offsets are required and a blur is optional; a fourth length, the spread of box-shadow, is
  // refused.
  if (lengths.size() < 2 || lengths.size() > 3) return std::nullopt;
  FilterDropShadowSpec out;
  const auto x = filter_length_to_pt(lengths[0], font_size, root_font_size);
  const auto y = filter_length_to_pt(lengths[1], font_size, root_font_size);
  if (!x || !y) return std::nullopt;
  out.offset_x = *x;
  out.offset_y = *y;
  if (lengths.size() == 3) {
    const auto blur = filter_length_to_pt(lengths[2], font_size, root_font_size);
    // Offsets may be negative, a blur may not.
    if (!blur || blur->raw() < 0) return std::nullopt;
    out.blur_radius = *blur;
  }
  if (color) {
    out.color = Color{color->r, color->g, color->b};
    out.opacity = std::isfinite(color->a) ? clamp01(color->a) : 1.0f;
    out.color_is_current_color = false;
  } else {
    // A missing colour and currentcolor both end here. The flag carries the meaning; the black
    // beside it is not a colour the text asked for.
    out.color = Color{0.0f, 0.0f, 0.0f};
    out.opacity = 1.0f;
    out.color_is_current_color = true;
  }
  return out;
}

bool filter_value_supported(std::string_view text) {
  // The list reader does not know revert-layer, so it is admitted separately.
  if (ascii_equals_ignoring_case(trim_value(text), "revert-layer")) return true;
  const Pt twelve = Pt::from_milli(12000);
  return parse_filter_list(text, twelve, twelve).has_value();
}

void apply_filter_text(DeclaredStyle& d, std::string_view text) {
  apply_filter_slot(d, text, d.paint_filter, d.paint_filter_raw, revert_flag::kFilter);
}

void apply_backdrop_filter_text(DeclaredStyle& d, std::string_view text) {
  apply_filter_slot(d, text, d.backdrop_filter, d.backdrop_filter_raw, revert_flag::kBackdropFilter);
}

void apply_will_change_text(DeclaredStyle& d, std::string_view text) {
  const std::string t = normalized(text);
  if (t.empty() || t.find("var(") != std::string::npos) return;
  if (t == "auto") {
    d.will_change_backdrop_root = 0;
    d.revert_flags[revert_flag::kWillChange] = 0;
    return;
  }
  const auto items = plain_comma_items(t);
  if (!items) return;
  static constexpr std::string_view kRoots[] = {"mask",     "filter",      "opacity",        "clip-path",
                                                "mask-image", "mask-border", "mix-blend-mode", "backdrop-filter"};
  bool root = false;
  // Names outside the table are accepted and leave the result at 0: top, filter gives 1, top alone
  // gives 0.
  for (std::string_view item : *items) {
    root = root || std::find(std::begin(kRoots), std::end(kRoots), item) != std::end(kRoots);
  }
  d.will_change_backdrop_root = root ? 1 : 0;
  d.revert_flags[revert_flag::kWillChange] = 0;
}

void apply_mask_text(DeclaredStyle& d, std::string_view text) {
  const std::string t = normalized(text);
  if (t.empty() || t.find("var(") != std::string::npos) return;
  if (t == "none" || t == "auto" || t == "unset" || t == "revert" || t == "initial") {
    d.mask_backdrop_root = 0;
    d.revert_flags[revert_flag::kMask] = 0;
    return;
  }
  const auto items = plain_comma_items(t);
  if (!items) return;
  bool image = false;
  for (std::string_view item : *items) {
    // Commas inside a function split it too, but linear-gradient(red, blue) yields two pieces that
    // are both not none, so the result is still 1. none, none repeat gives 0.
    image = image || !(item == "none" || item.starts_with("none "));
  }
  d.mask_backdrop_root = image ? 1 : 0;
  d.revert_flags[revert_flag::kMask] = 0;
}

std::uint8_t parse_blend_mode(std::string_view text) {
  static constexpr std::string_view kModes[] = {
      "normal",     "multiply",   "screen",     "overlay",    "darken",    "lighten",
      "color-dodge", "color-burn", "hard-light", "soft-light", "difference", "exclusion",
      "hue",        "saturation", "color",      "luminosity", "plus-lighter", "plus-darker"};
  // The position in the table is the returned code, screen giving 2, so the order must not change;
  // the assertion keeps the not-set code right behind the last mode.
  static_assert(std::size(kModes) == kBlendModeNotSet);
  const std::string t = normalized(text);
  for (std::size_t i = 0; i < std::size(kModes); ++i) {
    if (kModes[i] == t) return static_cast<std::uint8_t>(i);
  }
  return kBlendModeNotSet;
}

IsolationValue parse_isolation(std::string_view text) {
  const std::string t = normalized(text);
  if (t == "auto") return IsolationValue::Auto;
  if (t == "isolate") return IsolationValue::Isolate;
  if (t == "inherit") return IsolationValue::Inherit;
  if (t == "initial" || t == "unset" || t == "revert" || t == "revert-layer") return IsolationValue::Initial;
  return IsolationValue::NotSet;
}

OpacityValue classify_opacity_value(std::string_view text) {
  const std::string t = normalized(text);
  // For the two keyword kinds the kind decides and the 1.0 only fills the number field; a text
  // that parse_alpha refuses gives the default value.
  if (t == "inherit") return OpacityValue{OpacityValue::Kind::Inherit, 1.0f};
  if (t == "initial" || t == "unset" || t == "revert" || t == "revert-layer") {
    return OpacityValue{OpacityValue::Kind::Initial, 1.0f};
  }
  const auto a = parse_alpha(t);
  // The alpha reader takes finite numbers only; the test keeps a NaN out of
  // the graphics state should that ever change.
  if (!a || !std::isfinite(*a)) return OpacityValue{};
  return OpacityValue{OpacityValue::Kind::Number, *a};
}

}  // namespace qv::style
