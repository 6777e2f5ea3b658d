#include "style/values/gap.h"

#include <optional>
#include <string>
#include <vector>

#include "style/values/length.h"
#include "style/values/token_length.h"
#include "style/values/token_serialize.h"
#include "style/values/value_text.h"
#include "style/values/writers.h"

namespace qv::style {

void apply_gap_tokens(const css::TokenList& tokens, DeclaredStyle& d) {
  d.gap_raw.reset();
  apply_wide_keyword_length(tokens, d.gap);
  if (const std::optional<std::string> ident = first_ident_lowercase(tokens); ident && *ident == "normal") {
    d.gap = Length::zero();
    return;
  }
  const std::string serialized = serialize_tokens(tokens, false);
  const std::string_view text = trim_value(serialized);
  if (!contains_var(text)) {
    // A first value only the element can fold (calc(1ex + 5vw)) waits as
    // its text, to be read once the element's font and page are known.
    std::vector<std::string> pieces = split_top_level_whitespace(text);
    if (!pieces.empty() && needs_element_bases(pieces.front(), true)) {
      d.gap_raw = std::move(pieces.front());
      return;
    }
  }
  if (const Length length = tokens_to_length(tokens); length.is_set()) {
    d.gap = length;
    return;
  }
  if (contains_var(text)) {
    d.gap_raw = std::string(text);
    return;
  }
  if (std::optional<std::string> name = first_var_name(tokens)) d.gap_raw = std::move(*name);
}

}  // namespace qv::style
