#include "svg/document.h"

#include <algorithm>
#include <utility>

#include "css/parser.h"
#include "svg/detail/budget.h"
#include "svg/detail/number.h"
#include "svg/style_rules.h"
#include "svg/values.h"
#include "svg/walker.h"
#include "svg/xml.h"

namespace qv::svg {

namespace {

std::string_view strip_ref_quotes(std::string_view s) {
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  while (!s.empty() && s.front() == '\'') s.remove_prefix(1);
  while (!s.empty() && s.back() == '\'') s.remove_suffix(1);
  return s;
}

std::optional<float> stop_offset(const XmlElement& stop) {
  auto attr = stop.attribute("offset");
  if (!attr) return std::nullopt;
  std::string_view t = detail::trim(*attr);
  if (t.ends_with('%')) {
    auto v = detail::parse_float(detail::trim(t.substr(0, t.size() - 1)));
    if (!v) return std::nullopt;
    return *v / 100.0f;
  }
  return detail::parse_float(t);
}

std::optional<canvas::Color> stop_color(const XmlElement& stop, const std::vector<SvgCssRule>& rules,
                                        detail::Budget& budget) {
  std::optional<canvas::Color> color;
  // A stop that sets no stop-color anywhere has the initial one, black.
  bool declared = false;
  // currentColor of a stop: its own color attribute, else black.
  canvas::Color current;
  if (auto a = stop.attribute("color")) current = parse_svg_color(*a).value_or(current);
  if (auto a = stop.attribute("stop-color")) {
    declared = true;
    color = parse_svg_color(*a, current);
  }
  if (!rules.empty()) {
    std::vector<std::size_t> matching = svg_matching_rules(rules, stop, &budget.rule_steps);
    if (budget.rule_steps == 0) budget.truncated = true;
    sort_svg_cascade_order(rules, matching);
    for (bool important : {false, true}) {
      for (std::size_t i : matching) {
        if (auto c = svg_rule_stop_color(rules[i].declarations, important)) {
          color = c;
          declared = true;
        }
      }
    }
  }
  if (auto style = stop.attribute("style")) {
    std::string_view text = *style;
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find(';', start);
      if (end == std::string_view::npos) end = text.size();
      const std::string_view piece = detail::trim(text.substr(start, end - start));
      start = end + 1;
      const std::size_t colon = piece.find(':');
      if (colon == std::string_view::npos) continue;
      if (detail::iequals(detail::trim(piece.substr(0, colon)), "stop-color")) {
        declared = true;
        color = parse_svg_color(detail::trim(piece.substr(colon + 1)), current);
      }
    }
  }
  if (!declared) return canvas::Color{};
  return color;
}

std::vector<canvas::ShadingStop> read_stops(const XmlElement& g, const std::vector<SvgCssRule>& rules,
                                            detail::Budget& budget) {
  std::vector<canvas::ShadingStop> stops;
  for (XmlElement c = g.first_child(); c; c = c.next_sibling()) {
    if (c.local_name() != "stop") continue;
    auto offset = stop_offset(c);
    if (!offset) continue;
    auto color = stop_color(c, rules, budget);
    if (!color) continue;
    stops.push_back({std::clamp(*offset, 0.0f, 1.0f), *color});
  }
  return stops;
}

}  // namespace

SvgDocument::SvgDocument() : items_(std::make_shared<const std::vector<SvgItem>>()) {}

SvgTransform svg_viewbox_transform(std::string_view view_box, float bw, float bh) {
  const std::vector<std::string_view> pieces = detail::split_list(view_box);
  if (pieces.size() < 4) return kSvgPixelTransform;
  std::optional<float> v[4];
  for (std::size_t i = 0; i < 4; ++i) v[i] = detail::parse_float(pieces[i]);
  if (!v[0] || !v[1] || !v[2] || !v[3] || !(*v[2] > 0.0f) || !(*v[3] > 0.0f)) return kSvgPixelTransform;
  const float s = std::min(bw / *v[2], bh / *v[3]);
  const float tx = (bw - *v[2] * s) / 2.0f - *v[0] * s;
  const float ty = (bh - *v[3] * s) / 2.0f - *v[1] * s;
  return {s, 0, 0, s, tx, ty};
}

