#pragma once
// Transform lists, gradient coordinates, and the rules of a document's
// `style` elements: selector reading (tags, ids, classes and descendant
// combinators only), matching and cascade order.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "canvas/geometry.h"
#include "css/rule.h"
#include "svg/records.h"
#include "svg/xml.h"

namespace qv::svg {

// translate, scale, rotate (about a point with three numbers) and matrix;
// any other function contributes the identity. The last function is
// applied to points first.
SvgTransform parse_svg_transform(std::string_view text);

// A percentage is relative (its fraction), a plain number absolute; no text
// or an unreadable one gives the default as relative.
SvgGradientCoord parse_svg_gradient_coord(std::optional<std::string_view> text, float default_value);

// Appends the supported selectors of every style rule (media rules
// included, whatever their query); `order` counts style rules across calls.
void collect_svg_css_rules(const css::Stylesheet& sheet, std::vector<SvgCssRule>& rules, std::uint64_t& order);

bool svg_compound_matches(const XmlElement& element, const SvgCompoundSelector& compound);

// `steps`, when given, is a budget of compound tests: each test takes one,
// and with none left nothing more matches.
bool svg_selector_matches(const XmlElement& element, const SvgCssRule& rule, std::uint64_t* steps = nullptr);

// Indices of the matching rules, in list order.
std::vector<std::size_t> svg_matching_rules(const std::vector<SvgCssRule>& rules, const XmlElement& element,
                                            std::uint64_t* steps = nullptr);

// Stable sort into cascade order: ids, classes, tags, then rule order, so
// that applying first to last lets the strongest win.
void sort_svg_cascade_order(const std::vector<SvgCssRule>& rules, std::vector<std::size_t>& matching);

// The stop-color of a rule's declarations for one importance pass.
std::optional<canvas::Color> svg_rule_stop_color(std::string_view declarations, bool important);

}  // namespace qv::svg
