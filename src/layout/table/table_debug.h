#pragma once
// The two table debugging switches (QUIREVANE_TABLE_DEBUG and
// QUIREVANE_TABLE_DEBUG_VERBOSE, each read once per process) and the number
// forms of the debugging lines written on standard error.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/geometry.h"

namespace qv::layout {

// On for "1" or any ASCII case of "true" or "yes", after trimming Unicode
// white space; off for anything else, an unset variable (none) and bytes
// that are not UTF-8.
bool table_debug_switch_value(std::optional<std::string_view> raw);

bool table_debug_enabled();
bool table_debug_verbose_enabled();

// The value as a 32-bit float with exactly three decimals ("123.500").
std::string format_pt3(canvas::Pt value);
// A float in its shortest decimal form that reads back to it, never with an
// exponent; whole values without a decimal point ("33.333332", "100").
std::string format_shortest_f32(float value);
// "[a, b, c]"; "[]" for none.
std::string format_int_list(const std::vector<std::int64_t>& values);
std::string format_bool_list(const std::vector<bool>& values);
// "0x" and the address in lower-case hexadecimal without leading zeros.
std::string format_data_ptr(const void* address);

// Writes one finished line (with its line feed) to standard error at once.
void write_debug_line(std::string_view line);

}  // namespace qv::layout
