/*
 * Flattens an SVG element tree into a list of shape and image items, each placed by its
 * accumulated transform. svg_walk_element starts a Walker, which goes down depth first and hands
 * each child the transform and the style worked out for its parent. svg_element_style builds that
 * style from attributes, matching rules and the style attribute. Visits, path segments and rule
 * tests draw on one budget in the context, which also records when output was cut short.
 */
#include "svg/walker.h"

#include <algorithm>
#include <cmath>

#include "css/parser.h"
#include "svg/detail/budget.h"
#include "svg/shape_items.h"
#include "svg/shapes.h"
#include "svg/style_rules.h"
#include "svg/values.h"

namespace qv::svg {

namespace {

namespace cv = css::values;

// Splits the declarations into normal and important ones, which svg_element_style applies in
// separate passes.
cv::TypedDeclarationBlock typed_block(std::string_view text) {
  return cv::type_declaration_block(css::parse_declaration_list(text).declarations);
}

class Walker {
 public:
  Walker(std::vector<SvgItem>& items, const SvgWalkContext& ctx) : items_(items), ctx_(ctx) {}

  void walk(const XmlElement& e, const SvgTransform& parent_transform, const SvgStyle& parent_style,
            bool as_group) {
    detail::Budget& budget = ctx_.budget;
    // path_ holds one entry per open element, including those entered through use, so its size is
    // the recursion depth.
    if (path_.size() >= detail::kMaxNesting) {
      budget.truncated = true;
      return;
    }
    if (budget.segments == 0 || !budget.take_visit()) return;
    // Every return must come before this push or after the pop at the end; a leftover entry would
    // make walk_use take a finished element for an ancestor.
    path_.push_back(e);
    const SvgStyle style = svg_element_style(e, parent_style, ctx_);
    SvgTransform t = parent_transform;
    if (auto tr = e.attribute("transform")) t = font::affine_concat(parent_transform, parse_svg_transform(*tr));
    const std::string_view name = e.local_name();
    std::optional<std::vector<SvgPathSegment>> segs;
    // as_group opens an element of any name, but only that one, since children are walked with
    // false. Other containers such as defs are not entered, so their content appears only when
    // referenced.
    if (as_group || name == "g" || name == "svg") {
      for (XmlElement c = e.first_child(); c; c = c.next_sibling()) {
        if (budget.visits == 0 || budget.segments == 0) {
          budget.truncated = true;
          break;
        }
        walk(c, t, style, false);
      }
    } else if (name == "use") {
      walk_use(e, t, style);
    } else if (name == "path") {
      if (auto d = e.attribute("d")) segs = parse_svg_path_data(*d, budget.segments);
    } else if (name == "rect") {
      segs = parse_svg_rect(e);
    } else if (name == "line") {
      segs = parse_svg_line(e);
    } else if (name == "circle") {
      segs = parse_svg_circle(e);
    } else if (name == "ellipse") {
      segs = parse_svg_ellipse(e);
    } else if (name == "polygon") {
      segs = parse_svg_points(e, true);
    } else if (name == "polyline") {
      segs = parse_svg_points(e, false);
    } else if (name == "image") {
      push_image(e, t);
    }
    if (segs && budget.segments > 0) {
      if (segs->size() > budget.segments) segs->resize(static_cast<std::size_t>(budget.segments));
      // The count is spent before the segments are moved into the item, and before the clip path
      // draws on what is left of the budget.
      budget.spend_segments(segs->size());
      auto clip = svg_resolve_clip_path(e, t, ctx_.index, &budget);
      push_svg_shape(items_, std::move(*segs), style, t, ctx_.gradients, std::move(clip));
    }
    path_.pop_back();
  }

 private:
  void walk_use(const XmlElement& e, const SvgTransform& t, const SvgStyle& style) {
    auto id = svg_href(e);
    if (!id) return;
    auto it = ctx_.index.find(*id);
    if (it == ctx_.index.end()) return;
    // A reference back onto the walk path would repeat without end.
    if (std::find(path_.begin(), path_.end(), it->second) != path_.end()) return;
    const float x = parse_svg_length(e.attribute("x").value_or("0")).value_or(0.0f);
    const float y = parse_svg_length(e.attribute("y").value_or("0")).value_or(0.0f);
    // The target inherits from the use element, whose style is passed on, not from its own place
    // in the document. The x and y shift applies inside the transform of use.
    walk(it->second, font::affine_concat(t, SvgTransform{1, 0, 0, 1, x, y}), style, false);
  }

