#pragma once
// The embedded audit registries and the contract identity. Three JSON texts
// are compiled into the library (nothing is read from disk at run time); each
// is parsed, and its SHA-256 digest computed, once per process on first use,
// safely under concurrent first use, and kept unchanged until the process
// ends. Parsed objects iterate their keys in ascending byte order.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/sha256.h"

namespace qv::audit_contract {

inline constexpr std::string_view kContractId = "quirevane.audit_contract";
inline constexpr std::string_view kContractVersion = "1";

inline constexpr std::string_view kAuditRegistryId = "quirevane.audit_registry.v1";
inline constexpr std::string_view kWcag20aaRegistryId = "wcag20aa_registry.v1";
inline constexpr std::string_view kSection508HtmlRegistryId = "section508_html_registry.v1";

using util::sha256_hex;

// The stored text of the registry with exactly this schema id (case-sensitive,
// untrimmed); nullopt for any other text. The view lives as long as the
// process.
std::optional<std::string_view> registry_text(std::string_view schema_id);

// The parsed registries. A text the reader rejects throws InternalError with
// the registry's "... must be valid JSON-formatted YAML" message and the
// reader's error.
const nlohmann::json& audit_registry();
const nlohmann::json& wcag20aa_registry();
const nlohmann::json& section508_html_registry();

// sha256_hex of each stored text, byte for byte (line ends included).
const std::string& audit_registry_sha256();
const std::string& wcag20aa_registry_sha256();
const std::string& section508_html_registry_sha256();

// sha256_hex of the contract id, the contract version and each registry's id
// and digest, joined by LF with no LF after the last field.
const std::string& contract_fingerprint();

struct RegistryDigest {
  std::string id;
  std::string sha256;
  bool operator==(const RegistryDigest&) const = default;
};

struct AuditContractInfo {
  std::string contract_id;
  std::string contract_version;
  std::string contract_fingerprint;
  // Always the audit, WCAG and Section 508 registries, in that order.
  std::array<RegistryDigest, 3> registries;
  bool operator==(const AuditContractInfo&) const = default;
};

// A fresh record with copies of the fingerprint and the digests.
AuditContractInfo audit_contract_info();

// The elements of the entry's "quirevane_rule_mapping" list that are JSON
// objects, in order; empty when the entry is not an object or the member is
// missing or not a list. The pointers are never null and point into `entry`.
std::vector<const nlohmann::json*> rule_mappings(const nlohmann::json& entry);

}  // namespace qv::audit_contract
