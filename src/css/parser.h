#pragma once
// Parsing CSS text into component values, stylesheets and declaration lists.
//
// Parsing never fails. Error recovery is always on: an invalid rule or
// declaration is dropped on its own and everything around it is kept. Every drop adds 1 to the counter
// "css.parse.dropped_rules" of the debug log handed in (and to the
// `dropped` field of the result). Nesting of blocks, functions and rules is
// capped at kMaxNestingDepth; a rule or declaration that goes deeper is
// dropped like any invalid one, so no input can exhaust the stack.
//
// Work is linear in the text at any nesting depth: each token is read a
// bounded number of times (`tokens_read` of the result tells how many reads
// a parse took). A text longer than kMaxCssTextBytes is refused whole before
// anything is allocated for it, and a parse that runs out of memory is
// refused the same way instead of throwing: the result is then empty,
// `refused` is set, and a "css.parse.refused" record and the counter
// "css.parse.refused_texts" go to the debug log.
//
// A leading byte-order mark (EF BB BF) is not part of the text: both entry
// points for stylesheets and declaration lists strip one. Code that joins
// several texts into one strips it from each piece (join_css_texts), since a
// mark inside a text is an ordinary character.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "css/rule.h"
#include "css/token.h"
#include "diag/diag_log.h"

namespace qv::css {

inline constexpr int kMaxNestingDepth = 256;

inline constexpr std::string_view kDroppedRulesCounter = "css.parse.dropped_rules";

inline constexpr std::size_t kMaxCssTextBytes = std::size_t{64} << 20;  // 64 MiB
inline constexpr std::string_view kRefusedTextsCounter = "css.parse.refused_texts";

// The text without one leading byte-order mark.
std::string_view strip_byte_order_mark(std::string_view text);
// The texts joined by line feeds, each without its leading byte-order mark.
std::string join_css_texts(std::span<const std::string_view> texts);

// A stylesheet text, top level: CDO and CDC are ignored there.
Stylesheet parse_stylesheet(std::string_view css, const diag::DiagLog& log = {});

struct ParsedDeclarations {
  DeclarationBlock declarations;
  std::uint64_t dropped = 0;
  // As in Stylesheet.
  std::uint64_t tokens_read = 0;
  bool refused = false;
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
