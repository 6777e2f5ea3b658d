/*
 * Turns SVG text into a flat list of drawing items fitted to a box, and works out an image's
 * natural size from the root element alone. SvgDocument::parse runs in stages that depend on each
 * other: style rules first, then the id index and gradients, then borrowed gradient stops, and
 * last the walk from the root that fills the item list. One budget is shared by the gradient stage
 * and the walk, and its truncated flag ends up in the document. Text that cannot be read leaves
 * the default, empty drawing.
 */
#include "svg/document.h"

#include <algorithm>
#include <cmath>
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

// Peels double quotes first and single quotes second, so "'#a'" inside double quotes still comes
// down to #a.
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
  // "50%" and "50 %" both give 0.5; the value is not limited here, as read_stops clamps it.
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
  // Read before any stop-color, since both the attribute and the inline style below resolve
  // currentColor against it.
  if (auto a = stop.attribute("color")) current = parse_svg_color(*a).value_or(current);
  if (auto a = stop.attribute("stop-color")) {
    declared = true;
    color = parse_svg_color(*a, current);
  }
  if (!rules.empty()) {
    std::vector<std::size_t> matching = svg_matching_rules(rules, stop, &budget.rule_steps);
    // The matching spends steps from the document's shared budget; once none are left, later
    // matches may be incomplete, so the drawing is marked truncated.
    if (budget.rule_steps == 0) budget.truncated = true;
    sort_svg_cascade_order(rules, matching);
    // Normal declarations go first and important ones second, so an important one overwrites a
    // normal one whatever its place. Within a pass the last rule in cascade order wins.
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
    // The <= lets a last piece without a semicolon be read and still ends the loop, because start
    // then becomes size + 1. A trailing semicolon yields one empty piece, which has no colon and
    // is skipped.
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
  // Empty here means a colour was declared but could not be read; read_stops then leaves the stop
  // out.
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
    // Offsets outside the gradient are pulled to its ends: 150% becomes 1.
    stops.push_back({std::clamp(*offset, 0.0f, 1.0f), *color});
  }
  return stops;
}

}  // namespace

// Points to an empty list rather than null, because items() and empty() dereference the pointer
// without a test.
SvgDocument::SvgDocument() : items_(std::make_shared<const std::vector<SvgItem>>()) {}

SvgAspect parse_svg_aspect(std::string_view text) {
  SvgAspect out;
  std::vector<std::string_view> words = detail::split_list(text);
  std::size_t i = 0;
  // A leading "defer" is skipped and has no effect on the result.
  if (i < words.size() && words[i] == "defer") ++i;
  if (i >= words.size()) return out;
  const std::string_view align = words[i++];
  if (align == "none") {
    out.none = true;
  } else if (align.size() == 8 && align[0] == 'x' && align[4] == 'Y') {
    const auto place = [](std::string_view w) -> std::optional<float> {
      if (w == "Min") return 0.0f;
      if (w == "Mid") return 0.5f;
      if (w == "Max") return 1.0f;
      return std::nullopt;
    };
    const auto x = place(align.substr(1, 3));
    const auto y = place(align.substr(5, 3));
    // An unknown value is the default, as for any unreadable attribute.
    if (!x || !y) return SvgAspect{};
    out.x = *x;
    out.y = *y;
  } else {
    return out;
  }
  // "xMaxYMin slice" gives x = 1, y = 0 and slice. An unknown second word discards the alignment
  // already read, and further words are ignored.
  if (i < words.size()) {
    if (words[i] == "slice") out.slice = true;
    else if (words[i] != "meet") return SvgAspect{};
  }
  return out;
}

namespace {

// A root width or height in points: a positive finite number with an
// absolute unit, or none.
std::optional<float> intrinsic_side(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  std::string_view t = detail::trim(*value);
  struct Unit {
    std::string_view name;
    float points;
  };
  static constexpr Unit kUnits[] = {{"px", 0.75f}, {"pt", 1.0f},        {"pc", 12.0f}, {"in", 72.0f},
                                    {"cm", 28.346457f}, {"mm", 2.8346457f}, {"q", 0.70866144f}};
  // A number without a unit counts as pixels, so "96" is 72 points.
  float scale = 0.75f;
  for (const Unit& u : kUnits) {
    // The text must be longer than the unit, so "px" alone keeps its letters and fails as a
    // number. "50%" and "2em" match no unit and fail the same way.
    if (t.size() > u.name.size() && detail::iequals(t.substr(t.size() - u.name.size()), u.name)) {
      t.remove_suffix(u.name.size());
      scale = u.points;
      break;
    }
  }
  const auto n = detail::parse_float(detail::trim(t));
  if (!n || !std::isfinite(*n) || !(*n > 0.0f)) return std::nullopt;
  const float points = *n * scale;
  // The product is tested again because scaling can leave the float range: 2e37in parses, but
  // times 72 it is infinite.
  if (!std::isfinite(points) || !(points > 0.0f)) return std::nullopt;
  return points;
}

// The first <svg> element of the document, or none.
XmlElement svg_root(const XmlDocument& xml) {
  for (XmlElement e = xml.first_element(); e; e = e.next_in_document()) {
    if (detail::iequals(e.local_name(), "svg")) return e;
  }
  return XmlElement();
}

}  // namespace

