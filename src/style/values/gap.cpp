#include "style/values/gap.h"

#include <optional>
#include <string>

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
  if (const Length length = tokens_to_length(tokens); length.is_set()) {
    d.gap = length;
    return;
  }
  const std::string serialized = serialize_tokens(tokens, false);
  const std::string_view text = trim_value(serialized);
  if (contains_var(text)) {
    d.gap_raw = std::string(text);
    return;
  }
  if (std::optional<std::string> name = first_var_name(tokens)) d.gap_raw = std::move(*name);
}

}  // namespace qv::style
