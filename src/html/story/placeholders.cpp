// Whether an HTML band carries page placeholders where replacing them can
// change its layout (attribute values), not only its drawn text.
#include <array>

#include "html/dom/dom.h"
#include "html/story/story.h"

namespace qv::html {

bool html_has_page_placeholders(std::string_view fragment) {
  static constexpr std::array<std::string_view, 4> kPlaceholders = {"{page}", "{pages}", "{sum:", "{total:"};
  const Dom dom = Dom::parse(fragment);
  const NodeId root = dom.document();
  for (NodeId id = dom.next_in_subtree(root, root); id != kNoNode; id = dom.next_in_subtree(id, root)) {
    if (!dom.is_element(id)) continue;
    for (const Attribute& attribute : dom.node(id).attributes) {
      for (std::string_view placeholder : kPlaceholders) {
        if (attribute.value.find(placeholder) != std::string::npos) return true;
      }
    }
  }
  return false;
}

}  // namespace qv::html
