#pragma once
// The accessibility gate maps as built from a parsed audit registry; the
// public lookups build them once from the embedded registry.

#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace qv::audit_contract::detail {

using LevelMap = std::map<std::string, std::string, std::less<>>;
using ProfileOverrideMap = std::map<std::string, LevelMap, std::less<>>;

// Rule id (exact) to lower-cased "default_gate_level" ("warn" when that is not
// a text) for every entry whose id begins with "qv.a11y."; later entries win.
LevelMap build_a11y_default_map(const nlohmann::json& registry);

// Lower-cased profile name to its "qv.a11y." overrides (lower-cased levels);
// every profile gets an entry, also with no overrides.
ProfileOverrideMap build_a11y_override_map(const nlohmann::json& registry);

}  // namespace qv::audit_contract::detail
