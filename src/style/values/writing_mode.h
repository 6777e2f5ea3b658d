#pragma once
// writing-mode, vertical-align and the container properties. Their codes are
// the record's: WritingMode 0..4 with 5 inherit, 6 initial, 7 not set;
// VerticalAlign 0..7 with 8 not set and no CSS-wide codes; container-type
// 0..3 with 4 inherit, 5 initial, 6 not set.
//
// Every reader trims the text and compares it ASCII-case-insensitively as a
// whole. None of them keeps a var() text.

#include <cstdint>
#include <string_view>

#include "style/record/declared_style.h"

namespace qv::style {

// Writes writing_mode, including the legacy values (lr, rl, lr-tb: horizontal;
// tb-rl: vertical-rl; tb, tb-lr: vertical-lr). inherit 5; initial, unset and
// revert 6; revert-layer not set with the flag; anything else changes nothing.
void parse_writing_mode(DeclaredStyle& d, std::string_view text);

// A keyword's code; initial, unset and revert give Baseline; inherit and
// everything else (lengths and percentages too) give 8, not set.
std::uint8_t parse_vertical_align(std::string_view text);

// A container-type code: inherit 4; initial, unset, revert, revert-layer 5;
// 6 for anything that is no container type.
std::uint8_t parse_container_type(std::string_view text);

// inherit; none and initial, unset, revert, revert-layer give the empty list
// (no names); otherwise the white-space separated names as written; NotSet
// for a text without a name.
ContainerNamesValue parse_container_name(std::string_view text);

// The container shorthand: <name> [ / <type> ]. A name part that names
// nothing keeps the earlier names; the type is Normal unless given (and a
// type that does not read is Normal too).
void apply_container_text(DeclaredStyle& d, std::string_view text);

}  // namespace qv::style
