#pragma once
// Coverage over given parsed registries; the public builders pass the
// embedded ones.

#include <span>

#include <nlohmann/json.hpp>

#include "audit_contract/coverage.h"

namespace qv::audit_contract::detail {

Wcag20aaCoverage wcag20aa_coverage_of(const nlohmann::json& wcag_registry,
                                      std::span<const RuleVerdict> results);

Section508HtmlCoverage section508_html_coverage_of(const nlohmann::json& section508_registry,
                                                   const nlohmann::json& wcag_registry,
                                                   std::span<const RuleVerdict> results);

}  // namespace qv::audit_contract::detail