SvgDocument SvgDocument::parse(std::string_view text, canvas::Pt box_width, canvas::Pt box_height) {
  SvgDocument out;
  auto xml = XmlDocument::parse(text);
  if (!xml) return out;
  XmlElement root;
  for (XmlElement e = xml->first_element(); e; e = e.next_in_document()) {
    if (detail::iequals(e.local_name(), "svg")) {
      root = e;
      break;
    }
  }
  if (!root) return out;

  std::vector<SvgCssRule> rules;
  std::uint64_t order = 0;
  for (XmlElement e = xml->first_element(); e; e = e.next_in_document()) {
    if (!detail::iequals(e.local_name(), "style")) continue;
    const std::string_view css_text = detail::trim(e.first_text());
    if (css_text.empty()) continue;
    collect_svg_css_rules(css::parse_stylesheet(css_text), rules, order);
  }

  std::uint64_t elements = 0;
  for (XmlElement e = xml->first_element(); e; e = e.next_in_document()) ++elements;
  detail::Budget budget = detail::Budget::for_document(elements, text.size());
  SvgGradientMap gradients;
  std::vector<std::pair<std::string, std::string>> references;
  SvgElementIndex index;
  for (XmlElement e = xml->first_element(); e; e = e.next_in_document()) {
    auto id = e.attribute("id");
    if (!id) continue;
    index.emplace(std::string(*id), e);
    const std::string_view name = e.local_name();
    const bool linear = name == "linearGradient";
    if (!linear && name != "radialGradient") continue;
    std::optional<std::string_view> href = e.attribute("href");
    if (!href) href = e.xlink_href();
    if (href) {
      const std::string_view r = strip_ref_quotes(detail::trim(*href));
      if (r.size() >= 2 && r.front() == '#') references.emplace_back(std::string(*id), std::string(r.substr(1)));
    }
    const bool user_space = e.attribute("gradientUnits").value_or("") == "userSpaceOnUse";
    std::optional<SvgTransform> transform;
    if (auto t = e.attribute("gradientTransform")) transform = parse_svg_transform(*t);
    std::vector<canvas::ShadingStop> stops = read_stops(e, rules, budget);
    if (linear) {
      SvgLinearGradient g;
      g.stops = std::move(stops);
      g.x1 = parse_svg_gradient_coord(e.attribute("x1"), 0.0f);
      g.y1 = parse_svg_gradient_coord(e.attribute("y1"), 0.0f);
      g.x2 = parse_svg_gradient_coord(e.attribute("x2"), 1.0f);
      g.y2 = parse_svg_gradient_coord(e.attribute("y2"), 0.0f);
      g.user_space = user_space;
      g.transform = transform;
      gradients.insert_or_assign(std::string(*id), std::move(g));
    } else {
      SvgRadialGradient g;
      g.stops = std::move(stops);
      g.cx = parse_svg_gradient_coord(e.attribute("cx"), 0.5f);
      g.cy = parse_svg_gradient_coord(e.attribute("cy"), 0.5f);
      g.r = parse_svg_gradient_coord(e.attribute("r"), 0.5f);
      g.user_space = user_space;
      g.transform = transform;
      gradients.insert_or_assign(std::string(*id), std::move(g));
    }
  }
  const auto stops_of = [](SvgGradient& g) -> std::vector<canvas::ShadingStop>& {
    return std::visit([](auto& x) -> std::vector<canvas::ShadingStop>& { return x.stops; }, g);
  };
  for (const auto& [from, to] : references) {
    auto a = gradients.find(from);
    auto b = gradients.find(to);
    if (a == gradients.end() || b == gradients.end() || !stops_of(a->second).empty()) continue;
    stops_of(a->second) = stops_of(b->second);
  }

  const SvgTransform root_transform =
      svg_viewbox_transform(root.attribute("viewBox").value_or(""), box_width.to_f32(), box_height.to_f32());
  const std::vector<css::values::TypedDeclarationBlock> blocks = svg_rule_blocks(rules);
  SvgWalkContext ctx{gradients, index, rules, blocks, budget};
  auto items = std::make_shared<std::vector<SvgItem>>();
  svg_walk_element(*items, root, root_transform, SvgStyle{}, ctx, /*as_group=*/true);
  out.items_ = std::move(items);
  out.truncated_ = budget.truncated;
  return out;
}

}  // namespace qv::svg
