#pragma once
// Declarations applied by property name: the second chance for a
// declaration whose property the CSS parser does not type (break-*, orphans,
// content, counter-*, writing-mode, ... and custom properties), given as its
// name and its value's token list.

#include <string_view>

#include "css/token_list.h"
#include "style/record/declared_style.h"

namespace qv::style {

// Applies one declaration to `d`. `name` is compared byte for byte, so
// callers pass it ASCII-lower-cased, except a custom property ("--" first),
// whose name is a case-sensitive key and is passed as written: it goes to
// the one custom-property store. Any other name outside the table, and a
// value no reader accepts, leave the record as it was. Never fails.
void apply_unparsed_declaration(std::string_view name, const css::TokenList& tokens, DeclaredStyle& d);

}  // namespace qv::style
