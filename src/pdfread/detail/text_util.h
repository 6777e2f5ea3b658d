#pragma once
// Internal to src/pdfread: the shared UTF-8 helpers under the names this
// folder uses.

#include <string>
#include <string_view>

#include "util/utf8.h"

namespace qv::pdfread::detail {

inline bool is_white_space(char32_t c) { return util::is_unicode_white_space(c); }
inline std::string utf8_lossy(std::string_view s) { return util::utf8_lossy(s); }
inline bool valid_utf8(std::string_view s) { return util::is_valid_utf8(s); }
inline std::string_view trim_white(std::string_view s) { return util::trim_unicode_white_space(s); }

inline std::string utf8_of(char32_t c) {
  std::string s;
  util::append_utf8(s, c);
  return s;
}

}  // namespace qv::pdfread::detail
