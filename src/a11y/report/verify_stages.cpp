/*
 * Turns accessibility findings into a gate decision and a conformance status. Diagnostics held in
 * Python objects become Finding records with a fixed stage and source, and correlation later
 * recognises them by that same pair and folds them into the one finding of the same rule that came
 * from elsewhere. Level readiness, gate evaluation and the conformance status then work from plain
 * findings, signals or totals, without touching Python. The stages share no mutable state: each
 * gets its input as arguments and hands back a result, except that the collector appends to the
 * caller's vector. Gate evaluation compares the mode by exact text, so the mode has to be
 * normalised first.
 */
#include "a11y/report/verify_stages.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "a11y/text.h"
#include "audit_contract/coverage.h"
#include "audit_contract/gate.h"
#include "python/py_ref.h"

namespace qv::a11y {

using python::PyRef;

// Case and surrounding blanks do not matter: " WARN " gives "warn", and a blank mode gives
// "error". Any other word gives nullopt, which leaves it to the caller to reject the mode.
std::optional<std::string> normalise_gate_mode(std::string_view mode) {
  std::string normalised = ascii_lower(trim(mode));
  if (normalised.empty()) normalised = "error";
  if (normalised == "error" || normalised == "warn" || normalised == "off") return normalised;
  return std::nullopt;
}

// --- pre-render findings ---

namespace {

// Maps one diagnostic code to the rule it counts against. Several codes may share a rule.
// `error_severity` applies only when the diagnostic itself is an error; otherwise the finding is
// "medium".
struct PreRenderCode {
  std::string_view code;
  std::string_view rule_id;
  std::string_view error_severity;
};

// Codes match exactly, including case, and a diagnostic whose code is not listed is dropped. Keep
// the array size equal to the number of rows: a spare row would have an empty code and so match a
// diagnostic without one.
constexpr std::array<PreRenderCode, 13> kPreRenderCodes{{
    {"DOCUMENT_TITLE_MISSING", "qv.a11y.html.title_present_nonempty", "high"},
    {"MAIN_MULTIPLE", "qv.a11y.structure.single_main", "high"},
    {"IMAGE_ALT_MISSING", "qv.a11y.images.alt_or_decorative", "high"},
    {"IMAGE_ALT_MISSING_TITLE_PRESENT", "qv.a11y.images.alt_or_decorative", "high"},
    {"IMAGE_SEMANTIC_CONFLICT", "qv.a11y.images.alt_or_decorative", "high"},
    {"LABEL_EMPTY", "qv.a11y.headings_labels.present_nonempty", "high"},
    {"HEADING_EMPTY", "qv.a11y.headings_labels.present_nonempty", "high"},
    {"ARIA_LABEL_EMPTY", "qv.a11y.headings_labels.present_nonempty", "high"},
    {"REGION_UNLABELED", "qv.a11y.headings_labels.present_nonempty", "high"},
    {"ID_DUPLICATE", "qv.a11y.ids.duplicate_id", "critical"},
    {"IDREF_MISSING", "qv.a11y.aria.reference_target_exists", "critical"},
    {"SIGNATURE_STATUS_INVALID", "qv.a11y.signatures.text_semantics_present", "high"},
    {"SIGNATURE_METHOD_INVALID", "qv.a11y.signatures.text_semantics_present", "high"},
}};

// The pointer refers to the constant table, so it stays valid after the caller's string is gone.
const PreRenderCode* find_pre_render_code(std::string_view trimmed_code) {
  for (const auto& row : kPreRenderCodes) {
    if (row.code == trimmed_code) return &row;
  }
  return nullptr;
}

// The value under `key` as a new reference (null when missing); false with
// the exception set when the lookup raised. The reference is taken at once
// because a key's __eq__ may mutate the dict during a later lookup.
bool dict_lookup(PyObject* dict, const char* key, PyRef& value) {
  PyRef key_object = PyRef::steal(PyUnicode_FromString(key));
  if (!key_object) return false;
  PyObject* found = PyDict_GetItemWithError(dict, key_object.get());
  // A null result means either a missing key or a raised lookup, and only the pending exception
  // tells them apart. No exception may therefore be pending when this function is entered.
  if (found == nullptr && PyErr_Occurred()) return false;
  value = PyRef::borrow(found);
  return true;
}

// A str as UTF-8; anything else, and a str that does not encode (a lone
// surrogate), is "".
std::string text_or_empty(PyObject* value) {
  if (value == nullptr || !PyUnicode_Check(value)) return {};
  Py_ssize_t size = 0;
  // The buffer belongs to the str object, hence the copy below. Passing the size keeps text after
  // an embedded NUL.
  const char* data = PyUnicode_AsUTF8AndSize(value, &size);
  if (data == nullptr) {
    // The exception must not stay pending, or the next lookup of a missing key would be taken for
    // a failed one.
    PyErr_Clear();
    return {};
  }
  return std::string(data, static_cast<std::size_t>(size));
}

// A missing key and a value that is not a str both read as "" and count as success. False means
// that the lookup raised, and `out` is then left as it was.
bool read_text_key(PyObject* dict, const char* key, std::string& out) {
  PyRef value;
  if (!dict_lookup(dict, key, value)) return false;
  out = text_or_empty(value.get());
  return true;
}

// " Error " counts as an error; "errors", "warning" and "" do not.
bool is_error_severity(std::string_view severity) {
  const std::string_view trimmed = trim(severity);
  return trimmed.size() == 5 && ascii_iequals(trimmed, "error");
}

}  // namespace

// A null or non-dict report, and a missing or non-list "diagnostics", mean no findings rather than
// a failure. Findings are appended to `out`, so after a false return it still holds those made
// from earlier entries.
bool collect_pre_render_findings(PyObject* a11y_report, std::vector<Finding>& out) {
  if (a11y_report == nullptr || !PyDict_Check(a11y_report)) return true;
  PyRef diagnostics;
  if (!dict_lookup(a11y_report, "diagnostics", diagnostics)) return false;
  if (!diagnostics || !PyList_Check(diagnostics.get())) return true;
  // The size is read afresh each round: a lookup can run code that shrinks
  // the list.
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(diagnostics.get()); ++i) {
    // The list lends only a borrowed reference, and the lookups below can run Python code that
    // drops the item from the list. Holding our own reference keeps it alive for the whole round.
    PyRef item = PyRef::borrow(PyList_GET_ITEM(diagnostics.get(), i));
    if (!PyDict_Check(item.get())) continue;
    std::string code;
    if (!read_text_key(item.get(), "code", code)) return false;
    const PreRenderCode* row = find_pre_render_code(trim(code));
    if (row == nullptr) continue;
    std::string severity;
    std::string message;
    std::string path;
    if (!read_text_key(item.get(), "severity", severity)) return false;
    if (!read_text_key(item.get(), "message", message)) return false;
    if (!read_text_key(item.get(), "path", path)) return false;
    const bool error = is_error_severity(severity);

    Finding f;
    f.rule_id = std::string(row->rule_id);
    f.applicability = "applicable";
    f.verification_mode = "machine";
    // An ID_DUPLICATE with severity "error" becomes "fail" and "critical"; with severity "warning"
    // it becomes "warn" and "medium".
    f.verdict = error ? "fail" : "warn";
    f.severity = error ? std::string(row->error_severity) : std::string("medium");
    f.confidence = "high";
    f.stage = "pre-render";
    f.source = "a11y_contract";
    // The code stands in for a blank message. It is used as given, since trimming was applied only
    // for the table lookup.
    f.message = is_blank(message) ? code : message;
    EvidenceItem item_evidence;
    item_evidence.values.emplace_back("code", code);
    item_evidence.values.emplace_back("dom_path", path);
    // The evidence values record the path even when it is empty, but the selector is set only from
    // a path with visible text.
    if (!is_blank(path)) item_evidence.selector = path;
    f.evidence.push_back(std::move(item_evidence));
    out.push_back(std::move(f));
  }
  return true;
}

