#pragma once
// Document-order index over a parsed DOM: every node's position, the extent
// of its subtree, its lower-cased tag name and its text content as a view
// into one concatenation of all text nodes. Built once per document in
// linear time; every later question about an element's subtree or text is
// answered in constant time, so deep documents stay linear.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "a11y/dom_facts.h"
#include "html/dom/dom.h"

namespace qv::a11y::detail {

class DocumentIndex {
 public:
  explicit DocumentIndex(const html::Dom& dom);
  // Tags view into the DOM and into this object.
  DocumentIndex(const DocumentIndex&) = delete;
  DocumentIndex& operator=(const DocumentIndex&) = delete;

  const html::Dom& dom() const { return dom_; }
  // Positions run over every node in document order; 0 is the document.
  std::size_t size() const { return order_.size(); }
  html::NodeId node(std::size_t pos) const { return order_[pos]; }
  bool is_element(std::size_t pos) const { return dom_.is_element(order_[pos]); }
  // One past the last descendant of the node at `pos`.
  std::size_t subtree_end(std::size_t pos) const { return subtree_end_[pos]; }
  // Position of the parent, or `size()` for the document.
  std::size_t parent(std::size_t pos) const { return parent_[pos]; }
  // The local name, ASCII-lower-cased; empty for other nodes.
  std::string_view tag(std::size_t pos) const { return tags_[pos]; }
  std::optional<std::string_view> attribute(std::size_t pos, std::string_view name) const {
    return dom_.attribute(order_[pos], name);
  }

  // Text content: every text node below (and at) the node, in order.
  std::string_view text_content(std::size_t pos) const {
    return std::string_view(text_).substr(text_begin_[pos], text_begin_[subtree_end_[pos]] - text_begin_[pos]);
  }
  // Characters of the text content that are not white space.
  std::size_t visible_chars(std::size_t pos) const {
    return visible_before_[subtree_end_[pos]] - visible_before_[pos];
  }
  bool text_blank(std::size_t pos) const { return visible_chars(pos) == 0; }
  // Where the text content of `pos` starts in the concatenation of every
  // text node's data, in document order.
  std::size_t text_offset(std::size_t pos) const { return text_begin_[pos]; }

 private:
  const html::Dom& dom_;
  std::vector<html::NodeId> order_;
  std::vector<std::size_t> subtree_end_;
  std::vector<std::size_t> parent_;
  std::vector<std::string_view> tags_;
  std::deque<std::string> lowered_tags_;  // owns the tags that had capitals
  std::string text_;
  std::vector<std::size_t> text_begin_;      // size() + 1 entries
  std::vector<std::size_t> visible_before_;  // size() + 1 entries
};

// The role attribute trimmed and ASCII-lower-cased; empty when absent.
std::string role_value(const DocumentIndex& index, std::size_t pos);
// A non-blank "aria-label", or an "aria-labelledby" with a token.
bool has_aria_name(const DocumentIndex& index, std::size_t pos);
// For "img" and "svg".
bool is_decorative_image(const DocumentIndex& index, std::size_t pos);
bool has_image_text_alternative(const DocumentIndex& index, std::size_t pos);

// The text content of every "figcaption" below the figure, in order;
// `figcaptions` lists the positions of all of them in the document.
std::vector<std::string_view> collect_figcaption_texts(const DocumentIndex& index,
                                                       std::span<const std::size_t> figcaptions,
                                                       std::size_t figure_pos);
// The word sets of figure captions (`token_set` of the figure's figcaption
// texts joined with a space), gathered as interned word ids so that nested
// figures and captions cost integer steps, not new strings.
class CaptionWords {
 public:
  // `figcaptions`: the positions of every figcaption, in order.
  CaptionWords(const DocumentIndex& index, std::span<const std::size_t> figcaptions);
  // Gathers the figure's caption words; returns how many there are.
  std::size_t gather(std::size_t figure);
  // Whether the last gathered set holds `word`.
  bool contains(const std::string& word) const;
  // The last gathered set, sorted.
  std::vector<std::string> gathered() const;

 private:
  std::uint32_t intern(std::string word);
  void mark(std::uint32_t id);

  const DocumentIndex& index_;
  std::span<const std::size_t> figcaptions_;
  // Words of the caption text, by position in the text stream.
  std::vector<std::size_t> begins_;
  std::vector<std::size_t> ends_;
  std::vector<std::uint32_t> span_ids_;
  std::unordered_map<std::string, std::uint32_t> ids_;
  std::vector<std::string> words_;          // by id
  std::vector<std::uint32_t> generation_of_;  // by id: the gather that last marked it
  std::vector<std::uint32_t> marked_;
  std::uint32_t generation_ = 0;
};

// The passes that fill the figure_* and the dl_* fields, in that order.
void figure_pass(const DocumentIndex& index, DomFacts& facts);
void description_list_scan(const DocumentIndex& index, DomFacts& facts);

}  // namespace qv::a11y::detail
