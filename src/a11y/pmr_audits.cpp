// The thirteen paged-media audits. Each audit's outcomes (verdict, whether
// it is scored, verification mode, message, fix hint) are table rows; the
// code picks the row and builds the evidence.

#include <span>

#include "a11y/detail/message_format.h"
#include "a11y/detail/number_format.h"
#include "a11y/findings.h"
#include "a11y/pmr.h"
#include "a11y/text.h"

namespace qv::a11y {
namespace {

using detail::boolean;
using detail::decimal;
using detail::decimal_signed;
using detail::format_message;

// One possible result of an audit. The views point at string literals, so rows can be constexpr
// and are copied into strings only when a record is made.
struct AuditOutcome {
  std::string_view verdict;
  // When false, the record carries no score whatever its verdict, as with the "warn" row of the
  // linked-CSS audit.
  bool scored;
  std::string_view verification_mode;
  std::string_view message;  // "{}" marks an argument
  std::string_view fix_hint;  // empty: none
};

// Ties an audit id to its rows. The id must exist in the contract, or recording the audit throws;
// the span refers to a table with static storage.
struct AuditDef {
  std::string_view id;
  std::span<const AuditOutcome> outcomes;
};

constexpr std::string_view kMachine = "machine";
constexpr std::string_view kManual = "manual";

// The enumerators are row numbers of the table below and also index `kFailureKind` in `lang`, so a
// new or moved outcome has to change all three together.
enum LangOutcome : std::size_t { kLangMissing, kLangInvalid, kLangPass, kLangMismatch };
constexpr AuditOutcome kLangOutcomes[] = {
    {"fail", true, kMachine, "HTML lang attribute is missing.", ""},
    {"fail", true, kMachine, "HTML lang attribute is present but invalid.", ""},
    {"pass", true, kMachine, "HTML lang is present and valid.", ""},
    {"fail", true, kMachine,
     "HTML lang is present and valid in the emitted DOM, but engine metadata persistence mismatched "
     "(observed DOM={}, expected metadata={}).",
     ""},
};

// Same coupling as for the language: these values index both the table below and the failure kinds
// in `title`.
enum TitleOutcome : std::size_t { kTitleMissing, kTitlePass, kTitleMismatch };
constexpr AuditOutcome kTitleOutcomes[] = {
    {"fail", true, kMachine, "Document title is missing or empty.", ""},
    {"pass", true, kMachine, "Document title is present and non-empty.", ""},
    {"fail", true, kMachine,
     "Document title is present in the emitted DOM, but engine metadata persistence mismatched (observed "
     "DOM={}, expected metadata={}).",
     ""},
};

// The manual row is unscored, so an engine without configured settings neither gains nor loses
// points here.
enum MetadataOutcome : std::size_t { kMetadataManual, kMetadataPass, kMetadataFail };
constexpr AuditOutcome kMetadataOutcomes[] = {
    {"manual_needed", false, kManual, "Expected metadata not supplied; cannot verify engine persistence.", ""},
    {"pass", true, kMachine, "Engine metadata persisted into emitted HTML.", ""},
    {"fail", true, kMachine, "Engine metadata persistence check failed.", ""},
};

// Audits with a pass (0) and a fail (1) only.
constexpr std::size_t kPassed = 0;
// Selects row 1 of any two-row table. That row is a "fail" in all of them but
// `kLinkedCssOutcomes`, where it is an unscored "warn".
constexpr std::size_t kFailed = 1;

constexpr AuditOutcome kOverflowOutcomes[] = {
    {"pass", true, kMachine, "No overflow placements detected.", ""},
    {"fail", true, kMachine, "Overflow placements detected ({}).", ""},
};
constexpr AuditOutcome kKnownLossOutcomes[] = {
    {"pass", true, kMachine, "No critical known-loss events detected.", ""},
    {"fail", true, kMachine, "Known-loss events detected ({}).", ""},
};

// Pass and fail come first here as well, but the third row makes this audit need its own
// enumerators.
enum PageCountOutcome : std::size_t { kPageCountPass, kPageCountFail, kPageCountManual };
constexpr AuditOutcome kPageCountOutcomes[] = {
    {"pass", true, kMachine, "Page-count target satisfied.", ""},
    {"fail", true, kMachine, "Page-count parity mismatch (source={}, render={}).", ""},
    {"manual_needed", false, kManual, "Page-count target could not be evaluated.", ""},
};

constexpr AuditOutcome kIdRefOutcomes[] = {
    {"pass", true, kMachine, "ID and IDREF integrity checks passed.", ""},
    {"fail", true, kMachine, "Duplicate IDs or missing IDREF targets detected.", ""},
};

enum TableOutcome : std::size_t { kTablePass, kTableFail, kTableNa };
constexpr AuditOutcome kTableOutcomes[] = {
    {"pass", true, kMachine, "Semantic table header checks passed.", ""},
    {"fail", true, kMachine, "Semantic table header checks failed.", ""},
    {"not_applicable", false, kMachine, "No table elements detected.", ""},
};

// Two rows share the verdict "not_applicable" and differ in message: one for a fitting profile
// whose text gives no cue, one for a profile the audit does not cover.
enum SignatureOutcome : std::size_t { kSignaturePass, kSignatureFail, kSignatureNoCue, kSignatureOtherProfile };
constexpr AuditOutcome kSignatureOutcomes[] = {
    {"pass", true, kMachine, "Text signature semantics detected.", ""},
    {"fail", true, kMachine, "No text signature semantics detected.", ""},
    {"not_applicable", false, kMachine,
     "No signature-bearing content cues detected; signature semantics check not applicable.", ""},
    {"not_applicable", false, kMachine, "Not applicable for this profile.", ""},
};

enum CavOutcome : std::size_t { kCavPass, kCavFail, kCavOtherProfile };
constexpr AuditOutcome kCavOutcomes[] = {
    {"pass", true, kMachine, "CAV deliverable body contains document-only content.", ""},
    {"fail", true, kMachine, "Potential remediation/provenance note leakage detected in CAV deliverable body.", ""},
    {"not_applicable", false, kMachine, "Not a CAV profile.", ""},
};

constexpr AuditOutcome kHtmlOutcomes[] = {
    {"pass", true, kMachine, "HTML artifact emitted.", ""},
    {"fail", true, kMachine, "HTML artifact missing or empty.", ""},
};
constexpr AuditOutcome kCssOutcomes[] = {
    {"pass", true, kMachine, "CSS artifact emitted.", ""},
    {"fail", true, kMachine, "CSS artifact missing or empty.", ""},
};
// Both rows are unscored, so a missing link is reported with a fix hint but gives the audit no
// score.
constexpr AuditOutcome kLinkedCssOutcomes[] = {
    {"pass", false, kMachine, "HTML artifact includes linked CSS reference.", ""},
    {"warn", false, kMachine, "HTML artifact does not include linked CSS reference (separate artifact mode).",
     "Enable CSS link injection packaging mode for standalone HTML artifacts."},
};

constexpr AuditDef kLangAudit{"pmr.doc.lang_present_valid", kLangOutcomes};
constexpr AuditDef kTitleAudit{"pmr.doc.title_present_nonempty", kTitleOutcomes};
constexpr AuditDef kMetadataAudit{"pmr.doc.metadata_engine_persistence", kMetadataOutcomes};
constexpr AuditDef kOverflowAudit{"pmr.layout.overflow_none", kOverflowOutcomes};
constexpr AuditDef kKnownLossAudit{"pmr.layout.known_loss_none_critical", kKnownLossOutcomes};
constexpr AuditDef kPageCountAudit{"pmr.layout.page_count_target", kPageCountOutcomes};
constexpr AuditDef kIdRefAudit{"pmr.forms.id_ref_integrity", kIdRefOutcomes};
constexpr AuditDef kTableAudit{"pmr.tables.semantic_table_headers", kTableOutcomes};
constexpr AuditDef kSignatureAudit{"pmr.signatures.text_semantics_present", kSignatureOutcomes};
constexpr AuditDef kCavAudit{"pmr.cav.document_only_content", kCavOutcomes};
constexpr AuditDef kHtmlAudit{"pmr.artifacts.html_emitted", kHtmlOutcomes};
constexpr AuditDef kCssAudit{"pmr.artifacts.css_emitted", kCssOutcomes};
constexpr AuditDef kLinkedCssAudit{"pmr.artifacts.linked_css_reference", kLinkedCssOutcomes};

using Values = std::vector<std::pair<std::string, std::string>>;

// Turns an empty selector or reference into an absent one, so callers can pass "" for "none" and
// the record never holds an empty text there.
PmrEvidence evidence(Values values, std::string_view selector = {}, std::string_view diagnostic_ref = {}) {
  PmrEvidence e;
  if (!selector.empty()) e.selector = std::string(selector);
  if (!diagnostic_ref.empty()) e.diagnostic_ref = std::string(diagnostic_ref);
  e.values = std::move(values);
  return e;
}

// Evaluates the audits over one set of facts and inputs. Each method picks a row, gathers evidence
// and hands both to `record`, which appends to `audits_`. The engine view, facts, profile text and
// inputs are borrowed and must outlive the run.
class AuditRun {
 public:
  AuditRun(const EngineView& engine, const DomFacts& facts, std::size_t html_length, std::string_view profile,
           const PmrInputs& inputs)
      : engine_(engine), facts_(facts), html_length_(html_length), profile_(profile), inputs_(inputs),
        lowered_body_(ascii_lower(facts.body_text)) {}

