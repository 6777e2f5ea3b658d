// Rules 17 to 22: duplicate ids, ARIA references, redundant roles and
// states, signature semantics and active content.

#include "a11y/detail/number_format.h"
#include "a11y/detail/rule_support.h"
#include "a11y/text.h"

namespace qv::a11y::detail {
namespace {

constexpr std::string_view kPass = "pass";
constexpr std::string_view kFail = "fail";
constexpr std::string_view kWarn = "warn";
constexpr std::string_view kNa = "not_applicable";
constexpr std::string_view kApplicable = "applicable";

// Rules 17 and 18: one failure per problem (0), or one pass (1).
constexpr std::size_t kProblem = 0;
constexpr std::size_t kNoProblem = 1;

// Keys are matched to values by position: the failure passes one value, the id, and the pass
// passes none.
constexpr std::string_view kDuplicateKeys[] = {"id"};
// Rows are picked by index, so the failure must stay at kProblem and the pass at kNoProblem. The
// failure message has one {} to fill, while the pass has none and is emitted without arguments.
constexpr RuleOutcome kDuplicateOutcomes[] = {
    {kApplicable, kFail, "critical", "certain", "Duplicate id {} detected.", true},
    {kApplicable, kPass, "critical", "certain", "No duplicate IDs detected.", false},
};
constexpr RuleDef kDuplicateRule{"qv.a11y.ids.duplicate_id", "machine", "post-emit", "quirevane",
                                 "", kDuplicateKeys, kDuplicateOutcomes};

// The order here must match the value list in reference_rule, which gives the attribute first and
// the missing id second.
constexpr std::string_view kReferenceKeys[] = {"attr", "target_id"};
constexpr RuleOutcome kReferenceOutcomes[] = {
    {kApplicable, kFail, "critical", "certain", "{} references missing id {}.", true},
    {kApplicable, kPass, "critical", "certain", "No broken ARIA ID references detected.", false},
};
constexpr RuleDef kReferenceRule{"qv.a11y.aria.reference_target_exists", "machine", "post-emit", "quirevane",
                                 "", kReferenceKeys, kReferenceOutcomes};

// Rules 19 and 20: the warning (0) or the pass (1).
constexpr std::size_t kRedundantWarn = 0;
constexpr std::size_t kRedundantPass = 1;

// The warning and the pass both report this count, so a pass carries a zero rather than no value.
constexpr std::string_view kRoleKeys[] = {"redundant_role_native_count"};
// This table and kStateOutcomes are both indexed by kRedundantWarn and kRedundantPass. Swapping
// the rows in just one of them would turn that rule's verdict round.
constexpr RuleOutcome kRoleOutcomes[] = {
    {kApplicable, kWarn, "medium", "certain", "Explicit roles duplicate native semantics on one or more elements.",
     true},
    {kApplicable, kPass, "medium", "certain", "No obvious redundant explicit-role/native-semantic duplication detected.",
     true},
};
constexpr RuleDef kRoleRule{"qv.a11y.aria.redundant_role_native_seed", "machine", "post-emit", "quirevane",
                            "", kRoleKeys, kRoleOutcomes};

constexpr std::string_view kStateKeys[] = {"redundant_state_native_count"};
constexpr RuleOutcome kStateOutcomes[] = {
    {kApplicable, kWarn, "medium", "certain",
     "ARIA state/property duplicates equivalent native HTML state on one or more elements.", true},
    {kApplicable, kPass, "medium", "certain", "No obvious redundant ARIA state/native-state duplication detected.",
     true},
};
constexpr RuleDef kStateRule{"qv.a11y.aria.redundant_state_native_seed", "machine", "post-emit", "quirevane",
                             "", kStateKeys, kStateOutcomes};

// Rule 21. The not-applicable verdict still goes through the engine-finding
// constructor and so stays "applicable".
constexpr std::string_view kSignatureKeys[] = {"signature_semantic_count", "signature_cue_text_present"};
// The enumerators serve as row numbers of kSignatureOutcomes, so the two must be reordered
// together. The enum is unscoped so that its values convert to std::size_t without a cast.
enum SignatureOutcome : std::size_t { kSignaturePass, kSignatureFail, kSignatureNa };
constexpr RuleOutcome kSignatureOutcomes[] = {
    {kApplicable, kPass, "medium", "certain", "Signature fields include text-first semantics.", true},
    {kApplicable, kFail, "medium", "certain", "No text-first signature semantics detected.", true},
    {kApplicable, kNa, "medium", "certain",
     "No signature-bearing content cues detected; signature semantics check not applicable.", true},
};
constexpr RuleDef kSignatureRule{"qv.a11y.signatures.text_semantics_present", "machine", "post-emit", "quirevane",
                                 "", kSignatureKeys, kSignatureOutcomes};

// Rule 22.
constexpr std::string_view kClaimKeys[] = {"script_element_count",  "embedded_active_content_count",
                                           "autoplay_media_count",  "blink_marquee_count",
                                           "inline_event_handler_attr_count", "meta_refresh_count"};
enum ClaimOutcome : std::size_t { kClaimPass, kClaimWarn };
// Rows follow ClaimOutcome. Besides the verdict, the fourth column changes too: "high" for the
// pass but "medium" for the warning.
constexpr RuleOutcome kClaimOutcomes[] = {
    {kApplicable, kPass, "medium", "high",
     "No obvious active-content non-interference risk signals detected in emitted HTML.", true},
    {kApplicable, kWarn, "medium", "medium",
     "Potential non-interference risk signals detected; manual review required.", true},
};
constexpr RuleDef kClaimRule{"qv.a11y.claim.non_interference_seed", "hybrid", "adapter", "adapter",
                             "", kClaimKeys, kClaimOutcomes};

// Gives one failure per entry of duplicate_ids, or a single pass when the list is empty, so the
// two outcomes never appear together in one run.
void duplicate_id_rule(const RuleContext& ctx, std::vector<Finding>& findings) {
  for (const std::string& id : ctx.facts.duplicate_ids) {
    // Only the message gets the quoted form; the value list keeps the raw id. An id of a"b thus
    // reads "a\"b" in the message but stays a"b under the key.
    const std::string args[] = {quoted_form(id)};
    emit(findings, kDuplicateRule, kProblem, {id}, args);
  }
  if (ctx.facts.duplicate_ids.empty()) emit(findings, kDuplicateRule, kNoProblem);
}

// Works like duplicate_id_rule, with two arguments filling the two {} marks in order. Entries are
// not merged here, so two attributes that name the same missing id give two failures if both are
// listed.
void reference_rule(const RuleContext& ctx, std::vector<Finding>& findings) {
  for (const IdRef& ref : ctx.facts.missing_idrefs) {
    const std::string args[] = {ref.attribute, quoted_form(ref.id)};
    emit(findings, kReferenceRule, kProblem, {ref.attribute, ref.id}, args);
  }
  if (ctx.facts.missing_idrefs.empty()) emit(findings, kReferenceRule, kNoProblem);
}

// The two counts are judged separately, and each rule emits one finding whatever its count. With a
// role count of 2 and a state count of 0, the result is a role warning followed by a state pass.
void redundancy_rules(const RuleContext& ctx, std::vector<Finding>& findings) {
  const DomFacts& f = ctx.facts;
  emit(findings, kRoleRule, f.redundant_role_native_count > 0 ? kRedundantWarn : kRedundantPass,
       {decimal(f.redundant_role_native_count)});
  emit(findings, kStateRule, f.redundant_state_native_count > 0 ? kRedundantWarn : kRedundantPass,
       {decimal(f.redundant_state_native_count)});
}

// Profiles other than these two, compared without regard to ASCII case, get no finding at all,
// which differs from the not-applicable finding emitted below.
void signature_rule(const RuleContext& ctx, std::vector<Finding>& findings) {
  if (!ascii_iequals(ctx.profile, "transactional") && !ascii_iequals(ctx.profile, "cav")) return;
  // The searches below are case-sensitive, so they rely on this text having been lower-cased
  // beforehand; "Signature" would otherwise be missed.
  const std::string& body = ctx.lowered_body;
  // A plain substring test: "designed" and "unsigned" give the cue as well.
  const bool cue = body.find("signature") != std::string::npos || body.find("signed") != std::string::npos;
  std::size_t outcome = kSignatureNa;
  // Found semantics outrank the cue. A count of 1 passes even without cue text; a count of 0 fails
  // if the body holds "signed" and stays not applicable if it holds neither word.
  if (ctx.facts.signature_semantic_count > 0) {
    outcome = kSignaturePass;
  } else if (cue) {
    outcome = kSignatureFail;
  }
  // Both values go out with every outcome, in the order of kSignatureKeys.
  emit(findings, kSignatureRule, outcome, {decimal(ctx.facts.signature_semantic_count), boolean(cue)});
}

// Reduces six counts to one verdict: a single nonzero count is enough for the warning. Counts of
// 0, 1, 0, 0, 2, 0 sum to 3 and warn, and all six numbers are reported, zeros included.
void claim_rule(const RuleContext& ctx, std::vector<Finding>& findings) {
  const DomFacts& f = ctx.facts;
  // The order must match kClaimKeys entry by entry, because the values carry no names of their
  // own; a new signal needs a new entry at the same place in both arrays.
  const std::uint64_t counts[] = {f.script_element_count, f.embedded_active_content_count, f.autoplay_media_count,
                                  f.blink_marquee_count,  f.inline_event_handler_attr_count, f.meta_refresh_count};
  std::uint64_t sum = 0;
  std::vector<std::string> values;
  for (std::uint64_t c : counts) {
    sum += c;
    values.push_back(decimal(c));
  }
  emit(findings, kClaimRule, sum == 0 ? kClaimPass : kClaimWarn, std::move(values));
}

}  // namespace

// Runs the rules in numeric order, 17 to 22, and so fixes the order in which their findings are
// emitted. The rules only read the context and share nothing but the findings list, so none
// depends on the result of another.
void run_reference_rules(const RuleContext& ctx, std::vector<Finding>& findings) {
  duplicate_id_rule(ctx, findings);
  reference_rule(ctx, findings);
  redundancy_rules(ctx, findings);
  signature_rule(ctx, findings);
  claim_rule(ctx, findings);
}

}  // namespace qv::a11y::detail
