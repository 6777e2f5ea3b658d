/*
 * Gives access to the three registries compiled into the library, as raw text, as parsed JSON and
 * as SHA-256 digests, and joins the digests into one contract fingerprint. The parsed values and
 * the hashes are each computed on first use from the same embedded bytes and then handed out by
 * reference for the rest of the process. The fingerprint pulls in the three digests by itself, so
 * callers need no particular order.
 */
#include "audit_contract/registry.h"

#include "audit_contract/detail/embedded_registries.h"
#include "audit_contract/detail/parse.h"
#include "audit_contract/internal_error.h"

namespace qv::audit_contract {
namespace {

// The size must be passed in, because the bytes have no terminator to measure by. The view copies
// nothing and refers to the static array.
std::string_view as_text(const unsigned char* bytes, std::size_t size) {
  return {reinterpret_cast<const char*>(bytes), size};
}

std::string_view audit_text() {
  return as_text(detail::kAuditRegistryText, detail::kAuditRegistryTextSize);
}
std::string_view wcag_text() {
  return as_text(detail::kWcag20aaRegistryText, detail::kWcag20aaRegistryTextSize);
}
std::string_view s508_text() {
  return as_text(detail::kSection508HtmlRegistryText, detail::kSection508HtmlRegistryTextSize);
}

}  // namespace

namespace detail {

nlohmann::json parse_registry_text(std::string_view text, std::string_view message) {
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    throw InternalError(std::string(message) + ": " + e.what());
  }
}

}  // namespace detail

std::optional<std::string_view> registry_text(std::string_view schema_id) {
  if (schema_id == kAuditRegistryId) return audit_text();
  if (schema_id == kWcag20aaRegistryId) return wcag_text();
  if (schema_id == kSection508HtmlRegistryId) return s508_text();
  return std::nullopt;
}

// Function-local statics are the once-cells: the first caller computes the
// value while concurrent first callers wait, and later reads take no lock.

const nlohmann::json& audit_registry() {
  // A failed parse throws and leaves the static uninitialised, so a later call parses again.
  static const nlohmann::json value = detail::parse_registry_text(
      audit_text(), "embedded audit registry must be valid JSON-formatted YAML");
  return value;
}

const nlohmann::json& wcag20aa_registry() {
  static const nlohmann::json value = detail::parse_registry_text(
      wcag_text(), "embedded wcag20aa registry must be valid JSON-formatted YAML");
  return value;
}

const nlohmann::json& section508_html_registry() {
  static const nlohmann::json value = detail::parse_registry_text(
      s508_text(), "embedded section508 html registry must be valid JSON-formatted YAML");
  return value;
}

const std::string& audit_registry_sha256() {
  // Hashes the text and not the parsed value, so a change in white space alone gives another
  // digest.
  static const std::string value = sha256_hex(audit_text());
  return value;
}

const std::string& wcag20aa_registry_sha256() {
  static const std::string value = sha256_hex(wcag_text());
  return value;
}

const std::string& section508_html_registry_sha256() {
  static const std::string value = sha256_hex(s508_text());
  return value;
}

const std::string& contract_fingerprint() {
  static const std::string value = [] {
    // The order of the fields is part of the fingerprint. The views of the digests stay valid
    // because they refer to function-local statics.
    const std::string_view fields[] = {
        kContractId,
        kContractVersion,
        kAuditRegistryId,
        audit_registry_sha256(),
        kWcag20aaRegistryId,
        wcag20aa_registry_sha256(),
        kSection508HtmlRegistryId,
        section508_html_registry_sha256(),
    };
    util::Sha256 hasher;
    for (std::size_t i = 0; i < std::size(fields); ++i) {
      // The separator keeps field borders distinct, so "ab", "c" and "a", "bc" hash differently;
      // eight fields get seven newlines and none at the end.
      if (i > 0) hasher.update("\n");
      hasher.update(fields[i]);
    }
    return hasher.finish_hex();
  }();
  return value;
}

AuditContractInfo audit_contract_info() {
  return AuditContractInfo{
      std::string(kContractId),
      std::string(kContractVersion),
      contract_fingerprint(),
      {{
          {std::string(kAuditRegistryId), audit_registry_sha256()},
          {std::string(kWcag20aaRegistryId), wcag20aa_registry_sha256()},
          {std::string(kSection508HtmlRegistryId), section508_html_registry_sha256()},
      }},
  };
}

std::vector<const nlohmann::json*> rule_mappings(const nlohmann::json& entry) {
  std::vector<const nlohmann::json*> out;
  if (!entry.is_object()) return out;
  const auto it = entry.find("quirevane_rule_mapping");
  if (it == entry.end() || !it->is_array()) return out;
  for (const nlohmann::json& element : *it) {
    // Elements other than objects are skipped. The pointers lead into `entry`, so it must outlive
    // them and stay unchanged meanwhile.
    if (element.is_object()) out.push_back(&element);
  }
  return out;
}

}  // namespace qv::audit_contract
