#pragma once

#include <span>
#include <string>
#include <string_view>

namespace qv::a11y::detail {

// Each "{}" of `format` replaced by the next argument; placeholders beyond
// the arguments stay as written.
inline std::string format_message(std::string_view format, std::span<const std::string> args) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t pos = 0; pos < format.size();) {
    if (format.compare(pos, 2, "{}") == 0 && next < args.size()) {
      out += args[next++];
      pos += 2;
    } else {
      out += format[pos++];
    }
  }
  return out;
}

}  // namespace qv::a11y::detail