// --- level readiness ---

LevelReadinessOutcome evaluate_level_readiness(std::span<const Finding> combined) {
  LevelReadiness readiness;
  for (const Finding& f : combined) {
    if (f.verdict == "fail") ++readiness.machine_blocker_count;
  }
  const auto pairs = audit_contract::findings_to_rule_verdicts(combined);
  const auto coverage = audit_contract::wcag20aa_coverage(pairs);
  const std::uint64_t pending = coverage.implemented_mapped_entry_pending_count;
  const std::uint64_t unmapped = coverage.unmapped_entry_count;
  // The sum saturates instead of wrapping. With pending at UINT64_MAX and one unmapped entry, a
  // wrapped sum would be 0 and read as no gaps at all.
  readiness.coverage_gap_count = pending > UINT64_MAX - unmapped ? UINT64_MAX : pending + unmapped;
  // Failures outrank gaps: 2 failures and 5 gaps give "blocked_machine_failures", with both counts
  // still reported. Even with neither, the best status still asks for manual evidence.
  if (readiness.machine_blocker_count > 0) {
    readiness.status = "blocked_machine_failures";
  } else if (readiness.coverage_gap_count > 0) {
    readiness.status = "blocked_coverage_gaps";
  } else {
    readiness.status = "manual_evidence_required";
  }

  Finding f;
  f.rule_id = "qv.a11y.claim.wcag20aa_level_readiness";
  f.applicability = "applicable";
  f.verification_mode = "hybrid";
  // This finding never has the verdict "fail", so if it is passed to evaluate_gate it can add a
  // warning but not an error.
  f.verdict = readiness.status == "manual_evidence_required" ? "manual_needed" : "warn";
  f.severity = readiness.status == "blocked_machine_failures" ? "high" : "medium";
  f.confidence = "high";
  f.stage = "adapter";
  f.source = "adapter";
  f.message = "WCAG 2.0 AA conformance-level claim scaffold status: " + readiness.status + ".";
  EvidenceItem item;
  item.values.emplace_back("status", readiness.status);
  item.values.emplace_back("machine_blocker_count", std::to_string(readiness.machine_blocker_count));
  item.values.emplace_back("coverage_gap_count", std::to_string(readiness.coverage_gap_count));
  f.evidence.push_back(std::move(item));
  return {std::move(readiness), std::move(f)};
}

