#pragma once
// Rules are data: each rule's id, mode, stage, source, selector, evidence
// keys and its possible outcomes (verdict, severity, confidence, message)
// sit in a table; the code of a rule only picks the outcome and supplies the
// evidence values and message arguments.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "a11y/dom_facts.h"
#include "a11y/findings.h"

namespace qv::a11y::detail {

struct RuleContext {
  const DomFacts& facts;
  std::optional<std::string> document_lang;
  std::optional<std::string> document_title;
  std::string_view profile;
  std::string lowered_body;  // body_text with ASCII capitals lowered
};

struct RuleOutcome {
  std::string_view applicability;
  std::string_view verdict;
  std::string_view severity;
  std::string_view confidence;
  std::string_view message;  // "{}" marks an argument
  bool with_evidence;
};

struct RuleDef {
  std::string_view id;
  std::string_view verification_mode;
  std::string_view stage;
  std::string_view source;
  std::string_view selector;  // empty: the evidence item has none
  std::span<const std::string_view> evidence_keys;
  std::span<const RuleOutcome> outcomes;
};

// Appends the finding of `outcome` (an index into rule.outcomes). `values`
// match rule.evidence_keys one for one.
void emit(std::vector<Finding>& findings, const RuleDef& rule, std::size_t outcome,
          std::vector<std::string> values = {}, std::span<const std::string> args = {});

// Rules 1 to 9, 10 to 16 and 17 to 22, each group in its order.
void run_document_rules(const RuleContext& ctx, std::vector<Finding>& findings);
void run_interaction_rules(const RuleContext& ctx, std::vector<Finding>& findings);
void run_reference_rules(const RuleContext& ctx, std::vector<Finding>& findings);

}  // namespace qv::a11y::detail
