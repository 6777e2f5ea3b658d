/*
 * Recognises the CSS-wide keywords in a whole text and finds the first identifier in a token list.
 */
#include "style/values/writers.h"

namespace qv::style {

// Compares exactly, so callers trim and lower-case first, as apply_text_writer does.
std::optional<CssWideKeyword> css_wide_keyword(std::string_view lowered) {
  if (lowered == "inherit") return CssWideKeyword::Inherit;
  if (lowered == "initial") return CssWideKeyword::Initial;
  if (lowered == "unset") return CssWideKeyword::Unset;
  if (lowered == "revert") return CssWideKeyword::Revert;
  if (lowered == "revert-layer") return CssWideKeyword::RevertLayer;
  return std::nullopt;
}

std::optional<std::string> first_ident_lowercase(const css::TokenList& tokens) {
  for (const css::TokenListItem& item : tokens) {
    // Other tokens are skipped, not refused, so an identifier after a number is found.
    if (item.is_token(css::TokenKind::Ident)) return ascii_lowercase(item.token.text);
  }
  return std::nullopt;
}

}  // namespace qv::style
