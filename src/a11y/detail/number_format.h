#pragma once
// Locale-free number texts of evidence values, messages and scores.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace qv::a11y::detail {

inline std::string decimal(std::uint64_t n) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(buf, res.ptr);
}

inline std::string decimal_signed(std::int64_t n) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(buf, res.ptr);
}

// The shortest text that reads back to the same double (0.8, 1).
inline std::string shortest(double v) {
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

// Exactly three digits after the point (0.500).
inline std::string fixed3(double v) {
  char buf[352];  // room for any double in fixed notation
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
  return std::string(buf, res.ptr);
}

// Two decimals, halves away from zero.
inline double round2(double v) { return std::round(v * 100.0) / 100.0; }

inline const char* boolean(bool b) { return b ? "true" : "false"; }

}  // namespace qv::a11y::detail
