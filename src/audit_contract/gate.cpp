/*
 * Answers which gate level applies to an audit or rule under a profile. Both families of ids
 * follow the same path: the profile's override is tried first, then a default. For "pmr." ids both
 * steps scan the constant tables here; for "qv.a11y." ids they read two maps built from the audit
 * registry on first use and kept for the process. The fallbacks differ: an unlisted paged-media id
 * gives "error", an unlisted accessibility id gives "warn". Profiles are compared in ASCII lower
 * case, ids exactly as given.
 */
#include "audit_contract/gate.h"

#include <array>

#include "audit_contract/detail/gate_maps.h"
#include "audit_contract/registry.h"

namespace qv::audit_contract {
namespace {

inline constexpr std::string_view kA11yPrefix = "qv.a11y.";

// Ids are compared on their length first, then on their bytes.
constexpr bool same_id(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The stated size has to match the rows: with fewer rows the array is padded with empty ones,
// which pmr_rule_table() would hand out. The storage is static, so spans and row pointers stay
// valid for the whole run.
constexpr std::array<PmrRuleDef, 13> kPmrRules{{
    {"pmr.doc.lang_present_valid", "document-semantics", "required", "machine", "high", "post-emit", 3.0, true},
    {"pmr.doc.title_present_nonempty", "document-semantics", "required", "machine", "high", "post-emit", 3.0, true},
    {"pmr.doc.metadata_engine_persistence", "document-semantics", "scored", "machine", "high", "post-emit", 4.0, true},
    {"pmr.layout.overflow_none", "paged-layout-integrity", "required", "machine", "critical", "post-render", 6.0, true},
    {"pmr.layout.known_loss_none_critical", "paged-layout-integrity", "required", "machine", "high", "post-render", 5.0, true},
    {"pmr.layout.page_count_target", "paged-layout-integrity", "scored", "machine", "high", "post-render", 4.0, true},
    {"pmr.forms.id_ref_integrity", "field-table-form-integrity", "required", "machine", "critical", "post-emit", 4.0, true},
    {"pmr.tables.semantic_table_headers", "field-table-form-integrity", "scored", "machine", "high", "post-emit", 4.0, true},
    {"pmr.signatures.text_semantics_present", "field-table-form-integrity", "scored", "machine", "medium", "pre-render", 3.0, true},
    {"pmr.cav.document_only_content", "field-table-form-integrity", "required", "machine", "critical", "post-emit", 3.0, true},
    {"pmr.artifacts.html_emitted", "artifact-packaging-reproducibility", "required", "machine", "high", "post-emit", 3.0, true},
    {"pmr.artifacts.css_emitted", "artifact-packaging-reproducibility", "required", "machine", "high", "post-emit", 3.0, true},
    {"pmr.artifacts.linked_css_reference", "artifact-packaging-reproducibility", "opportunity", "machine", "low", "post-emit", 2.0, false},
}};

struct PmrOverride {
  std::string_view profile;  // lower case
  std::string_view audit_id;
  std::string_view level;
};

// Of these rows only "cav" with the page count target changes the result of pmr_gate_level
// ("error" instead of the default "warn"); the others repeat the default but still make
// pmr_gate_override return a value.
constexpr std::array<PmrOverride, 4> kPmrOverrides{{
    {"strict", "pmr.artifacts.linked_css_reference", "warn"},
    {"transactional", "pmr.layout.page_count_target", "warn"},
    {"cav", "pmr.layout.page_count_target", "error"},
    {"cav", "pmr.cav.document_only_content", "error"},
}};

constexpr std::array<std::string_view, 3> kPmrWarnByDefault{
    "pmr.signatures.text_semantics_present",
    "pmr.artifacts.linked_css_reference",
    "pmr.layout.page_count_target",
};

// Touches only A to Z, so the bytes of non-ASCII UTF-8 characters pass unchanged and the locale
// has no effect: 'C' (67) becomes 67 - 65 + 97 = 99, 'c'.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_a11y_id(const nlohmann::json& id) {
  return id.is_string() && id.get_ref<const std::string&>().starts_with(kA11yPrefix);
}

const nlohmann::json* member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const detail::LevelMap& a11y_default_map() {
  // Built once even with concurrent first callers. If building throws, the static stays
  // uninitialised and the next call tries again.
  static const detail::LevelMap map = detail::build_a11y_default_map(audit_registry());
  return map;
}

const detail::ProfileOverrideMap& a11y_override_map() {
  static const detail::ProfileOverrideMap map = detail::build_a11y_override_map(audit_registry());
  return map;
}

}  // namespace

namespace detail {

LevelMap build_a11y_default_map(const nlohmann::json& registry) {
  LevelMap map;
  const nlohmann::json* entries = member(registry, "entries");
  // Unlike in the coverage count, a missing list is no error here: the map stays empty and the
  // default lookup answers "warn" for every rule.
  if (entries == nullptr || !entries->is_array()) return map;
  for (const nlohmann::json& entry : *entries) {
    const nlohmann::json* id = member(entry, "id");
    if (id == nullptr || !is_a11y_id(*id)) continue;
    const nlohmann::json* level = member(entry, "default_gate_level");
    map[id->get<std::string>()] =
        ascii_lower(level != nullptr && level->is_string() ? level->get_ref<const std::string&>()
                                                           : std::string_view("warn"));
  }
  return map;
}

ProfileOverrideMap build_a11y_override_map(const nlohmann::json& registry) {
  ProfileOverrideMap map;
  const nlohmann::json* profiles = member(registry, "profiles");
  if (profiles == nullptr || !profiles->is_object()) return map;
  // Object members iterate in ascending byte order of their names, so of two
  // names equal but for case the later one in that order replaces the other.
  for (const auto& [name, profile] : profiles->items()) {
    LevelMap inner;
    const nlohmann::json* overrides = member(profile, "overrides");
    if (overrides != nullptr && overrides->is_array()) {
      for (const nlohmann::json& item : *overrides) {
        const nlohmann::json* id = member(item, "id");
        const nlohmann::json* level = member(item, "level");
        // An override without a text level is dropped, not turned into "warn", so an earlier
        // override or the rule's default still applies.
        if (id == nullptr || !is_a11y_id(*id) || level == nullptr || !level->is_string()) continue;
        inner[id->get<std::string>()] = ascii_lower(level->get_ref<const std::string&>());
      }
    }
    // Replaces the whole inner map without merging: with profiles "CAV" and "cav", 'C' sorts
    // before 'c', so just the overrides of "cav" remain.
    map[ascii_lower(name)] = std::move(inner);
  }
  return map;
}

}  // namespace detail

std::span<const PmrRuleDef> pmr_rule_table() { return kPmrRules; }

const PmrRuleDef* pmr_rule(std::string_view audit_id) {
  for (const PmrRuleDef& rule : kPmrRules) {
    if (same_id(rule.id, audit_id)) return &rule;
  }
  return nullptr;
}

std::optional<GateLevel> pmr_gate_override(std::string_view profile, std::string_view audit_id) {
  const std::string lowered = ascii_lower(profile);
  for (const PmrOverride& o : kPmrOverrides) {
    // Only the caller's profile was lower-cased, so the table's profiles must be written in lower
    // case to be found.
    if (same_id(o.profile, lowered) && same_id(o.audit_id, audit_id)) return GateLevel(o.level);
  }
  return std::nullopt;
}

GateLevel pmr_gate_level(std::string_view profile, std::string_view audit_id) {
  if (auto level = pmr_gate_override(profile, audit_id)) return std::move(*level);
  // Reached only without an override. An id in no table, even a misspelt one, falls through to
  // "error".
  for (std::string_view id : kPmrWarnByDefault) {
    if (same_id(id, audit_id)) return "warn";
  }
  return "error";
}

GateLevel a11y_default_gate_level(std::string_view rule_id) {
  const detail::LevelMap& map = a11y_default_map();
  const auto it = map.find(rule_id);
  return it == map.end() ? GateLevel("warn") : it->second;
}

std::optional<GateLevel> a11y_profile_gate_override(std::string_view profile,
                                                    std::string_view rule_id) {
  const detail::ProfileOverrideMap& map = a11y_override_map();
  const auto profile_it = map.find(ascii_lower(profile));
  // An unknown profile and a known one without this rule both give nullopt, so callers cannot tell
  // them apart.
  if (profile_it == map.end()) return std::nullopt;
  const auto it = profile_it->second.find(rule_id);
  if (it == profile_it->second.end()) return std::nullopt;
  return it->second;
}

GateLevel a11y_gate_level(std::string_view profile, std::string_view rule_id) {
  // An override wins even when it is weaker than the default: a default of "error" with an
  // override of "warn" gives "warn".
  if (auto level = a11y_profile_gate_override(profile, rule_id)) return std::move(*level);
  return a11y_default_gate_level(rule_id);
}

}  // namespace qv::audit_contract
