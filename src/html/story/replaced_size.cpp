/*
 * Works out the box of an inline drawing in points from whichever sizes its markup and style give.
 * One entry point reads absolute width and height from a style attribute's text; the other takes
 * such lengths first, then attribute text, then computed lengths, and fills a side still missing
 * from the view box or the defaults. The parsing helpers return an empty optional for text they
 * can't use, and that lets the next source take over. Nothing is kept between calls.
 */
#include "html/story/replaced_size.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "css/parser.h"
#include "css/token.h"
#include "css/units.h"
#include "util/ascii.h"

namespace qv::html {

namespace {

using canvas::Pt;

// CSS fixes 96 px and 72 pt to the inch, so 72 / 96 = 0.75.
constexpr float kPxToPt = 0.75f;

// A whole text as a 32-bit float: optional sign, digits with an optional
// fraction and exponent, or inf, infinity and nan. Overflow gives an
// infinity, underflow zero.
std::optional<float> parse_f32(std::string_view text) {
  // The sign is taken off by hand because from_chars accepts no leading plus.
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A second sign must be refused here: from_chars would read the rest of "+-5" as -5.
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  // from_chars reads "nan(...)" as well; only the plain words count here.
  if (text.find('(') != std::string_view::npos) return std::nullopt;
  float value = 0.0f;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Text left over, as in "12em", refuses the whole. This can come before the error check because
  // from_chars also moves past a number that is out of range.
  if (end != text.data() + text.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    double wide = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), wide);
    value = std::fabs(wide) > 1.0 ? std::numeric_limits<float>::infinity() : 0.0f;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// CSS pixels per unit, for the absolute units.
std::optional<float> absolute_unit_px(css::LengthUnit unit) {
  // Units that need a font or viewport, such as em, give none, since neither is known here.
  switch (unit) {
    case css::LengthUnit::Px: return 1.0f;
    case css::LengthUnit::In: return 96.0f;
    case css::LengthUnit::Cm: return 37.795277f;
    case css::LengthUnit::Mm: return 3.7795277f;
    case css::LengthUnit::Q: return 0.9448819f;
    case css::LengthUnit::Pt: return 1.3333334f;
    case css::LengthUnit::Pc: return 16.0f;
    default: return std::nullopt;
  }
}

// The value of a width or height declaration when it is one plain length in
// an absolute unit (a bare 0 included).
std::optional<Pt> absolute_length(css::ComponentSpan value) {
  // The one token that isn't white space; a second one refuses the value.
  const css::ComponentValue* only = nullptr;
  for (const css::ComponentValue& v : value) {
    if (v.is_whitespace()) continue;
    if (only != nullptr) return std::nullopt;
    only = &v;
  }
  if (only == nullptr) return std::nullopt;
  const css::Token& t = only->token;
  if (t.kind == css::TokenKind::Number) {
    if (t.value == 0.0f) return Pt();
    return std::nullopt;
  }
  if (t.kind != css::TokenKind::Dimension) return std::nullopt;
  const std::optional<css::LengthUnit> unit = css::length_unit_from_name(t.text);
  if (!unit) return std::nullopt;
  const std::optional<float> px = absolute_unit_px(*unit);
  if (!px) return std::nullopt;
  // For example, 2in is 192 px, or 144 pt. A negative length passes through unchanged.
  const float css_px = t.value * *px;
  return Pt::from_f32(css_px * kPxToPt);
}

bool is_view_box_separator(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == ',';
}

struct ViewBox {
  Pt width, height;
  std::optional<float> ratio;  // width / height, finite and positive
};

// Reads the first four numbers and ignores text after them. The first two must parse but are
// otherwise unused; the last two must be finite and above zero. "0 0 200 100" gives 150 by 75 pt
// and a ratio of 2.
std::optional<ViewBox> read_view_box(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::vector<float> numbers;
  std::size_t pos = 0;
  const std::string_view s = *text;
  while (pos < s.size() && numbers.size() < 4) {
    while (pos < s.size() && is_view_box_separator(s[pos])) ++pos;
    std::size_t end = pos;
    while (end < s.size() && !is_view_box_separator(s[end])) ++end;
    // Only separators were left, so the count check below decides.
    if (end == pos) break;
    const std::optional<float> n = parse_f32(s.substr(pos, end - pos));
    if (!n) return std::nullopt;
    numbers.push_back(*n);
    pos = end;
  }
  if (numbers.size() < 4) return std::nullopt;
  const float w = numbers[2];
  const float h = numbers[3];
  if (!std::isfinite(w) || !(w > 0.0f) || !std::isfinite(h) || !(h > 0.0f)) return std::nullopt;
  ViewBox box;
  box.width = Pt::from_f32(w * kPxToPt);
  box.height = Pt::from_f32(h * kPxToPt);
  // Guards the division: a height that converts to zero points leaves a box without a ratio.
  if (box.height > Pt()) {
    const float r = box.width.to_f32() / box.height.to_f32();
    if (std::isfinite(r) && r > 0.0f) box.ratio = r;
  }
  return box;
}

// A width or height attribute: trailing "px" (repeated) removed, then white
// space trimmed, read as CSS pixels.
std::optional<Pt> attribute_size(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::string_view s = *text;
  while (s.size() >= 2 && s.substr(s.size() - 2) == "px") s.remove_suffix(2);
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  const std::optional<float> n = parse_f32(s);
  if (!n) return std::nullopt;
  // "40" and "40 px" both give 30 pt; "50%" doesn't parse and gives none.
  return Pt::from_f32(*n * kPxToPt);
}

// The computed size when it is a value resolving to more than zero against
// the default box.
std::optional<Pt> computed_size(const style::Length& length, Pt base, const style::ComputedStyle& style) {
  using Kind = style::Length::Kind;
  if (length.kind == Kind::Auto || length.kind == Kind::Inherit || length.kind == Kind::Initial ||
      length.kind == Kind::NotSet) {
    return std::nullopt;
  }
  // Percentages are shares of the default side passed as `base`, not of the containing block.
  const Pt resolved = length.resolve(base, style.font_size, style.root_font_size);
  if (!(resolved > Pt())) return std::nullopt;
  return resolved;
}

}  // namespace

InlineStyleSize inline_style_size(std::optional<std::string_view> style_attribute) {
  InlineStyleSize size;
  if (!style_attribute) return size;
  const css::ParsedDeclarations parsed = css::parse_declaration_list(*style_attribute);
  // A text with anything the parser had to drop counts as refused whole.
  if (parsed.refused || parsed.dropped > 0) return size;
  const auto take = [&](const std::vector<css::Declaration>& list) {
    // The last declaration of a name wins even when it isn't absolute: "width: 10px; width: 50%"
    // leaves the width empty.
    for (const css::Declaration& d : list) {
      if (util::ascii_iequals(d.name, "width")) {
        size.width = absolute_length(d.value);
      } else if (util::ascii_iequals(d.name, "height")) {
        size.height = absolute_length(d.value);
      }
    }
  };
  // Important declarations are taken second so that they replace normal ones wherever they stand
  // in the text.
  take(parsed.declarations.normal);
  take(parsed.declarations.important);
  return size;
}

canvas::Size inline_svg_box_size(std::optional<Pt> style_width, std::optional<Pt> style_height,
                                 std::optional<std::string_view> width_attribute,
                                 std::optional<std::string_view> height_attribute,
                                 std::optional<std::string_view> view_box, const style::ComputedStyle& style) {
  const std::optional<ViewBox> box = read_view_box(view_box);
  // 0 when there is no usable ratio.
  const float ratio = box && box->ratio ? *box->ratio : 0.0f;

  // A zero attribute still counts as given, so the computed size isn't asked.
  std::optional<Pt> width = style_width ? style_width : attribute_size(width_attribute);
  std::optional<Pt> height = style_height ? style_height : attribute_size(height_attribute);
  if (!width) width = computed_size(style.width, kDefaultSvgWidth, style);
  if (!height) height = computed_size(style.height, kDefaultSvgHeight, style);

  canvas::Size out;
  if (!width) {
    // A height of 60 pt with a ratio of 2 gives a width of 120 pt.
    if (ratio > 0.0f && height) {
      out.width = Pt::from_f32(height->to_f32() * ratio);
      out.height = *height;
    } else if (height) {
      out.width = kDefaultSvgWidth;
      out.height = *height;
    } else if (box) {
      // The view box sets the size only when neither side is given.
      out.width = box->width;
      out.height = box->height;
    } else {
      out.width = kDefaultSvgWidth;
      out.height = kDefaultSvgHeight;
    }
  } else {
    out.width = *width;
    if (height) {
      out.height = *height;
    } else if (ratio > 0.0f) {
      // A width of 150 pt with a ratio of 2 gives a height of 75 pt.
      out.height = Pt::from_f32(width->to_f32() / ratio);
    } else {
      out.height = kDefaultSvgHeight;
    }
  }
  // The floor of 1 pt comes last, so it also catches zero, negative and derived sides; a side
  // raised here no longer follows the ratio.
  const Pt one = Pt::from_milli(1000);
  if (out.width < one) out.width = one;
  if (out.height < one) out.height = one;
  return out;
}

}  // namespace qv::html
