#pragma once
// UTF-8 helpers of the CSS layer.

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::css::detail {

void append_utf8(std::string& out, char32_t cp);

// Length of the sequence that starts with this lead byte (1 for a stray
// continuation byte, so that scanning always advances).
std::size_t utf8_length(char lead);

// Decodes the code point at `pos` of a valid UTF-8 text and advances `pos`.
char32_t decode_utf8(std::string_view text, std::size_t& pos);

// Input preprocessing: CR LF, CR and FF become LF; NUL, surrogates and
// malformed UTF-8 become U+FFFD. The result is always valid UTF-8.
std::string preprocess(std::string_view text);
// False when preprocess would give the text unchanged.
bool needs_preprocessing(std::string_view text);

}  // namespace qv::css::detail