SvgIntrinsicSize svg_intrinsic_size(std::string_view text) {
  SvgIntrinsicSize out;
  const auto xml = XmlDocument::parse(text);
  if (!xml) return out;
  const XmlElement root = svg_root(*xml);
  if (!root) return out;
  out.width = intrinsic_side(root.attribute("width"));
  out.height = intrinsic_side(root.attribute("height"));
  // For width="96" and viewBox="0 0 200 100" the width is 72 points and the ratio 2, so the
  // missing height becomes 36. The first two viewBox numbers play no part in the size and are not
  // checked.
  const std::vector<std::string_view> pieces = detail::split_list(root.attribute("viewBox").value_or(""));
  if (pieces.size() >= 4) {
    const auto w = detail::parse_float(pieces[2]);
    const auto h = detail::parse_float(pieces[3]);
    if (w && h && std::isfinite(*w) && std::isfinite(*h) && *w > 0.0f && *h > 0.0f) out.ratio = *w / *h;
  }
  if (!out.ratio && out.width && out.height) out.ratio = *out.width / *out.height;
  // Dividing two valid sides can still overflow or reach zero. Such a ratio is dropped before it
  // is used to complete a side.
  if (out.ratio && !(std::isfinite(*out.ratio) && *out.ratio > 0.0f)) out.ratio.reset();
  if (out.ratio && out.width && !out.height) out.height = *out.width / *out.ratio;
  if (out.ratio && out.height && !out.width) out.width = *out.height * *out.ratio;
  return out;
}

SvgTransform svg_viewbox_transform(std::string_view view_box, float bw, float bh, const SvgAspect& aspect) {
  const std::vector<std::string_view> pieces = detail::split_list(view_box);
  if (pieces.size() < 4) return kSvgPixelTransform;
  std::optional<float> v[4];
  for (std::size_t i = 0; i < 4; ++i) v[i] = detail::parse_float(pieces[i]);
  if (!v[0] || !v[1] || !v[2] || !v[3] || !(*v[2] > 0.0f) || !(*v[3] > 0.0f)) return kSvgPixelTransform;
  // Each axis gets its own scale, and the translation brings the viewBox's top-left corner to the
  // box's origin.
  if (aspect.none) {
    const float sx = bw / *v[2];
    const float sy = bh / *v[3];
    return {sx, 0, 0, sy, -*v[0] * sx, -*v[1] * sy};
  }
  // For a viewBox of 100 by 50 in a box of 200 by 200 the candidates are 2 and 4. Meet takes 2 and
  // leaves 100 of height free; slice takes 4 and overflows the width by 200.
  const float s = aspect.slice ? std::max(bw / *v[2], bh / *v[3]) : std::min(bw / *v[2], bh / *v[3]);
  if (aspect.x == 0.5f && aspect.y == 0.5f) {
    const float tx = (bw - *v[2] * s) / 2.0f - *v[0] * s;
    const float ty = (bh - *v[3] * s) / 2.0f - *v[1] * s;
    return {s, 0, 0, s, tx, ty};
  }
  // The room left is negative under slice, so the same fraction then shares out the overflow: x =
  // 0 keeps the left edge in view and x = 1 the right edge.
  const float tx = (bw - *v[2] * s) * aspect.x - *v[0] * s;
  const float ty = (bh - *v[3] * s) * aspect.y - *v[1] * s;
  return {s, 0, 0, s, tx, ty};
}

