/*
 * Flattens a parsed DOM into arrays indexed by document position and answers questions about
 * accessible names and images from them. The constructor lays the nodes out in preorder, records
 * running text offsets and visible character counts, then derives subtree ends from the parent
 * links. The functions after it read attributes only. The DOM must outlive the index, which keeps
 * a reference to it and views of its tag names.
 */
#include "a11y/detail/document_index.h"

#include "a11y/text.h"
#include "util/utf8.h"

namespace qv::a11y::detail {
namespace {

std::size_t visible_char_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const util::Utf8Char c = util::decode_utf8(text, pos);
    if (!util::is_unicode_white_space(c.code)) ++n;
    pos += c.length;
  }
  return n;
}

bool has_ascii_capital(std::string_view s) {
  for (char c : s) {
    if (c >= 'A' && c <= 'Z') return true;
  }
  return false;
}

}  // namespace

DocumentIndex::DocumentIndex(const html::Dom& dom) : dom_(dom) {
  const html::NodeId root = dom.document();
  order_.reserve(dom.size());
  for (html::NodeId id = root; id != html::kNoNode; id = dom.next_in_subtree(id, root)) order_.push_back(id);

  const std::size_t n = order_.size();
  std::vector<std::size_t> position_of(dom.size(), n);
  for (std::size_t p = 0; p < n; ++p) position_of[order_[p]] = p;

  parent_.assign(n, n);
  tags_.assign(n, std::string_view());
  text_begin_.assign(n + 1, 0);
  visible_before_.assign(n + 1, 0);
  std::size_t visible = 0;
  for (std::size_t p = 0; p < n; ++p) {
    const html::Node& node = dom.node(order_[p]);
    if (node.parent != html::kNoNode) parent_[p] = position_of[node.parent];
    text_begin_[p] = text_.size();
    visible_before_[p] = visible;
    if (node.kind == html::NodeKind::Element) {
      const std::string_view name = node.name_or_data;
      if (has_ascii_capital(name)) {
        // A deque keeps its elements in place when it grows at the end, so the views taken here
        // stay valid; a vector could move short strings and leave them dangling.
        lowered_tags_.push_back(ascii_lower(name));
        tags_[p] = lowered_tags_.back();
      } else {
        tags_[p] = name;
      }
    } else if (node.kind == html::NodeKind::Text) {
      text_ += node.name_or_data;
      visible += visible_char_count(node.name_or_data);
    }
  }
  // The extra last entry lets a subtree that ends at n get its length by the same subtraction as
  // the others.
  text_begin_[n] = text_.size();
  visible_before_[n] = visible;

  // Preorder: a subtree is its root's position and the sizes of its children.
  std::vector<std::size_t> extent(n, 1);
  // Going backwards, a node's extent is final before it is added to its parent's. With 1 the
  // parent of leaves 2 and 3, extent[1] becomes 3 and its subtree ends at 4. Position 0 is left
  // out because its parent entry is n, outside the array.
  for (std::size_t p = n; p-- > 1;) extent[parent_[p]] += extent[p];
  subtree_end_.resize(n);
  for (std::size_t p = 0; p < n; ++p) subtree_end_[p] = p + extent[p];
}

std::string role_value(const DocumentIndex& index, std::size_t pos) {
  const auto role = index.attribute(pos, "role");
  return role ? ascii_lower(trim(*role)) : std::string();
}

bool has_aria_name(const DocumentIndex& index, std::size_t pos) {
  const auto label = index.attribute(pos, "aria-label");
  if (label && !is_blank(*label)) return true;
  const auto labelledby = index.attribute(pos, "aria-labelledby");
  return labelledby && !is_blank(*labelledby);
}

bool is_decorative_image(const DocumentIndex& index, std::size_t pos) {
  const std::string role = role_value(index, pos);
  if (role == "none" || role == "presentation") return true;
  const auto hidden = index.attribute(pos, "aria-hidden");
  if (hidden && is_aria_true(*hidden)) return true;
  const auto decorative = index.attribute(pos, "data-qv-a11y-decorative");
  if (decorative && is_aria_true(*decorative)) return true;
  const auto alt = index.attribute(pos, "alt");
  // An "alt" of spaces is not empty here, yet `has_image_text_alternative` rejects it as blank, so
  // it counts for neither test.
  return alt && alt->empty();
}

bool has_image_text_alternative(const DocumentIndex& index, std::size_t pos) {
  if (has_aria_name(index, pos)) return true;
  const auto alt = index.attribute(pos, "alt");
  return alt && !is_blank(*alt);
}

}  // namespace qv::a11y::detail
