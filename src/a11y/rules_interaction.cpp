// Rules 10 to 16: description lists, form labels and errors, focus order,
// link purpose and sensory instructions.

#include "a11y/detail/number_format.h"
#include "a11y/detail/rule_support.h"
#include "a11y/rules.h"
#include "a11y/text.h"

namespace qv::a11y::detail {
namespace {

constexpr std::string_view kPass = "pass";
constexpr std::string_view kFail = "fail";
constexpr std::string_view kWarn = "warn";
constexpr std::string_view kNa = "not_applicable";
constexpr std::string_view kApplicable = "applicable";

// Rules 10 and 11: the warning (0) or the pass (1).
constexpr std::size_t kSeedWarn = 0;
// Shared by both description-list rules and the sensory rule, so their tables must put the warning
// first and the pass second.
constexpr std::size_t kSeedPass = 1;

constexpr std::string_view kFragmentationKeys[] = {"dl_block_count", "dl_fragmentation_count"};
// There is no not-applicable row, so a document without description lists passes with both counts
// at zero.
constexpr RuleOutcome kFragmentationOutcomes[] = {
    {kApplicable, kWarn, "medium", "high",
     "Adjacent description-list siblings detected; consolidate into a single logical list where possible.", true},
    {kApplicable, kPass, "medium", "high", "No adjacent description-list fragmentation detected.", true},
};
constexpr RuleDef kFragmentationRule{"qv.a11y.dl.fragmentation_seed", "machine", "post-emit", "quirevane",
                                     "", kFragmentationKeys, kFragmentationOutcomes};

constexpr std::string_view kGroupKeys[] = {"dl_block_count", "dl_group_consistency_count"};
constexpr RuleOutcome kGroupOutcomes[] = {
    {kApplicable, kWarn, "medium", "high",
     "Repeated tiny description-list groups detected with similar structure; unify group semantics.", true},
    {kApplicable, kPass, "medium", "high", "Description-list grouping consistency looks stable.", true},
};
constexpr RuleDef kGroupRule{"qv.a11y.dl.group_consistency_seed", "machine", "post-emit", "quirevane",
                             "", kGroupKeys, kGroupOutcomes};

// Rules 12 and 13: not applicable (0), fail (1), pass (2).
constexpr std::size_t kFormNa = 0;
// Shared by the label and the error table, which both keep the order not applicable, fail, pass.
constexpr std::size_t kFormFail = 1;
constexpr std::size_t kFormPass = 2;

constexpr std::string_view kLabelKeys[] = {"form_control_count", "unlabeled_form_control_count"};
// With no form controls the finding has no evidence; the message already says that none were
// found.
constexpr RuleOutcome kLabelOutcomes[] = {
    {kNa, kNa, "low", "high", "No form controls detected; labels/instructions rule not applicable.", false},
    {kApplicable, kFail, "high", "medium", "Unlabeled form controls detected.", true},
    {kApplicable, kPass, "medium", "medium", "Detected form controls have label/ARIA naming signals.", true},
};
constexpr RuleDef kLabelRule{"qv.a11y.forms.labels_or_instructions_present", "hybrid", "post-emit", "quirevane",
                             "", kLabelKeys, kLabelOutcomes};

// These counts cover only controls marked invalid, so the evidence does not give the total number
// of controls.
constexpr std::string_view kErrorKeys[] = {"invalid_form_control_count", "unidentified_error_form_control_count"};
constexpr RuleOutcome kErrorOutcomes[] = {
    {kNa, kNa, "low", "high", "No invalid form controls detected; error-identification rule not applicable.", false},
    {kApplicable, kFail, "high", "medium",
     "Invalid form controls without associated error-identification text detected.", true},
    {kApplicable, kPass, "medium", "medium",
     "Invalid form controls expose associated error-identification text signals.", true},
};
constexpr RuleDef kErrorRule{"qv.a11y.forms.error_identification_present", "hybrid", "post-emit", "quirevane",
                             "", kErrorKeys, kErrorOutcomes};

// Rule 14.
constexpr std::string_view kFocusKeys[] = {"interactive_focus_target_count", "link_count", "form_control_count",
                                           "tabindex_attr_count", "positive_tabindex_count",
                                           "invalid_tabindex_count"};
// Same order as kFocusOutcomes; the two warnings are kept apart so that each has its own message.
enum FocusOutcome : std::size_t { kFocusNa, kFocusPositive, kFocusInvalid, kFocusPass };
// Unlike the label, error and link tables, the not-applicable row keeps its evidence, so tabindex
// counts remain visible when there are no links or form controls.
constexpr RuleOutcome kFocusOutcomes[] = {
    {kNa, kNa, "medium", "high",
     "No interactive links or form controls detected; focus-order seed not applicable.", true},
    {kApplicable, kWarn, "medium", "medium",
     "Positive tabindex values detected; focus order may diverge from DOM order and requires manual review.", true},
    {kApplicable, kWarn, "medium", "medium",
     "Invalid tabindex values detected; focus order behavior may be inconsistent and requires manual review.", true},
    {kApplicable, kPass, "medium", "medium",
     "No positive/invalid tabindex focus-order override signals detected for interactive content.", true},
};
constexpr RuleDef kFocusRule{"qv.a11y.focus.order_seed", "hybrid", "post-emit", "quirevane",
                             "", kFocusKeys, kFocusOutcomes};

// Rule 15.
constexpr std::string_view kLinkKeys[] = {"link_count", "unnamed_link_count", "generic_link_text_count"};
// The index into kLinkOutcomes, running from not applicable through the worst case to the pass.
enum LinkOutcome : std::size_t { kLinkNa, kLinkFail, kLinkWarn, kLinkPass };
constexpr RuleOutcome kLinkOutcomes[] = {
    {kNa, kNa, "low", "high", "No links detected; link-purpose rule not applicable.", false},
    {kApplicable, kFail, "high", "medium", "Links without discernible text purpose signals detected.", true},
    {kApplicable, kWarn, "medium", "medium", "Generic link text detected; contextual purpose may require manual review.",
     true},
    {kApplicable, kPass, "medium", "medium", "Detected links have discernible text purpose signals.", true},
};
constexpr RuleDef kLinkRule{"qv.a11y.links.purpose_in_context", "hybrid", "post-emit", "quirevane",
                            "", kLinkKeys, kLinkOutcomes};

// Rule 16.
constexpr std::string_view kSensoryKeys[] = {"sensory_phrase_hit_count", "sensory_phrase_hits"};
constexpr RuleOutcome kSensoryOutcomes[] = {
    {kApplicable, kWarn, "medium", "medium",
     "Potential sensory-characteristics instruction phrases detected; manual review required.", true},
    {kApplicable, kPass, "medium", "high", "No obvious sensory-characteristics instruction phrases detected.", true},
};
constexpr RuleDef kSensoryRule{"qv.a11y.instructions.sensory_characteristics_seed", "hybrid", "post-emit",
                               "quirevane", "", kSensoryKeys, kSensoryOutcomes};

// Two separate findings over the same lists: both show the block count, but each is decided by its
// own problem count, so one can warn while the other passes.
void description_list_rules(const RuleContext& ctx, std::vector<Finding>& findings) {
  const DomFacts& f = ctx.facts;
  emit(findings, kFragmentationRule, f.dl_fragmentation_count > 0 ? kSeedWarn : kSeedPass,
       {decimal(f.dl_block_count), decimal(f.dl_fragmentation_count)});
  emit(findings, kGroupRule, f.dl_group_consistency_count > 0 ? kSeedWarn : kSeedPass,
       {decimal(f.dl_block_count), decimal(f.dl_group_consistency_count)});
}

// The two form rules have different bases: all controls for the labels, only the invalid ones for
// error identification. Three labelled controls, one of them invalid with no error text, give a
// pass followed by a failure.
void form_rules(const RuleContext& ctx, std::vector<Finding>& findings) {
  const DomFacts& f = ctx.facts;
  // The zero test has to come first; without it a page without controls would be reported as a
  // pass.
  const std::size_t label = f.form_control_count == 0             ? kFormNa
                            : f.unlabeled_form_control_count > 0 ? kFormFail
                                                                 : kFormPass;
  emit(findings, kLabelRule, label, {decimal(f.form_control_count), decimal(f.unlabeled_form_control_count)});
  // A form with controls but none marked invalid ends here as not applicable, not as a pass.
  const std::size_t error = f.invalid_form_control_count == 0                ? kFormNa
                            : f.unidentified_error_form_control_count > 0 ? kFormFail
                                                                          : kFormPass;
  emit(findings, kErrorRule, error,
       {decimal(f.invalid_form_control_count), decimal(f.unidentified_error_form_control_count)});
}

void focus_rule(const RuleContext& ctx, std::vector<Finding>& findings) {
  const DomFacts& f = ctx.facts;
  // The rule applies as soon as there is one link or one control. Two links and three controls
  // give five targets, which is also the first evidence value.
  const std::uint64_t targets = f.form_control_count + f.link_count;
  std::size_t outcome = kFocusPass;
  // Tests run in order of precedence, so positive values hide invalid ones in the outcome. One
  // positive and two invalid values give the positive message, with both counts still in the
  // evidence.
  if (targets == 0) {
    outcome = kFocusNa;
  } else if (f.positive_tabindex_count > 0) {
    outcome = kFocusPositive;
  } else if (f.invalid_tabindex_count > 0) {
    outcome = kFocusInvalid;
  }
  emit(findings, kFocusRule, outcome,
       {decimal(targets), decimal(f.link_count), decimal(f.form_control_count), decimal(f.tabindex_attr_count),
        decimal(f.positive_tabindex_count), decimal(f.invalid_tabindex_count)});
}

// One unnamed link outweighs any number of generic ones: with ten links, one unnamed and three
// generic, the rule fails; with the unnamed one fixed it would warn.
void link_rule(const RuleContext& ctx, std::vector<Finding>& findings) {
  const DomFacts& f = ctx.facts;
  std::size_t outcome = kLinkPass;
  if (f.link_count == 0) {
    outcome = kLinkNa;
  } else if (f.unnamed_link_count > 0) {
    outcome = kLinkFail;
  } else if (f.generic_link_text_count > 0) {
    outcome = kLinkWarn;
  }
  emit(findings, kLinkRule, outcome,
       {decimal(f.link_count), decimal(f.unnamed_link_count), decimal(f.generic_link_text_count)});
}

void sensory_rule(const RuleContext& ctx, std::vector<Finding>& findings) {
  // The phrase table is all lower case, so it is matched against the lowered body text; matching
  // the original text would miss "See above".
  const std::vector<std::string> hits = collect_matched_phrases(SENSORY_PHRASES, ctx.lowered_body);
  std::string joined;
  for (const std::string& hit : hits) {
    // The separator goes in only once there is text before it, so one hit stands alone and two
    // read like "see below|red button". No phrase in the table contains the separator itself.
    if (!joined.empty()) joined += '|';
    joined += hit;
  }
  // A single hit is enough for the warning. With no hits the evidence holds the count 0 and an
  // empty string.
  emit(findings, kSensoryRule, hits.empty() ? kSeedPass : kSeedWarn, {decimal(hits.size()), joined});
}

}  // namespace

// Appends seven findings in a fixed order, two each for lists and forms and one for each of the
// remaining rules; a rule that does not apply still adds its finding.
void run_interaction_rules(const RuleContext& ctx, std::vector<Finding>& findings) {
  description_list_rules(ctx, findings);
  form_rules(ctx, findings);
  focus_rule(ctx, findings);
  link_rule(ctx, findings);
  sensory_rule(ctx, findings);
}

}  // namespace qv::a11y::detail