// --- correlation ---

namespace {

// In ascending byte order, the order in which groups are formed.
constexpr std::array<std::string_view, 4> kCorrelatableRules{
    "qv.a11y.headings_labels.present_nonempty",
    "qv.a11y.html.title_present_nonempty",
    "qv.a11y.images.alt_or_decorative",
    "qv.a11y.structure.single_main",
};

// The stage and source must equal what collect_pre_render_findings writes; change both places
// together, or nothing will be correlated.
bool is_pre_render_finding(const Finding& f) { return f.stage == "pre-render" && f.source == "a11y_contract"; }

// Unrecognised text ranks lowest, so it wins when the merge picks the least confident member.
unsigned confidence_rank(std::string_view confidence) {
  if (confidence == "certain") return 4;
  if (confidence == "high") return 3;
  if (confidence == "medium") return 2;
  if (confidence == "low") return 1;
  return 0;
}

// Works out the end from where the trimmed view lies inside the original text. For "  ab " the
// trimmed part starts at 2 and is 2 long, so the first 4 characters are kept, leading blanks
// included.
std::string_view trim_end(std::string_view text) {
  const std::string_view trimmed = trim(text);
  if (trimmed.empty()) return {};
  return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

// Holds positions in the findings vector, which must not change while the group is in use.
// `canonical` has meaning only once exactly one finding from elsewhere has been found for the
// rule.
struct Group {
  std::size_t canonical = 0;
  std::vector<std::size_t> partners;
};

// The canonical finding rebuilt from its group, with the group's index entry.
std::pair<Finding, CorrelationIndexEntry> merge_group(const std::vector<Finding>& all, const Group& group) {
  std::vector<const Finding*> members;
  std::vector<std::size_t> positions;
  // The canonical finding goes first: the evidence loop marks index 0 as primary, and `positions`
  // runs parallel to `members`.
  members.push_back(&all[group.canonical]);
  positions.push_back(group.canonical);
  for (std::size_t p : group.partners) {
    members.push_back(&all[p]);
    positions.push_back(p);
  }
  const Finding& canonical = all[group.canonical];

  Tally stage_tally;
  Tally source_tally;
  for (const Finding* m : members) {
    tally_add(stage_tally, m->stage);
    tally_add(source_tally, m->source);
  }

  // The copy supplies the fields that are not overwritten below, such as rule and stage. The views
  // that follow point into the canonical finding, not the copy, so assigning to the copy does not
  // disturb them.
  Finding merged = canonical;
  std::string_view verdict = canonical.verdict;
  std::string_view severity = canonical.severity;
  std::string_view confidence = canonical.confidence;
  bool any_applicable = false;
  bool any_unknown = false;
  for (const Finding* m : members) {
    // Verdict and severity take the highest rank among the members, and on a tie the later
    // member's text. Confidence takes the lowest: "certain" (4) merged with "high" (3) gives
    // "high".
    if (verdict_rank(m->verdict) >= verdict_rank(verdict)) verdict = m->verdict;
    if (severity_rank(m->severity) >= severity_rank(severity)) severity = m->severity;
    if (confidence_rank(m->confidence) < confidence_rank(confidence)) confidence = m->confidence;
    any_applicable = any_applicable || m->applicability == "applicable";
    any_unknown = any_unknown || m->applicability == "unknown";
  }
  merged.verdict = std::string(verdict);
  merged.severity = std::string(severity);
  merged.confidence = std::string(confidence);
  // One applicable member is enough; "unknown" counts only when no member is applicable.
  merged.applicability = any_applicable ? "applicable" : any_unknown ? "unknown" : "not_applicable";

  std::vector<EvidenceItem> evidence;
  for (std::size_t k = 0; k < members.size(); ++k) {
    const Finding& m = *members[k];
    std::vector<EvidenceItem> items = m.evidence;
    // A member without evidence gets an empty item, so that its origin is still recorded.
    if (items.empty()) items.emplace_back();
    for (EvidenceItem& item : items) {
      item.values.emplace_back("correlated_origin_stage", m.stage);
      item.values.emplace_back("correlated_origin_source", m.source);
      item.values.emplace_back("correlated_origin_verdict", m.verdict);
      item.values.emplace_back("correlated_primary", k == 0 ? "true" : "false");
      // The number at the end is the position in the list before correlation, not in the reported
      // one.
      item.values.emplace_back("correlated_origin_ref",
                               m.rule_id + ":" + m.stage + ":" + m.source + ":" + std::to_string(positions[k]));
      evidence.push_back(std::move(item));
    }
  }
  const std::string partner_count = std::to_string(group.partners.size());
  EvidenceItem summary;
  summary.values.emplace_back("correlation_role", "summary");
  summary.values.emplace_back("merged_pre_render_count", partner_count);
  for (const auto& [stage, count] : stage_tally) summary.values.emplace_back("stage_count:" + stage, std::to_string(count));
  for (const auto& [source, count] : source_tally) {
    summary.values.emplace_back("source_count:" + source, std::to_string(count));
  }
  evidence.push_back(std::move(summary));
  merged.evidence = std::move(evidence);
  merged.message = std::string(trim_end(canonical.message)) + " (Correlated " + partner_count +
                   " pre-render diagnostic(s) into canonical " + canonical.stage + " finding.)";

  CorrelationIndexEntry entry;
  entry.rule_id = canonical.rule_id;
  entry.canonical_stage = canonical.stage;
  entry.canonical_source = canonical.source;
  entry.canonical_verdict = merged.verdict;
  // Counts the partners only, not the canonical finding. The canonical one is never a pre-render
  // finding, so the pre-render count below comes to the same number.
  entry.merged_finding_count = group.partners.size();
  for (const Finding* m : members) {
    if (is_pre_render_finding(*m)) ++entry.merged_pre_render_count;
  }
  // The tallies are moved out only now because the summary evidence above had to read them first.
  entry.merged_stage_counts = std::move(stage_tally);
  entry.merged_source_counts = std::move(source_tally);
  return {std::move(merged), std::move(entry)};
}

}  // namespace

// Findings keep their order, and a merged one stands where its canonical finding stood. The
// original count equals the reported count plus the merged partners: 10 findings with one group of
// 2 partners give 8 reported, 1 event and 2 merged.
CorrelationResult correlate_pre_render_findings(std::vector<Finding> findings) {
  CorrelationResult result;
  result.original_finding_count = findings.size();
  {
    auto original = count_findings_by_stage_and_source(findings);
    result.original_stage_counts = std::move(original.stage_counts);
    result.original_source_counts = std::move(original.source_counts);
  }

  // Per position: the group whose canonical finding stands there, or removal.
  std::vector<const Group*> canonical_at(findings.size(), nullptr);
  std::vector<bool> removed(findings.size(), false);
  std::vector<Group> groups;
  groups.reserve(kCorrelatableRules.size());
  for (std::string_view rule : kCorrelatableRules) {
    Group group;
    std::size_t others = 0;
    for (std::size_t i = 0; i < findings.size(); ++i) {
      if (findings[i].rule_id != rule) continue;
      if (is_pre_render_finding(findings[i])) {
        group.partners.push_back(i);
      } else {
        group.canonical = i;
        ++others;
      }
    }
    // Merging needs exactly one finding from elsewhere. With none there is nothing to merge into,
    // and with two or more the target would be ambiguous, so all findings of that rule stay as
    // they are.
    if (group.partners.empty() || others != 1) continue;
    groups.push_back(std::move(group));
  }
  // Pointers into `groups` are taken only after the last group was added, since a growing vector
  // may move its elements.
  for (const Group& group : groups) {
    canonical_at[group.canonical] = &group;
    for (std::size_t p : group.partners) removed[p] = true;
  }

  result.findings.reserve(findings.size());
  for (std::size_t i = 0; i < findings.size(); ++i) {
    if (removed[i]) continue;
    if (canonical_at[i] == nullptr) {
      result.findings.push_back(findings[i]);
      continue;
    }
    auto [merged, entry] = merge_group(findings, *canonical_at[i]);
    result.findings.push_back(std::move(merged));
    result.correlation_index.push_back(std::move(entry));
    ++result.dedup_event_count;
    ++result.correlated_finding_count;
    result.dedup_merged_finding_count += canonical_at[i]->partners.size();
  }
  result.reported_finding_count = result.findings.size();
  auto reported = count_findings_by_stage_and_source(result.findings);
  result.stage_counts = std::move(reported.stage_counts);
  result.source_counts = std::move(reported.source_counts);
  return result;
}

// --- gate and conformance ---

namespace {

// An unset flag counts as not raised.
bool raised(const std::optional<bool>& flag) { return flag.value_or(false); }

bool at_least_one(const std::optional<std::int64_t>& count) { return count.has_value() && *count >= 1; }

}  // namespace

// Each finding is judged by its verdict, the mode and the level that `level_of` gives its rule in
// the profile. `failed_rule_ids` and `error_count` grow together, so a rule that fails twice is
// listed and counted twice.
GateOutcome evaluate_gate(std::span<const Finding> findings, std::string_view mode, std::string_view profile,
                          const DiagnosticSignals* signals, const PaginationTraceSummary* summary,
                          GateLevelLookup level_of) {
  GateOutcome gate;
  for (const Finding& f : findings) {
    const bool fail = f.verdict == "fail";
    if (!fail && f.verdict != "warn") continue;
    const std::string level = level_of(profile, f.rule_id);
    if (mode == "off" || level == "off") continue;
    // An error needs all three: a "fail" verdict, a mode other than "warn", and level "error". A
    // failing rule at any other level except "off" is only a warning.
    if (mode == "warn" || !fail || level != "error") {
      ++gate.warn_count;
    } else {
      gate.failed_rule_ids.push_back(f.rule_id);
      ++gate.error_count;
    }
  }
  // The pagination summary is consulted only alongside signals; without them it has no effect.
  if (signals == nullptr) return gate;

  const bool summary_low_coverage = summary != nullptr && at_least_one(summary->low_coverage_page_count);
  const bool summary_overflow = summary != nullptr && at_least_one(summary->overflow_event_count);
  // Either source is enough, and the combined result drives both the collapse guard and its reason
  // code.
  const bool collapse = raised(signals->layout_collapse_detected) || summary_low_coverage;

  const std::array<std::pair<std::string_view, bool>, 4> guards{{
      {"qv.a11y.layout.page_count_guard", raised(signals->page_count_mismatch)},
      {"qv.a11y.layout.collapse_guard", collapse},
      {"qv.a11y.typography.spacing_guard", raised(signals->typography_spacing_drift_detected)},
      {"qv.a11y.visual.sparse_page_header_guard", raised(signals->sparse_page_header_omission_detected)},
  }};
  // Guards look at neither the mode nor the rule's level. One whose id a finding has already put
  // on the failed list is not counted again.
  for (const auto& [id, fired] : guards) {
    if (!fired) continue;
    if (std::find(gate.failed_rule_ids.begin(), gate.failed_rule_ids.end(), id) != gate.failed_rule_ids.end()) {
      continue;
    }
    gate.failed_rule_ids.emplace_back(id);
    ++gate.error_count;
  }

  // Reason codes explain and do not count. Overflow, fragmentation, wrap drift and table alignment
  // have no guard above, so they appear here without adding an error. The codes come out in table
  // order.
  const std::array<std::pair<std::string_view, bool>, 8> reasons{{
      {"page_count_mismatch", raised(signals->page_count_mismatch)},
      {"layout_collapse_detected", collapse},
      {"pagination_overflow_detected", raised(signals->pagination_overflow_detected) || summary_overflow},
      {"token_fragmentation_detected", raised(signals->token_fragmentation_detected)},
      {"typography_wrap_drift_detected", raised(signals->typography_wrap_drift_detected)},
      {"typography_spacing_drift_detected", raised(signals->typography_spacing_drift_detected)},
      {"sparse_page_header_omission_detected", raised(signals->sparse_page_header_omission_detected)},
      {"semantic_table_alignment_drift", raised(signals->semantic_table_alignment_drift)},
  }};
  for (const auto& [code, fired] : reasons) {
    if (fired) gate.reason_codes.emplace_back(code);
  }
  return gate;
}

// Failures decide the status first, but the manual review flag and the scope depend on the manual
// total alone. With 1 failure and 3 manual items the status is "fail_machine_subset" while the
// scope is still "manual_required".
ConformanceStatus decide_conformance_status(std::uint64_t fail_total, std::uint64_t manual_needed_total) {
  ConformanceStatus status;
  status.manual_review_required = manual_needed_total > 0;
  status.claim_scope = status.manual_review_required ? "manual_required" : "machine_subset";
  if (fail_total > 0) {
    status.status = "fail_machine_subset";
  } else if (status.manual_review_required) {
    status.status = "manual_review_required";
  } else {
    status.status = "pass_machine_subset";
  }
  return status;
}

}  // namespace qv::a11y
