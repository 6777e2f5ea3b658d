#pragma once
// Two small helpers that the counter and content readers share: the test
// for a word that can name a counter, and the joining of generated-content
// text into one text item per run.

#include <string>
#include <string_view>
#include <vector>

#include "style/record/values.h"

namespace qv::style {

// False for the empty text and for none and the CSS-wide keywords (ASCII
// case ignored); true for any other word. The text is not trimmed.
bool is_counter_name(std::string_view text);

// Appends a piece of generated text to `content_text` and to the item list:
// onto the last item when it is a Text item, else as a new Text item. An
// empty text changes nothing.
void push_content_text(std::string_view text, std::string& content_text, std::vector<ContentItem>& items);

}  // namespace qv::style