  // The call order is the order of the result and must keep `lang` and `title` first, because
  // `metadata` reads their records by position. Meant for one call per object, since the result is
  // moved out of the member.
  std::vector<PmrAudit> run() {
    lang();
    title();
    metadata();
    overflow();
    known_loss();
    page_count();
    id_refs();
    tables();
    signatures();
    cav();
    html_artifact();
    css_artifact();
    linked_css();
    return std::move(audits_);
  }

 private:
  // `outcome` must be a valid row number of `def`; it is not checked here. `args` fill the "{}"
  // marks of the message in order, and the defaults serve outcomes with neither evidence nor
  // arguments.
  void record(const AuditDef& def, std::size_t outcome, std::vector<PmrEvidence> ev = {},
              std::span<const std::string> args = {}) {
    const AuditOutcome& o = def.outcomes[outcome];
    std::optional<std::string> fix_hint;
    if (!o.fix_hint.empty()) fix_hint = std::string(o.fix_hint);
    // The record is made from the contract's definition plus this row, so category, weight and
    // severity are not repeated in the tables. An id unknown to the contract throws from here and
    // ends the whole run.
    PmrAudit::from_contract(audits_, def.id, o.verification_mode, o.verdict, o.scored,
                            format_message(o.message, args), std::move(ev), std::move(fix_hint));
  }