  void push_image(const XmlElement& e, const SvgTransform& m) {
    std::optional<std::string_view> href = e.attribute("href");
    if (!href) href = e.xlink_href();
    if (!href || href->empty()) return;
    const auto num = [&](std::string_view n) {
      return parse_svg_length(e.attribute(n).value_or("0")).value_or(0.0f);
    };
    const float x = num("x"), y = num("y"), w = num("width"), h = num("height");
    if (!(w > 0.0f) || !(h > 0.0f)) return;
    // The item is an upright box, so an image whose transform rotates or skews it is left out.
    if (!(std::fabs(m[1]) <= 0.0001f) || !(std::fabs(m[2]) <= 0.0001f)) return;
    const float x0 = m[0] * x + m[2] * y + m[4], y0 = m[1] * x + m[3] * y + m[5];
    const float x1 = m[0] * (x + w) + m[2] * (y + h) + m[4], y1 = m[1] * (x + w) + m[3] * (y + h) + m[5];
    if (x1 - x0 == 0.0f || y1 - y0 == 0.0f) return;
    SvgImageItem item;
    item.href = std::string(*href);
    // A negative scale swaps the corners. With the matrix 2 0 0 -1 10 50, a 20 by 10 image at (5,
    // 0) has corners (20, 50) and (60, 40), giving x 20, y 40, width 40, height 10.
    item.x = round_to_milli(std::min(x0, x1));
    item.y = round_to_milli(std::min(y0, y1));
    item.width = round_to_milli(std::fabs(x1 - x0));
    item.height = round_to_milli(std::fabs(y1 - y0));
    items_.push_back(std::move(item));
  }

  std::vector<SvgItem>& items_;
  const SvgWalkContext& ctx_;
  // The open elements from the starting one down to the current one.
  std::vector<XmlElement> path_;
};

}  // namespace

// Block i belongs to rule i, and svg_element_style uses one index for both lists, so neither may
// be filtered or reordered alone.
std::vector<cv::TypedDeclarationBlock> svg_rule_blocks(const std::vector<SvgCssRule>& rules) {
  std::vector<cv::TypedDeclarationBlock> out;
  out.reserve(rules.size());
  for (const SvgCssRule& r : rules) out.push_back(typed_block(r.declarations));
  return out;
}

SvgStyle svg_element_style(const XmlElement& e, const SvgStyle& parent, const SvgWalkContext& ctx) {
  SvgStyle s = parent;
  for (std::string_view name : kSvgPresentationProperties) {
    if (auto v = e.attribute(name)) apply_svg_attribute(name, *v, s);
  }
  if (!ctx.rules.empty() && ctx.budget.rule_steps > 0) {
    // The tests are charged to the shared budget. Once it is used up, later elements skip the
    // rules altogether.
    std::vector<std::size_t> matching = svg_matching_rules(ctx.rules, e, &ctx.budget.rule_steps);
    if (ctx.budget.rule_steps == 0) ctx.budget.truncated = true;
    sort_svg_cascade_order(ctx.rules, matching);
    // The CSS parser recovers from errors declaration by declaration, so
    // every rule text parses; the simple reader would find the same values.
    for (std::size_t i : matching) apply_svg_declarations(ctx.rule_blocks[i].normal, s);
    // A second pass over all matches, because an important declaration in a weak rule must still
    // beat a normal one in a stronger rule.
    for (std::size_t i : matching) apply_svg_declarations(ctx.rule_blocks[i].important, s);
  }
  if (auto text = e.attribute("style")) {
    const cv::TypedDeclarationBlock block = typed_block(*text);
    apply_svg_declarations(block.normal, s);
    apply_svg_declarations(block.important, s);
  }
  return s;
}

// Each call starts with an empty path, so nesting and circular references are counted from this
// element, while the budget carries over between calls.
void svg_walk_element(std::vector<SvgItem>& items, const XmlElement& element, const SvgTransform& transform,
                      const SvgStyle& parent_style, const SvgWalkContext& context, bool as_group) {
  Walker w(items, context);
  w.walk(element, transform, parent_style, as_group);
}

}  // namespace qv::svg
