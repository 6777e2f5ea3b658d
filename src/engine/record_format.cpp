#include "engine/record_format.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace qv::engine {
namespace {

template <class F>
std::string shortest_fixed(F value) {
  if (!std::isfinite(value)) return "null";
  if (value == 0) return "0";  // also -0
  // The largest finite double in fixed form has 309 integer digits.
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (res.ec != std::errc{}) return "null";
  return std::string(buf, res.ptr);
}

}  // namespace

std::string record_number(float value) { return shortest_fixed(value); }
std::string record_number(double value) { return shortest_fixed(value); }

}  // namespace qv::engine
