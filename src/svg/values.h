#pragma once
// Values of the SVG presentation properties and the references between
// elements. SVG numbers here carry no units: trailing unit letters are
// removed and the number is used unchanged, in user units. Nothing is
// reported: unreadable values leave the style as it was (the keyword
// properties reset to their first keyword instead).

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/geometry.h"
#include "css/token.h"
#include "css/values/declaration.h"
#include "svg/records.h"
#include "svg/xml.h"

namespace qv::svg {

// Dash lists longer than this are drawn solid.
inline constexpr std::size_t kMaxDashEntries = 1000;

// The presentation properties, in the order the walker reads them as
// attributes: color first, so that currentColor on the same element finds it.
inline constexpr std::array<std::string_view, 13> kSvgPresentationProperties{
    "color",          "fill",           "stroke",          "stroke-width",      "stroke-miterlimit",
    "stroke-linecap", "stroke-linejoin", "fill-rule",         "stroke-dasharray",
    "stroke-dashoffset", "opacity",      "fill-opacity",      "stroke-opacity"};

// A number with trailing px, pt, mm, cm, in removed (in that order, each as
// often as it ends the text). Percentages, words such as inf or nan and
// numbers beyond the float range are unreadable.
std::optional<float> parse_svg_length(std::string_view text);

// A colour and the alpha it carries (0..1).
struct SvgColorValue {
  canvas::Color color;
  float alpha = 1.0f;
  friend bool operator==(const SvgColorValue&, const SvgColorValue&) = default;
};

// Every colour the CSS colour reader reads (hex notations, names, rgb(),
// hsl(), hwb(), lab(), color() and the rest; colours outside sRGB clipped
// to it), and currentColor, which gives `current`. None for "none" and for
// colours without a fixed value (system colours, light-dark()).
std::optional<SvgColorValue> parse_svg_color_value(std::string_view text, canvas::Color current = canvas::Color{});

// The same without its alpha; none also for a fully transparent colour.
std::optional<canvas::Color> parse_svg_color(std::string_view text, canvas::Color current = canvas::Color{});

// url(#id) in any letter case, quotes allowed around the reference; the id.
std::optional<std::string> parse_svg_url_ref(std::string_view text);

// The element's reference to another element of the same document: href,
// else the XLink href; "#" followed by the id. References into other files
// give none.
std::optional<std::string> svg_href(const XmlElement& element);

// Split at commas and white space; unreadable pieces are skipped.
std::vector<float> parse_svg_dash_list(std::string_view text);

// A paint value onto a colour and reference pair (fill or stroke); none and
// fully transparent colours paint nothing, currentColor paints `current`.
// The colour keeps its alpha (the paint's own; fill-opacity and
// stroke-opacity multiply it only when painting). Returns that alpha when
// the value applied (1 for none and references), none when the inherited
// paint stays. color-mix() in sRGB is read.
std::optional<float> parse_svg_paint(std::string_view text, std::optional<canvas::Color>& color,
                                     std::optional<std::string>& ref, canvas::Color current = canvas::Color{});

// One property given as an attribute value (or by the simple declaration
// reader); other names are ignored. Returns whether the name is one of the
// presentation properties.
bool apply_svg_attribute(std::string_view name, std::string_view value, SvgStyle& style);

// The simple declaration reader: split at ";", name before the first ":".
void apply_svg_style_text(std::string_view text, SvgStyle& style);

// Typed declarations, in list order. Untyped ones (values outside their
// property's grammar) and other properties are ignored.
void apply_svg_declarations(const std::vector<css::values::TypedDeclarationForm>& declarations,
                            SvgStyle& style);

// A CSS paint onto a pair; currentColor paints `current`; the colour keeps
// its alpha as in parse_svg_paint. Returns the alpha when the value applied, none when it did not (colours without a
// fixed value, context paints, a url to another file without a fallback).
std::optional<float> svg_paint_from_css(css::ComponentSpan values, std::optional<canvas::Color>& color,
                                        std::optional<std::string>& ref, canvas::Color current = canvas::Color{});

// The items of a CSS dash list, each written back as CSS text and read with
// parse_svg_length; percentages are skipped.
std::vector<float> svg_dash_list_from_css(css::ComponentSpan values);

}  // namespace qv::svg
