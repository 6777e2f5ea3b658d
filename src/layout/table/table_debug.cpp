/*
 * Turns two environment variables into cached on/off switches for table layout tracing, and
 * supplies the text helpers and stderr writer such tracing needs. The number formatters use
 * to_chars, so the C locale cannot change their output.
 */
#include "layout/table/table_debug.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "util/utf8.h"

namespace qv::layout {
namespace {

// Folds only a, so b must already be lowercase: "TRUE" matches "true", but a b of "True" could
// never match.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

// The view points into the environment's own storage, so it must be used before the variable is
// modified.
std::optional<std::string_view> read_env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string_view(v);
}

}  // namespace

bool table_debug_switch_value(std::optional<std::string_view> raw) {
  if (!raw || !util::is_valid_utf8(*raw)) return false;
  const std::string_view v = util::trim_unicode_white_space(*raw);
  return v == "1" || ascii_iequals(v, "true") || ascii_iequals(v, "yes");
}

bool table_debug_enabled() {
  // Evaluated on the first call only; later changes to the environment have no effect.
  static const bool on = table_debug_switch_value(read_env("QUIREVANE_TABLE_DEBUG"));
  return on;
}

bool table_debug_verbose_enabled() {
  static const bool on = table_debug_switch_value(read_env("QUIREVANE_TABLE_DEBUG_VERBOSE"));
  return on;
}

std::string format_pt3(canvas::Pt value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value.to_f32(), std::chars_format::fixed, 3);
  return std::string(buf, r.ptr);
}

std::string format_shortest_f32(float value) {
  char buf[128];
  // Fixed format without a precision gives the fewest digits that round-trip, never an exponent:
  // 0.1f becomes "0.1".
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::string format_int_list(const std::vector<std::int64_t>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(values[i]);
  }
  out += "]";
  return out;
}

std::string format_bool_list(const std::vector<bool>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    out += values[i] ? "true" : "false";
  }
  out += "]";
  return out;
}

// Lowercase hex without padding; null gives "0x0".
std::string format_data_ptr(const void* address) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, reinterpret_cast<std::uintptr_t>(address), 16);
  return "0x" + std::string(buf, r.ptr);
}

// Adds no newline, so the caller must include one.
void write_debug_line(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace qv::layout