  void lang() {
    const std::optional<std::string>& lang = facts_.html_lang;
    std::size_t outcome;
    // The checks go from absent to invalid to mismatched, so the engine's setting is compared only
    // with a valid tag. The size test is needed because the tag check trims first: " en" would
    // pass it, but trims from 3 bytes to 2 and counts as invalid.
    if (!lang) {
      outcome = kLangMissing;
    } else if (!is_valid_lang_tag(*lang) || trim(*lang).size() != lang->size()) {
      outcome = kLangInvalid;
    } else if (!engine_.document_lang || *engine_.document_lang == *lang) {
      // Without a configured language there is nothing to contradict, so validity alone is enough.
      // With one, the comparison is exact: "en" against "EN" is a mismatch.
      outcome = kLangPass;
    } else {
      outcome = kLangMismatch;
    }
    static constexpr std::string_view kFailureKind[] = {"missing", "invalid", "none", "metadata_mismatch"};
    // An absent attribute and an empty one both show as "" in the evidence; `failure_kind` tells
    // them apart as "missing" and "invalid".
    const std::string observed = lang.value_or("");
    const std::string expected(engine_.document_lang.value_or(""));
    // Passed for each outcome, though only the mismatch message has marks for them: observed
    // first, expected second, as its text reads.
    const std::string args[] = {observed, expected};
    std::vector<PmrEvidence> ev;
    ev.push_back(evidence({{"lang", observed},
                           {"observed_lang", observed},
                           {"expected_document_lang", expected},
                           {"failure_kind", std::string(kFailureKind[outcome])}},
                          "html"));
    record(kLangAudit, outcome, std::move(ev), args);
  }

