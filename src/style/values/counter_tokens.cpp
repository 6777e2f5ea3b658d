/*
 * Compares a word with the reserved keywords, and adds generated text to a flat string and an item
 * list in step.
 */
#include "style/values/counter_tokens.h"

#include "style/values/value_text.h"

namespace qv::style {

bool is_counter_name(std::string_view text) {
  if (text.empty()) return false;
  const std::string lowered = ascii_lowercase(text);
  return !(lowered == "none" || lowered == "inherit" || lowered == "initial" || lowered == "unset" ||
           lowered == "revert" || lowered == "revert-layer");
}

// content_text takes every non-empty piece, but items starts a new run after an item of another
// kind: a, b, a quote item, c give abc beside ab, quote, c.
void push_content_text(std::string_view text, std::string& content_text, std::vector<ContentItem>& items) {
  if (text.empty()) return;
  content_text += text;
  if (!items.empty()) {
    if (auto* last = std::get_if<ContentItem::Text>(&items.back().v)) {
      last->text += text;
      return;
    }
  }
  items.push_back(ContentItem{ContentItem::Text{std::string(text)}});
}

}  // namespace qv::style
