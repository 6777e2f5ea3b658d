#pragma once
// Parsing CSS text into component values, stylesheets and declaration lists.
//
// Parsing never fails. Error recovery is always on: an invalid rule or
// declaration is dropped on its own and everything around it is kept. Every drop adds 1 to the counter
// "css.parse.dropped_rules" of the debug log handed in (and to the
// `dropped` field of the result). Nesting of blocks, functions and rules is
// capped at kMaxNestingDepth; a rule or declaration that goes deeper is
// dropped like any invalid one, so no input can exhaust the stack.

#include <cstdint>
#include <string_view>

#include "css/rule.h"
#include "css/token.h"
#include "diag/diag_log.h"

namespace qv::css {

inline constexpr int kMaxNestingDepth = 256;

inline constexpr std::string_view kDroppedRulesCounter = "css.parse.dropped_rules";

// A stylesheet text, top level: CDO and CDC are ignored there.
Stylesheet parse_stylesheet(std::string_view css, const diag::DiagLog& log = {});

struct ParsedDeclarations {
  DeclarationBlock declarations;
  std::uint64_t dropped = 0;
};

// A declaration list such as a `style` attribute. Rules written inside it are
// dropped (and counted).
ParsedDeclarations parse_declaration_list(std::string_view text,
                                          const diag::DiagLog& log = {});

// The whole text as component values, comments dropped, whitespace kept.
// Nesting beyond kMaxNestingDepth is cut off: a function or block that
// starts there is kept without its contents, and `*too_deep` (when given) is
// set.
ComponentValues parse_component_values(std::string_view text, bool* too_deep = nullptr);

}  // namespace qv::css
