#pragma once
// A light pass over HTML text, ahead of the HTML5 parser, that removes start
// tags (with their end tags) of elements that would open beyond a nesting
// bound. The parser's tree building costs time in proportion to the open
// element stack for every token, so an unbounded depth makes it quadratic
// and its tree deep enough to overflow a stack when freed. The same pass cuts
// the attributes of a tag past a cap: the parser's tokenizer compares each
// new attribute with all earlier ones of the tag, quadratic in their number.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::html::detail {

struct BoundedText {
  std::string text;
  std::size_t dropped_elements = 0;
  std::size_t dropped_attributes = 0;
};

// The text with over-deep elements and the attributes past the first
// `max_attributes` of each tag removed, or nothing when nothing is: the
// caller then parses the original text. Void elements and elements whose end
// tag may be omitted are not counted towards the depth.
std::optional<BoundedText> bound_nesting(std::string_view html, std::uint32_t max_depth,
                                         std::uint32_t max_attributes = 0xFFFFFFFFu);

}  // namespace qv::html::detail