  void title() {
    const std::string& title = facts_.title;
    std::size_t outcome;
    // Blank is tested before the comparison, so a blank title counts as missing even if the engine
    // was configured with the same blank text.
    if (is_blank(title)) {
      outcome = kTitleMissing;
    } else if (!engine_.document_title || *engine_.document_title == title) {
      // The title in the facts is already trimmed while the engine's is compared as stored, so a
      // configured "Report " does not match an emitted "Report".
      outcome = kTitlePass;
    } else {
      outcome = kTitleMismatch;
    }
    static constexpr std::string_view kFailureKind[] = {"missing", "none", "metadata_mismatch"};
    const std::string expected(engine_.document_title.value_or(""));
    // The order follows the two marks of the mismatch message, observed before expected.
    const std::string args[] = {title, expected};
    std::vector<PmrEvidence> ev;
    ev.push_back(evidence({{"title", title},
                           {"observed_title", title},
                           {"expected_document_title", expected},
                           {"failure_kind", std::string(kFailureKind[outcome])}},
                          "head > title"));
    record(kTitleAudit, outcome, std::move(ev), args);
  }

  // Audits 1 and 2 ran just before.
  void metadata() {
    // One configured setting is enough to go on; the manual outcome needs both to be absent.
    if (!engine_.document_lang && !engine_.document_title) {
      record(kMetadataAudit, kMetadataManual);
      return;
    }
    // Takes over the two verdicts instead of comparing again, so any failure there fails this
    // audit too. With only a language configured and matching, a blank title still gives a fail
    // here.
    const bool both_pass = audits_[0].verdict == "pass" && audits_[1].verdict == "pass";
    record(kMetadataAudit, both_pass ? kMetadataPass : kMetadataFail);
  }

  void overflow() {
    // Absent both when there is no trace summary and when the summary carries no count, so either
    // case falls back to the caller's own number.
    const std::optional<std::int64_t> summary_count =
        inputs_.pagination_trace_summary ? inputs_.pagination_trace_summary->overflow_event_count : std::nullopt;
    // The summary wins even when it is 0: with a summary of 0 and a caller's count of 3 the audit
    // passes, and the evidence shows both numbers. With neither given the count is 0, which is
    // also a pass.
    const std::int64_t count = summary_count ? *summary_count : inputs_.overflow_count.value_or(0);
    Values values{{"overflow_count", decimal_signed(count)}};
    if (summary_count) values.emplace_back("pagination_overflow_event_count", decimal_signed(*summary_count));
    if (inputs_.overflow_count) {
      values.emplace_back("component_validation_overflow_count", decimal_signed(*inputs_.overflow_count));
    }
    std::vector<PmrEvidence> ev;
    // The reference names the input that decided. It names the caller's count also when that was
    // absent and 0 was assumed.
    ev.push_back(evidence(std::move(values), {},
                          summary_count ? "pagination_trace_summary.overflow_event_count"
                                        : "component_validation.overflow_count"));
    const std::string args[] = {decimal_signed(count)};
    // Any count other than 0 fails, a negative one included.
    record(kOverflowAudit, count == 0 ? kPassed : kFailed, std::move(ev), args);
  }

  void known_loss() {
    // An absent measurement is read as 0 and so passes; unlike the page count, this audit has no
    // manual outcome.
    const std::int64_t count = inputs_.known_loss_count.value_or(0);
    std::vector<PmrEvidence> ev;
    ev.push_back(evidence({{"known_loss_count", decimal_signed(count)}}, {}, "component_validation.known_loss_count"));
    const std::string args[] = {decimal_signed(count)};
    record(kKnownLossAudit, count == 0 ? kPassed : kFailed, std::move(ev), args);
  }

