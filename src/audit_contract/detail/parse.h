#pragma once
// Parsing of one registry text, shared by the three once-cells.

#include <string_view>

#include <nlohmann/json.hpp>

namespace qv::audit_contract::detail {

// Throws InternalError with "<message>: <reader error>" when the reader
// rejects the text.
nlohmann::json parse_registry_text(std::string_view text, std::string_view message);

}  // namespace qv::audit_contract::detail
