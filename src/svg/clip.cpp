/*
 * Gathers the outlines below an SVG clipPath element into one list of path segments, mapped by the
 * caller's transform. svg_resolve_clip_path finds the clipPath through the id index and passes it
 * to svg_clip_path_shapes, which runs a Collector over the tree. The Collector combines transforms
 * on the way down and appends to the output list. A budget limits visits and segments, and calls
 * that are given the same budget share its limits.
 */
#include "svg/clip.h"

#include <algorithm>

#include "svg/detail/budget.h"
#include "svg/detail/number.h"
#include "svg/shapes.h"
#include "svg/style_rules.h"
#include "svg/values.h"

namespace qv::svg {

namespace {

struct Collector {
  std::vector<SvgPathSegment>& out;
  const SvgElementIndex& index;
  detail::Budget& budget;
  // The elements from the start of the walk down to the current one. Its size limits the
  // recursion, and its contents reveal a use that refers to one of its own ancestors.
  std::vector<XmlElement> path;

  void visit(const XmlElement& e, const SvgTransform& parent) {
    if (path.size() >= detail::kMaxNesting) {
      budget.truncated = true;
      return;
    }
    // Both early returns come before the push, so each push is matched by the pop at the end.
    if (!budget.take_visit()) return;
    path.push_back(e);
    SvgTransform t = parent;
    if (auto tr = e.attribute("transform")) t = font::affine_concat(parent, parse_svg_transform(*tr));
    const std::string_view name = e.local_name();
    std::optional<std::vector<SvgPathSegment>> segs;
    if (name == "g" || name == "svg" || name == "defs" || name == "clipPath") {
      for (XmlElement c = e.first_child(); c && budget.segments > 0; c = c.next_sibling()) visit(c, t);
    } else if (name == "use") {
      if (auto id = svg_href(e)) {
        auto it = index.find(*id);
        // Following a target already on the path would recurse without end. Two sibling uses of
        // one element both expand, since the first has been popped by then.
        if (it != index.end() && std::find(path.begin(), path.end(), it->second) == path.end()) {
          const float x = parse_svg_length(e.attribute("x").value_or("0")).value_or(0.0f);
          const float y = parse_svg_length(e.attribute("y").value_or("0")).value_or(0.0f);
          visit(it->second, font::affine_concat(t, SvgTransform{1, 0, 0, 1, x, y}));
        }
      }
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
    }
    if (segs && budget.segments > 0) {
      // Only the path parser is given the limit, so other shapes are cut here to what is left
      // before it is spent.
      if (segs->size() > budget.segments) segs->resize(static_cast<std::size_t>(budget.segments));
      budget.spend_segments(segs->size());
      const std::vector<SvgPathSegment> mapped = transform_svg_segments(*segs, t);
      out.insert(out.end(), mapped.begin(), mapped.end());
    }
    path.pop_back();
  }
};

}  // namespace

std::vector<SvgPathSegment> transform_svg_segments(const std::vector<SvgPathSegment>& segments,
                                                   const SvgTransform& m) {
  std::vector<SvgPathSegment> out = segments;
  for (SvgPathSegment& s : out) {
    for (int i = 0; i < s.point_count(); ++i) {
      const std::size_t k = static_cast<std::size_t>(2 * i);
      // Both coordinates are read before either is written, because the second row needs the old
      // x. With m = {1, 0, 0, 1, 10, 20}, the point (3, 4) becomes (13, 24).
      const float x = s.p[k], y = s.p[k + 1];
      s.p[k] = m[0] * x + m[2] * y + m[4];
      s.p[k + 1] = m[1] * x + m[3] * y + m[5];
    }
  }
  return out;
}

void svg_clip_path_shapes(std::vector<SvgPathSegment>& out, const XmlElement& element,
                          const SvgTransform& transform, const SvgElementIndex& index, detail::Budget* budget) {
  // Used when the caller passes no budget. The Collector keeps a reference, so this must outlive
  // it.
  detail::Budget local;
  Collector c{out, index, budget != nullptr ? *budget : local, {}};
  c.visit(element, transform);
}

std::optional<SvgClip> svg_resolve_clip_path(const XmlElement& shape, const SvgTransform& transform,
                                             const SvgElementIndex& index, detail::Budget* budget) {
  auto attr = shape.attribute("clip-path");
  if (!attr) return std::nullopt;
  auto id = parse_svg_url_ref(*attr);
  if (!id) return std::nullopt;
  auto it = index.find(*id);
  if (it == index.end() || it->second.local_name() != "clipPath") return std::nullopt;
  SvgClip clip;
  clip.evenodd = detail::iequals(detail::trim(it->second.attribute("clip-rule").value_or("")), "evenodd");
  svg_clip_path_shapes(clip.segments, it->second, transform, index, budget);
  if (clip.segments.empty()) return std::nullopt;
  return clip;
}

}  // namespace qv::svg