  void page_count() {
    const std::optional<std::int64_t> summary_count =
        inputs_.pagination_trace_summary ? inputs_.pagination_trace_summary->page_count : std::nullopt;
    // The trace summary takes precedence over the caller's render count, as in `overflow`, but
    // here no default replaces a missing number.
    const std::optional<std::int64_t> render = summary_count ? summary_count : inputs_.render_page_count;
    // Both sides are needed for a comparison. If either is absent the audit becomes manual and
    // unscored, and no evidence is kept.
    if (!inputs_.source_page_count || !render) {
      record(kPageCountAudit, kPageCountManual);
      return;
    }
    const std::int64_t source = *inputs_.source_page_count;
    Values values{{"source_page_count", decimal_signed(source)}, {"render_page_count", decimal_signed(*render)}};
    // Where both render counts exist, both are listed, so a disagreement between them stays
    // visible although only the summary's decides.
    if (summary_count) values.emplace_back("pagination_trace_page_count", decimal_signed(*summary_count));
    if (inputs_.render_page_count) {
      values.emplace_back("runtime_render_page_count", decimal_signed(*inputs_.render_page_count));
    }
    std::vector<PmrEvidence> ev;
    // The empty text leaves the reference absent when the caller's render count decided.
    ev.push_back(evidence(std::move(values), {}, summary_count ? "pagination_trace_summary.page_count" : ""));
    const std::string args[] = {decimal_signed(source), decimal_signed(*render)};
    // Equality is exact, with no tolerance: 10 source pages against 11 rendered is a fail.
    record(kPageCountAudit, source == *render ? kPageCountPass : kPageCountFail, std::move(ev), args);
  }

  void id_refs() {
    // Either list alone is enough to fail; the evidence gives only their sizes, not the ids.
    const bool clean = facts_.duplicate_ids.empty() && facts_.missing_idrefs.empty();
    std::vector<PmrEvidence> ev;
    ev.push_back(evidence({{"duplicate_id_count", decimal(facts_.duplicate_ids.size())},
                           {"missing_idref_count", decimal(facts_.missing_idrefs.size())}}));
    record(kIdRefAudit, clean ? kPassed : kFailed, std::move(ev));
  }

  void tables() {
    if (facts_.tables.empty()) {
      record(kTableAudit, kTableNa);
      return;
    }
    std::vector<PmrEvidence> ev;
    // Starts true and is only ever cleared, so one bad table fails the document and tables without
    // header cells leave it unchanged.
    bool all_in_order = true;
    for (std::size_t i = 0; i < facts_.tables.size(); ++i) {
      const TableFacts& t = facts_.tables[i];
      // A table without header cells has nothing to judge.
      if (t.th_count == 0) continue;
      // A caption or a single scoped header cell is enough. A table with 4 header cells, none
      // scoped, and no caption fails; with a caption or one "scope" it passes.
      if (!t.has_caption && t.scoped_th_count == 0) all_in_order = false;
      // The index counts all tables of the document, so skipped ones leave gaps: if table 0 has no
      // header cells, the first item has index 1.
      ev.push_back(evidence({{"table_index", decimal(i)},
                             {"has_caption", boolean(t.has_caption)},
                             {"th_count", decimal(t.th_count)},
                             {"th_scope_count", decimal(t.scoped_th_count)}}));
    }
    // Reached with no items when no table has header cells. The audit then passes, and the table
    // count shows that tables were seen.
    if (ev.empty()) ev.push_back(evidence({{"table_count", decimal(facts_.tables.size())}}));
    record(kTableAudit, all_in_order ? kTablePass : kTableFail, std::move(ev));
  }

  void signatures() {
    // The profile is tested first, so for other profiles neither the text nor the semantics are
    // looked at and no evidence is kept.
    if (!ascii_iequals(profile_, "transactional") && !ascii_iequals(profile_, "cav")) {
      record(kSignatureAudit, kSignatureOtherProfile);
      return;
    }
    // A plain substring test: "designed" gives the cue as well.
    const bool cue = lowered_body_.find("signature") != std::string::npos ||
                     lowered_body_.find("signed") != std::string::npos;
    std::size_t outcome = kSignatureNoCue;
    // Found semantics decide before the cue does, so they pass even in a text without cue words.
    // The cue matters only at a count of 0, where it separates a fail from "not applicable".
    if (facts_.signature_semantic_count > 0) {
      outcome = kSignaturePass;
    } else if (cue) {
      outcome = kSignatureFail;
    }
    std::vector<PmrEvidence> ev;
    ev.push_back(evidence({{"signature_semantic_count", decimal(facts_.signature_semantic_count)},
                           {"signature_cue_text_present", boolean(cue)}}));
    record(kSignatureAudit, outcome, std::move(ev));
  }

