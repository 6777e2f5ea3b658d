#pragma once
// The element walker: the element tree of a parsed document to the flat
// item list, depth first in document order, with inherited styles and
// accumulated transforms.

#include <vector>

#include "css/values/declaration.h"
#include "svg/clip.h"
#include "svg/records.h"
#include "svg/xml.h"

namespace qv::svg {

namespace detail {
struct Budget;
}

// The parse-time tables the walker reads, and the per-document caps.
struct SvgWalkContext {
  const SvgGradientMap& gradients;
  const SvgElementIndex& index;
  const std::vector<SvgCssRule>& rules;
  // The typed form of each rule's declarations, parallel to `rules`.
  const std::vector<css::values::TypedDeclarationBlock>& rule_blocks;
  detail::Budget& budget;
};

// The typed declarations of each rule, as the walker applies them.
std::vector<css::values::TypedDeclarationBlock> svg_rule_blocks(const std::vector<SvgCssRule>& rules);

// The element's own style over its parent's: presentation attributes, then
// matching rules (normal, then important), then the style attribute.
SvgStyle svg_element_style(const XmlElement& element, const SvgStyle& parent, const SvgWalkContext& context);

// Walks one element. `as_group` walks it as a `g` whatever its name (the
// document root, which is found in any letter case).
void svg_walk_element(std::vector<SvgItem>& items, const XmlElement& element, const SvgTransform& transform,
                      const SvgStyle& parent_style, const SvgWalkContext& context, bool as_group = false);

}  // namespace qv::svg
