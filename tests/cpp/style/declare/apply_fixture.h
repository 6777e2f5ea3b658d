#pragma once
// Declaration blocks from CSS text, applied the way rule collection does.

#include <string_view>

#include "css/parser.h"
#include "css/values/declaration.h"
#include "style/declare/apply.h"
#include "style/record/declared_style.h"

namespace qv::style::test {

inline DeclaredStylePair declare_pair(std::string_view css) {
  const css::ParsedDeclarations parsed = css::parse_declaration_list(css);
  return declarations_to_style_pair(css::values::type_declaration_block(parsed.declarations));
}

// The normal record of a declaration list.
inline DeclaredStyle declare(std::string_view css) { return declare_pair(css).normal; }

// The declarations applied over an existing record.
inline void declare_into(DeclaredStyle& d, std::string_view css) {
  const css::ParsedDeclarations parsed = css::parse_declaration_list(css);
  const css::values::TypedDeclarationBlock block = css::values::type_declaration_block(parsed.declarations);
  apply_declarations(block.normal, d);
}

inline constexpr float kEps = 1e-5f;

}  // namespace qv::style::test