  void cav() {
    if (!ascii_iequals(profile_, "cav")) {
      record(kCavAudit, kCavOtherProfile);
      return;
    }
    // Both sides are lower case, as the phrase search needs. White space in the body text is
    // collapsed, so a phrase broken across source lines is still found.
    const std::vector<std::string> hits = collect_matched_phrases(CAV_LEAKAGE_PHRASES, lowered_body_);
    if (hits.empty()) {
      record(kCavAudit, kCavPass);
      return;
    }
    // The hits keep the order of the phrase table, not of the text, so equal sets of hits give
    // equal evidence.
    std::string joined;
    for (const std::string& hit : hits) {
      if (!joined.empty()) joined += ", ";
      joined += hit;
    }
    std::vector<PmrEvidence> ev;
    ev.push_back(evidence({{"hits", std::move(joined)}}));
    record(kCavAudit, kCavFail, std::move(ev));
  }

  void html_artifact() {
    // A size given by the caller overrides the length of the parsed text, so a given 0 fails even
    // if there was HTML to parse.
    const std::size_t size = inputs_.html_bytes.value_or(html_length_);
    record(kHtmlAudit, size == 0 ? kFailed : kPassed);
  }

  void css_artifact() {
    // Only a reported size of 0 counts as missing. An absent size passes, since there is no CSS
    // text here to measure instead.
    const bool missing = inputs_.css_bytes && *inputs_.css_bytes == 0;
    record(kCssAudit, missing ? kFailed : kPassed);
  }

  void linked_css() {
    std::string hrefs;
    for (const std::string& href : facts_.stylesheet_hrefs) {
      if (!hrefs.empty()) hrefs += ", ";
      hrefs += href;
    }
    std::vector<PmrEvidence> ev;
    ev.push_back(evidence({{"hrefs", std::move(hrefs)}}, "link[rel~=stylesheet]"));
    // The flag decides, not the list; the joined references are evidence and may be empty.
    // `kFailed` picks the unscored "warn" row here.
    record(kLinkedCssAudit, facts_.has_stylesheet_link ? kPassed : kFailed, std::move(ev));
  }

  const EngineView& engine_;
  const DomFacts& facts_;
  std::size_t html_length_;
  std::string_view profile_;
  const PmrInputs& inputs_;
  // Lower-cased once at construction because both `signatures` and `cav` search it.
  std::string lowered_body_;
  std::vector<PmrAudit> audits_;
};

}  // namespace

PmrResult evaluate_pmr_facts(const EngineView& engine, DomFacts facts, std::size_t html_length,
                             std::string_view profile, std::string_view mode, const PmrInputs& inputs) {
  // The run borrows `facts` and is finished at the end of this statement, its records owning their
  // texts. Only then may `facts` be moved into the result below.
  std::vector<PmrAudit> audits = AuditRun(engine, facts, html_length, profile, inputs).run();
  const std::int64_t queued = inputs.review_queue_items.value_or(0);
  // Tested before the cast, because a negative number would turn into a huge unsigned one: -1
  // gives 0, and 3 gives 3.
  const std::uint64_t review_count = queued >= 1 ? static_cast<std::uint64_t>(queued) : 0;
  return score_pmr_audits(std::move(audits), review_count, std::move(facts), profile, mode);
}

PmrResult evaluate_pmr_audits(const EngineView& engine, std::string_view html, std::string_view profile,
                              std::string_view mode, const PmrInputs& inputs) {
  // Passes the length of the text in bytes along, since the facts do not keep it and the HTML
  // audit needs it when no size was given.
  return evaluate_pmr_facts(engine, collect_dom_facts(html), html.size(), profile, mode, inputs);
}

}  // namespace qv::a11y
