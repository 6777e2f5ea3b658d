/*
 * Runs the rule groups over the facts of one HTML document and turns each outcome into a finding.
 * The facts are collected first, then put into one context with the engine's language and title,
 * which the groups read while appending to the same vector. A group describes a rule as a table
 * and calls emit with an outcome index to build the finding.
 */
#include "a11y/rules.h"

#include "a11y/detail/message_format.h"
#include "a11y/detail/rule_support.h"
#include "a11y/text.h"

namespace qv::a11y {
namespace detail {

void emit(std::vector<Finding>& findings, const RuleDef& rule, std::size_t outcome,
          std::vector<std::string> values, std::span<const std::string> args) {
  const RuleOutcome& o = rule.outcomes[outcome];
  std::vector<EvidenceItem> evidence;
  if (o.with_evidence) {
    EvidenceItem item;
    // Keys and values pair up by position and the shorter list ends the loop, so a rule must pass
    // its values in key order.
    for (std::size_t i = 0; i < rule.evidence_keys.size() && i < values.size(); ++i) {
      item.values.emplace_back(std::string(rule.evidence_keys[i]), std::move(values[i]));
    }
    if (!rule.selector.empty()) item.selector = std::string(rule.selector);
    evidence.push_back(std::move(item));
  }
  std::string message = format_message(o.message, args);
  // This exact combination goes to a helper that gets only id, verdict, severity, message and
  // evidence; an outcome with confidence "high", for example, is filled in field by field below.
  if (o.applicability == "applicable" && rule.verification_mode == "machine" && o.confidence == "certain" &&
      rule.stage == "post-emit" && rule.source == "quirevane") {
    push_engine_finding(findings, rule.id, o.verdict, o.severity, std::move(message), std::move(evidence));
    return;
  }
  Finding f;
  f.rule_id = std::string(rule.id);
  f.applicability = std::string(o.applicability);
  f.verification_mode = std::string(rule.verification_mode);
  f.verdict = std::string(o.verdict);
  f.severity = std::string(o.severity);
  f.confidence = std::string(o.confidence);
  f.stage = std::string(rule.stage);
  f.source = std::string(rule.source);
  f.message = std::move(message);
  f.evidence = std::move(evidence);
  findings.push_back(std::move(f));
}

}  // namespace detail

std::vector<Finding> run_engine_rules(const DomFacts& facts, const EngineView& engine,
                                      std::string_view profile) {
  detail::RuleContext ctx{facts, std::nullopt, std::nullopt, profile, ascii_lower(facts.body_text)};
  // An absent value stays nullopt, which the rules read as nothing to compare.
  if (engine.document_lang) ctx.document_lang = std::string(*engine.document_lang);
  if (engine.document_title) ctx.document_title = std::string(*engine.document_title);
  std::vector<Finding> findings;
  detail::run_document_rules(ctx, findings);
  detail::run_interaction_rules(ctx, findings);
  detail::run_reference_rules(ctx, findings);
  return findings;
}

A11yEngineResult evaluate_a11y_engine_rules(const EngineView& engine, std::string_view html,
                                            std::string_view profile) {
  A11yEngineResult result;
  result.facts = collect_dom_facts(html);
  result.findings = run_engine_rules(result.facts, engine, profile);
  result.profile = std::string(profile);
  return result;
}

}  // namespace qv::a11y
