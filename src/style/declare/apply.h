#pragma once
// Declaration application: typed declaration blocks of the CSS parser into
// the sparse declared records that rule collection keeps and the cascade
// lays over elements. It runs once per rule when a stylesheet is compiled
// (and once per style attribute), never per element.
//
// Nothing is reported: a declaration that cannot be applied leaves the
// record exactly as it was, and the walk goes on with the next one. Later
// declarations of one list overwrite earlier ones field by field.

#include <span>
#include <string_view>

#include "css/values/color.h"
#include "css/values/declaration.h"
#include "style/record/declared_style.h"

namespace qv::style {

// The two records of one declaration block.
struct DeclaredStylePair {
  DeclaredStyle normal;     // the declarations without !important
  DeclaredStyle important;  // the !important ones
};

// Two empty records, the block's normal list applied to the first and its
// important list to the second. The block is only read.
DeclaredStylePair declarations_to_style_pair(const css::values::TypedDeclarationBlock& block);

// Applies the declarations to `out` in list order, one walk, each
// declaration handled before the next: ignored typed values and `all` change
// nothing; other typed values go to their property's applier; unparsed
// values (CSS-wide keywords, var(), env(), values outside the grammar) and
// custom or unknown properties to their token-list handling.
void apply_declarations(std::span<const css::values::TypedDeclarationForm> declarations,
                        DeclaredStyle& out);

// The same for parsed declarations: each is typed, applied and its typed
// form dropped before the next one is typed, so that a long list never holds
// all its typed forms at once (one typed form is several hundred bytes, far
// more than the text it comes from). A declaration whose typing runs out of
// memory is skipped alone, as type_declaration_block skips it.
void apply_parsed_declarations(std::span<const css::Declaration> declarations, DeclaredStyle& out);

// type_declaration, except that a typed value holding a length only the
// element can fold (calc(10vw + 2ex), min(10vw, 10ex)) comes back as the
// unparsed declaration of its tokens: the property keeps the text pending
// until the element's font and page are known.
css::values::TypedDeclarationForm type_declaration_for_style(const css::Declaration& declaration);

// type_declaration_block with type_declaration_for_style.
css::values::TypedDeclarationBlock type_declaration_block_for_style(const css::DeclarationBlock& block);

// The colour rule applied to one border colour side: a colour that reads
// back from its CSS text is stored (blended over white, since the record
// keeps no alpha), a text waiting for var() or color-mix() is kept as the
// side's pending text, and currentcolor stores CurrentColor. Side 0 also
// writes the whole-border slot.
void apply_border_color_side(DeclaredStyle& d, BoxSide side, const css::values::CssColor& color);

// True when the text holds "conic-gradient(" (the repeating form included)
// in any ASCII letter case.
bool contains_conic_gradient(std::string_view text);

}  // namespace qv::style
