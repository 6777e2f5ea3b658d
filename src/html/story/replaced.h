#pragma once
// Replaced content the story builder draws itself: `img` elements and
// inline `svg` drawings (a vector SvgFlowable, or a raster ImageFlowable
// through the SVG raster fallback), list-style-image markers, and the two
// content tests the walker asks of an element.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset.h"
#include "html/dom/dom.h"
#include "html/story/walk.h"
#include "layout/flowable.h"
#include "style/record/computed_style.h"

namespace qv::html {

// One Block item for an `img` element: its box sized from the style
// attribute, the width/height attributes, the computed size and the
// intrinsic size of a raster source; role "Figure"; alternative text from
// alt, aria-label or title.
LayoutItem build_image_item(NodeId img, const style::ComputedStyle& style, StoryWalkContext& ctx);

// One Block item for an inline `svg` element, the element serialised as the
// drawing; role "Figure"; alternative text from aria-label or title.
LayoutItem build_inline_svg_item(NodeId svg, const style::ComputedStyle& style, StoryWalkContext& ctx);

// The element as well-formed SVG markup for the SVG renderer: local names
// only, attributes in DOM order (a name already written is skipped), an
// xmlns on every svg element that lacks one, explicit end tags, escaped
// text and values; comments left out. Elements nested deeper than
// kMaxWalkDepth below `svg` are left out.
std::string serialize_inline_svg(const Dom& dom, NodeId svg);

// The marker flowable of a list item's list-style-image (role "Lbl", a
// square of the font size), or null when the style has no usable image.
// `image_sources` (optional) looks each source up once per story.
layout::FlowablePtr build_list_image_marker(const style::ComputedStyle& style,
                                            const std::shared_ptr<const assets::AssetBundle>& assets,
                                            bool svg_form_xobjects, bool svg_raster_fallback,
                                            assets::ImageSourceCache* image_sources = nullptr,
                                            std::vector<HtmlAssetWarning>* warnings = nullptr);

// True when every element below `element` (at any depth, through inline
// and contents elements) is a plain inline element (display Inline or
// Contents) and none is a replaced or void element other than br (which
// breaks the paragraph's line): its content is one run of text. Inline
// blocks, tables, flex and grid boxes keep their own box, so they make it
// false. Elements whose display is none do not count; true for no
// children. `style` is the element's
// computed style and `ctx.ancestors` ends with the element's own record.
bool has_only_inline_content(NodeId element, const style::ComputedStyle& style, StoryWalkContext& ctx);

// True when the element's text content, trimmed of Unicode white space, is
// not empty, or when one of its children is an element.
bool element_has_content(const Dom& dom, NodeId element);

}  // namespace qv::html
