#pragma once
// UTF-8 helpers of the PDF writer.

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::pdf::detail {

// Decodes the scalar value at text[i] and advances i; a malformed or
// truncated sequence yields U+FFFD and advances by one byte.
char32_t next_code_point(std::string_view text, std::size_t& i);

bool is_unicode_whitespace(char32_t c);

// True when every byte belongs to a well-formed UTF-8 sequence.
bool is_valid_utf8(std::string_view text);

// Leading and trailing Unicode white space removed.
std::string_view trim_unicode_whitespace(std::string_view text);

// Appends c as UTF-16 code units, each four upper-case hexadecimal digits.
void append_utf16_hex(std::string& out, char32_t c);

}  // namespace qv::pdf::detail
