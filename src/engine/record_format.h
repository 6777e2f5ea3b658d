#pragma once
// Numbers of the engine's log records: the shortest decimal that reads back
// as the same value, never in exponent form and without a fraction part
// when integral (595.28, 612, 0.001). A NaN or an infinity is written null so
// that the record stays valid JSON.

#include <string>

namespace qv::engine {

std::string record_number(float value);
std::string record_number(double value);

// true / false.
inline const char* record_bool(bool value) { return value ? "true" : "false"; }

}  // namespace qv::engine