SvgDocument SvgDocument::parse(std::string_view text, canvas::Pt box_width, canvas::Pt box_height) {
  SvgDocument out;
  auto xml = XmlDocument::parse(text);
  if (!xml) return out;
  const XmlElement root = svg_root(*xml);
  if (!root) return out;

  // Rules are gathered from the whole document before any element is styled, because a style
  // element may come after the gradients and shapes it applies to. The same `order` variable is
  // passed for each sheet.
  std::vector<SvgCssRule> rules;
  std::uint64_t order = 0;
  for (XmlElement e = xml->first_element(); e; e = e.next_in_document()) {
    if (!detail::iequals(e.local_name(), "style")) continue;
    const std::string_view css_text = detail::trim(e.first_text());
    if (css_text.empty()) continue;
    collect_svg_css_rules(css::parse_stylesheet(css_text), rules, order);
  }

  std::uint64_t elements = 0;
  // Counted first because the visit limit depends on it: 100 elements allow 65,636 visits, which
  // is 100 plus the allowance for `use`.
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
    // A plain href takes precedence; the xlink form is consulted only when it is absent.
    if (!href) href = e.xlink_href();
    if (href) {
      const std::string_view r = strip_ref_quotes(detail::trim(*href));
      // Only references within the document count, and a lone "#" names nothing. They are noted
      // here and resolved after the loop, since the target may come later in the text.
      if (r.size() >= 2 && r.front() == '#') references.emplace_back(std::string(*id), std::string(r.substr(1)));
    }
    const bool user_space = e.attribute("gradientUnits").value_or("") == "userSpaceOnUse";
    std::optional<SvgTransform> transform;
    if (auto t = e.attribute("gradientTransform")) transform = parse_svg_transform(*t);
    // Matching rules for stops draws on the same budget as the walk below.
    std::vector<canvas::ShadingStop> stops = read_stops(e, rules, budget);
    if (linear) {
      SvgLinearGradient g;
      g.stops = std::move(stops);
      // The fallback coordinates run the gradient from (0, 0) to (1, 0), left to right.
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
      // The fallbacks centre a circle at (0.5, 0.5) with radius 0.5.
      g.cx = parse_svg_gradient_coord(e.attribute("cx"), 0.5f);
      g.cy = parse_svg_gradient_coord(e.attribute("cy"), 0.5f);
      g.r = parse_svg_gradient_coord(e.attribute("r"), 0.5f);
      g.user_space = user_space;
      g.transform = transform;
      gradients.insert_or_assign(std::string(*id), std::move(g));
    }
  }
  // Returns a reference into whichever gradient kind is held, so the loop below can both test and
  // replace the stops.
  const auto stops_of = [](SvgGradient& g) -> std::vector<canvas::ShadingStop>& {
    return std::visit([](auto& x) -> std::vector<canvas::ShadingStop>& { return x.stops; }, g);
  };
  for (const auto& [from, to] : references) {
    auto a = gradients.find(from);
    auto b = gradients.find(to);
    // A gradient with stops of its own keeps them, and a reference to anything but a gradient is
    // ignored.
    if (a == gradients.end() || b == gradients.end() || !stops_of(a->second).empty()) continue;
    stops_of(a->second) = stops_of(b->second);
  }

  const SvgTransform root_transform =
      svg_viewbox_transform(root.attribute("viewBox").value_or(""), box_width.to_f32(), box_height.to_f32(),
                            parse_svg_aspect(root.attribute("preserveAspectRatio").value_or("")));
  // Built from the finished rule list and handed to the walk beside it, so rules must not be added
  // or reordered from here on.
  const std::vector<css::values::TypedDeclarationBlock> blocks = svg_rule_blocks(rules);
  SvgWalkContext ctx{gradients, index, rules, blocks, budget};
  auto items = std::make_shared<std::vector<SvgItem>>();
  svg_walk_element(*items, root, root_transform, SvgStyle{}, ctx, /*as_group=*/true);
  // The list is filled while still mutable and becomes read-only here, which is what lets copies
  // of the document share it.
  out.items_ = std::move(items);
  // Read only after the walk, so that caps reached there are included as well as those reached
  // while reading stops.
  out.truncated_ = budget.truncated;
  return out;
}

SvgDocument SvgDocument::parse(std::shared_ptr<const std::string> text, canvas::Pt box_width,
                               canvas::Pt box_height) {
  // Replaced before the dereference below, so source() is non-null for a document made by this
  // overload.
  if (!text) text = std::make_shared<const std::string>();
  SvgDocument out = parse(std::string_view(*text), box_width, box_height);
  out.source_ = std::move(text);
  return out;
}

SvgDocument SvgDocument::with_source(std::shared_ptr<const std::string> text) const {
  // The copy shares the item list, and the new text is neither parsed nor compared with the
  // drawing.
  SvgDocument out = *this;
  out.source_ = std::move(text);
  return out;
}

}  // namespace qv::svg
