#pragma once
// letter-spacing and word-spacing, tab-size and text-indent. A value the
// parser cannot read goes to the property's token writer, which takes the
// CSS-wide keywords (and normal for the spacings) and ignores everything
// else; the texts holding var() are kept by the unparsed appliers.

#include <string_view>

#include "css/token_list.h"
#include "style/record/declared_style.h"

namespace qv::style {

// A text-indent value: the length and its two keywords. `length` NotSet
// means the text is no text-indent.
struct TextIndent {
  Length length;
  bool hanging = false;
  bool each_line = false;
  friend bool operator==(const TextIndent&, const TextIndent&) = default;
};

// normal is 0 pt; otherwise whatever parse_length reads (negative lengths,
// percentages, em, rem and calc() mixes); NotSet for anything else.
Length parse_spacing(std::string_view text);

// inherit, unset, revert Inherit; initial Initial; a number of zero or more
// (either sign of zero, exponents allowed) as that many space widths; else a
// length tab_size_length_allowed accepts; NotSet for anything else
// (revert-layer included: the token writer takes it).
TabSize parse_tab_size(std::string_view text);

// Points, em and rem of zero or more, and calc() mixes without a percentage
// whose other parts are each zero or more.
bool tab_size_length_allowed(const Length& length);

// One length with hanging and each-line in any order, each at most once; a
// lone inherit, unset or revert gives Inherit and initial Initial (both
// flags false). Length NotSet for anything else.
TextIndent parse_text_indent(std::string_view text);

// Token writers (first identifier only): letter-spacing (a) and
// word-spacing (b): inherit, unset, revert Inherit; initial and normal
// 0 pt; revert-layer not set with the flag.
void apply_normal_keyword_token_a(const css::TokenList& tokens, DeclaredStyle& d);
void apply_normal_keyword_token_b(const css::TokenList& tokens, DeclaredStyle& d);
// tab-size: inherit, unset, revert Inherit; initial Initial; revert-layer
// not set with the flag.
void apply_wide_keyword_token_e(const css::TokenList& tokens, DeclaredStyle& d);
// text-indent: inherit, unset, revert Inherit and initial Initial, both
// keyword flags false; revert-layer not set with the flag, the keyword flags
// untouched.
void apply_wide_keyword_token_d(const css::TokenList& tokens, DeclaredStyle& d);

}  // namespace qv::style
