#pragma once
// Clip paths: a shape's clip-path="url(#id)" flattened into one outline in
// box points plus a clip rule.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "svg/path_data.h"
#include "svg/records.h"
#include "svg/xml.h"

namespace qv::svg {

namespace detail {
struct Budget;
}

// Elements by id; when an id repeats the first element keeps it.
using SvgElementIndex = std::map<std::string, XmlElement, std::less<>>;

struct SvgClip {
  std::vector<SvgPathSegment> segments;  // box points, at least one
  bool evenodd = false;
};

// Every point mapped by the transform; kinds and order unchanged.
std::vector<SvgPathSegment> transform_svg_segments(const std::vector<SvgPathSegment>& segments,
                                                   const SvgTransform& transform);

// The clip of a shape element under its accumulated transform; none when the
// attribute is absent, names no clipPath, or the clip path has no outline.
// `budget` (optional) caps the visits and segments of the collection.
std::optional<SvgClip> svg_resolve_clip_path(const XmlElement& shape, const SvgTransform& transform,
                                             const SvgElementIndex& index, detail::Budget* budget = nullptr);

// Appends the outlines of an element and its descendants. A `use` whose
// target is on the collection path (the clipPath itself included) is not
// followed, and the collection stops at the nesting cap.
void svg_clip_path_shapes(std::vector<SvgPathSegment>& out, const XmlElement& element,
                          const SvgTransform& transform, const SvgElementIndex& index,
                          detail::Budget* budget = nullptr);

}  // namespace qv::svg
