/*
 * Checks the PMR evaluation from the single audit record up to the whole result. Most tests run
 * evaluate_pmr_audits on a small HTML text with an engine view, a profile, a mode and a set of
 * counts, then look at the audits, category scores, overall score, band, confidence and gate. Two
 * tests instead build audits with from_contract and hand them to score_pmr_audits, which tries the
 * arithmetic without any HTML. The expected numbers rest on the contract's weights and on the
 * order of the audits, so a change to either shows up here.
 */
#include "a11y/pmr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audit_contract/internal_error.h"

namespace qv::a11y {
namespace {

// The baseline for many cases: a lang, a title, one paragraph, and no tables, ids or stylesheet
// link. Changing it shifts the verdicts and counts in MinimalDocument and the observed values en
// and Report quoted in MetadataPersistence.
constexpr const char* kMinimal =
    "<!doctype html><html lang='en'><head><title>Report</title></head>"
    "<body><main><p>Hello</p></main></body></html>";

// Flattens evidence into one string so that a case can state it as a literal. Items are joined by
// a bar, the selector stands in square brackets and the diagnostic reference in angle brackets,
// and the pairs follow in stored order, as in a=1;b=2. No evidence gives the empty string.
std::string render(const std::vector<PmrEvidence>& evidence) {
  std::string out;
  for (const PmrEvidence& item : evidence) {
    if (!out.empty()) out += " | ";
    if (item.selector) out += "[" + *item.selector + "] ";
    if (item.diagnostic_ref) out += "<" + *item.diagnostic_ref + "> ";
    for (std::size_t i = 0; i < item.values.size(); ++i) {
      if (i > 0) out += ';';
      out += item.values[i].first + "=" + item.values[i].second;
    }
  }
  return out;
}

// Finds an audit by id, so the caller does not depend on its position. The reference points into
// r, which must outlive it: a call on a temporary result would leave it dangling. An absent id
// throws, which fails the running test.
const PmrAudit& audit(const PmrResult& r, std::string_view id) {
  for (const PmrAudit& a : r.audits) {
    if (a.audit_id == id) return a;
  }
  throw std::runtime_error("no audit " + std::string(id));
}

// Gives both artifact audits a size above zero for any non-empty text, so that they pass and stay
// out of the way of the audit under test. The other inputs keep their defaults, and a test sets
// those it is about.
PmrInputs artifact_inputs(std::string_view html) {
  PmrInputs in;
  in.html_bytes = html.size();
  in.css_bytes = 120;
  return in;
}

TEST(PmrAuditRecord, ScoreFollowsVerdictAndScored) {
  struct Case {
    const char* verdict;
    bool scored;
    std::optional<double> score;
  };
  // A score needs both the scored flag and one of the three exact verdicts. Pass with a capital P
  // raises no error but earns no score; manual_needed and not_applicable earn none even when
  // flagged as scored.
  const Case cases[] = {
      {"pass", true, 1.0},         {"warn", true, 0.5},         {"fail", true, 0.0},
      {"pass", false, std::nullopt}, {"manual_needed", true, std::nullopt}, {"not_applicable", true, std::nullopt},
      {"Pass", true, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<PmrAudit> audits;
    PmrAudit::from_contract(audits, "pmr.layout.overflow_none", "machine", c.verdict, c.scored, "m", {}, {});
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0].score, c.score) << c.verdict << " " << c.scored;
    EXPECT_EQ(audits[0].source, "quirevane");
    // Category, rule class, severity, stage and weight are not arguments of the call. They come
    // from the contract of the id and must be the same for every verdict in the table.
    EXPECT_EQ(audits[0].category, "paged-layout-integrity");
    EXPECT_EQ(audits[0].rule_class, "required");
    EXPECT_EQ(audits[0].severity, "critical");
    EXPECT_EQ(audits[0].stage, "post-render");
    EXPECT_DOUBLE_EQ(audits[0].weight, 6.0);
  }
}

TEST(PmrAuditRecord, UnknownIdStopsTheCall) {
  std::vector<PmrAudit> audits;
  try {
    // Ids are matched by exact case, so the capitals alone make this one unknown.
    PmrAudit::from_contract(audits, "PMR.layout.overflow_none", "machine", "pass", true, "m", {}, {});
    // Reached when the call returns normally, so a missing exception fails the test.
    FAIL() << "no error";
  } catch (const audit_contract::InternalError& e) {
    EXPECT_STREQ(e.what(), "missing PMR audit contract definition for PMR.layout.overflow_none");
  }
  // The error has to come before the record is appended: a failed call leaves the vector as it
  // was.
  EXPECT_TRUE(audits.empty());
}

TEST(PmrEvaluation, MinimalDocument) {
  const PmrResult r = evaluate_pmr_audits({}, kMinimal, "strict", "error", artifact_inputs(kMinimal));
  // The verdicts stand in the order of evaluation, and the checks further down rely on it when
  // they index the audits: 0 is lang, 7 the tables, 12 the linked CSS. The ASSERT on the size ends
  // the test before such an index could run past the end.
  const std::vector<std::string> verdicts = {"pass", "pass", "manual_needed", "pass", "pass", "manual_needed", "pass",
                                             "not_applicable", "not_applicable", "not_applicable", "pass", "pass",
                                             "warn"};
  ASSERT_EQ(r.audits.size(), 13u);
  for (std::size_t i = 0; i < 13; ++i) EXPECT_EQ(r.audits[i].verdict, verdicts[i]) << r.audits[i].audit_id;

  // A category starts at 100; a manual_needed audit takes off 10 and a warning 3, while pass and
  // not_applicable take off nothing. Categories 0 and 2 hold one manual audit each, category 4
  // holds the linked CSS warning, and category 1, which has no audits, stays at 100.
  const double confidences[] = {90, 100, 90, 100, 97};
  ASSERT_EQ(r.categories.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(r.categories[i].id, PMR_CATEGORIES[i].id);
    EXPECT_DOUBLE_EQ(r.categories[i].score, 100.0) << r.categories[i].id;
    EXPECT_DOUBLE_EQ(r.categories[i].confidence, confidences[i]) << r.categories[i].id;
  }
  EXPECT_EQ(r.categories[1].audit_count, 0u);
  EXPECT_EQ(r.categories[4].warn_count, 1u);
  // The linked CSS warning does not lower the score, because that audit is not scored.
  EXPECT_DOUBLE_EQ(r.score, 100.0);
  EXPECT_DOUBLE_EQ(r.raw_score, 100.0);
  EXPECT_DOUBLE_EQ(r.confidence, 95.05);
  EXPECT_EQ(r.band, "excellent");
  EXPECT_EQ(r.profile, "strict");
  EXPECT_EQ(r.mode, "error");
  EXPECT_EQ(r.gate.error_count, 0u);
  // The gate counts the warning but not the two manual_needed audits.
  EXPECT_EQ(r.gate.warn_count, 1u);
  EXPECT_TRUE(r.gate.ok);
  EXPECT_EQ(r.evaluated_audit_count, 13u);
  // Three of the 13 audits are not_applicable, which leaves 10. Without the two manual ones and
  // the unscored linked CSS warning, 7 are scored.
  EXPECT_EQ(r.applicable_audit_count, 10u);
  EXPECT_EQ(r.scored_audit_count, 7u);
  EXPECT_EQ(r.manual_needed_count, 2u);
  EXPECT_EQ(r.not_evaluated_audit_count, 0u);
  EXPECT_EQ(r.manual_debt_high_risk_count, 0u);
  EXPECT_TRUE(r.manual_debt_items.empty());

  const PmrAudit& linked = r.audits[12];
  EXPECT_EQ(linked.fix_hint, "Enable CSS link injection packaging mode for standalone HTML artifacts.");
  EXPECT_EQ(render(linked.evidence), "[link[rel~=stylesheet]] hrefs=");
  // No engine view was given, so the expected lang is empty, and that is not treated as a
  // mismatch: failure_kind stays none.
  EXPECT_EQ(render(r.audits[0].evidence), "[html] lang=en;observed_lang=en;expected_document_lang=;failure_kind=none");
  EXPECT_EQ(r.audits[0].message, "HTML lang is present and valid.");
  // The inputs carry no overflow or known-loss count. An absent count is read as 0, which passes
  // and is reported as 0.
  EXPECT_EQ(render(r.audits[3].evidence), "<component_validation.overflow_count> overflow_count=0");
  EXPECT_EQ(render(r.audits[4].evidence), "<component_validation.known_loss_count> known_loss_count=0");
  EXPECT_EQ(r.audits[5].verification_mode, "manual");
  EXPECT_TRUE(r.audits[5].evidence.empty());
  EXPECT_EQ(render(r.audits[6].evidence), "duplicate_id_count=0;missing_idref_count=0");
  EXPECT_EQ(r.audits[7].message, "No table elements detected.");
  EXPECT_EQ(r.audits[8].message, "Not applicable for this profile.");
  EXPECT_EQ(r.audits[9].message, "Not a CAV profile.");
  EXPECT_EQ(r.facts, collect_dom_facts(kMinimal));

  // Equal runs give equal results.
  EXPECT_EQ(evaluate_pmr_audits({}, kMinimal, "strict", "error", artifact_inputs(kMinimal)), r);
}

TEST(PmrEvaluation, ReviewQueueLowersTheConfidence) {
  struct Case {
    std::optional<std::int64_t> items;
    double confidence;
    std::uint64_t count;
  };
  // Each item takes 3 points off the confidence, up to 25 in all: 3 items give 95.05 - 9 = 86.05,
  // while 9 items would cost 27 and so give 95.05 - 25 = 70.05, the same as 1000 items. Zero,
  // negative and absent counts all read as no items.
  const Case cases[] = {{3, 86.05, 3}, {9, 70.05, 9}, {1000, 70.05, 1000}, {0, 95.05, 0}, {-4, 95.05, 0},
                        {std::nullopt, 95.05, 0}};
  for (const Case& c : cases) {
    PmrInputs in = artifact_inputs(kMinimal);
    in.review_queue_items = c.items;
    const PmrResult r = evaluate_pmr_audits({}, kMinimal, "strict", "error", in);
    EXPECT_DOUBLE_EQ(r.confidence, c.confidence) << c.items.value_or(-999);
    EXPECT_EQ(r.manual_debt_item_count, c.count);
    // The queue lowers the confidence and leaves the score alone.
    EXPECT_DOUBLE_EQ(r.score, 100.0);
    if (c.count == 0) {
      EXPECT_TRUE(r.manual_debt_items.empty());
    } else {
      // However long the queue is, it is summed up in one entry, and its text carries the full
      // count even where the deduction is capped.
      ASSERT_EQ(r.manual_debt_items.size(), 1u);
      EXPECT_EQ(r.manual_debt_items[0],
                (PmrReviewItem{"manual.transcription_quality.review_queue",
                               std::to_string(c.count) + " review-queue item(s) require human verification.",
                               "medium", std::nullopt}));
    }
  }
}

TEST(PmrEvaluation, BandIsDecidedBeforeRounding) {
  struct Case {
    double score;
    const char* band;
  };
  // The bounds 95, 85 and 70 belong to the better band. A value just below one, such as 84.999,
  // falls into the next band even though it would round up to the bound.
  const Case cases[] = {{100, "excellent"}, {95, "excellent"}, {94.996, "good"}, {85, "good"},
                        {84.999, "watch"},  {70, "watch"},     {69.99, "poor"},  {0, "poor"}};
  for (const Case& c : cases) EXPECT_EQ(pmr_band(c.score), c.band) << c.score;

  // One document-semantics audit at 0.7498 gives 20 x 74.98 + 80 x 100 over
  // 100: S = 94.996, shown as 95 with band "good".
  std::vector<PmrAudit> audits;
  PmrAudit::from_contract(audits, "pmr.doc.lang_present_valid", "machine", "pass", true, "m", {}, {});
  // from_contract gives 1, 0.5, 0 or no score, so an in-between value has to be written in
  // afterwards.
  audits[0].score = 0.7498;
  const PmrResult r = score_pmr_audits(std::move(audits), 0, DomFacts{}, "strict", "error");
  EXPECT_DOUBLE_EQ(r.categories[0].score, 74.98);
  EXPECT_DOUBLE_EQ(r.score, 95.0);
  EXPECT_EQ(r.band, "good");
}

TEST(PmrEvaluation, CategoryScoresAndConfidence) {
  std::vector<PmrAudit> audits;
  // Unscored outcomes leave the score at 100 but lower the confidence.
  PmrAudit::from_contract(audits, "pmr.forms.id_ref_integrity", "machine", "not_applicable", false, "m", {}, {});
  PmrAudit::from_contract(audits, "pmr.tables.semantic_table_headers", "manual", "manual_needed", false, "m", {}, {});
  // Weighted: (1 x 3 + 0.5 x 3 + 0 x 4) / 10 = 45.
  PmrAudit::from_contract(audits, "pmr.doc.lang_present_valid", "machine", "pass", true, "m", {}, {});
  PmrAudit::from_contract(audits, "pmr.doc.title_present_nonempty", "machine", "warn", true, "m", {}, {});
  PmrAudit::from_contract(audits, "pmr.doc.metadata_engine_persistence", "machine", "fail", true, "m", {}, {});
  const PmrResult r = score_pmr_audits(std::move(audits), 0, DomFacts{}, "strict", "error");
  EXPECT_DOUBLE_EQ(r.categories[0].score, 45.0);
  // 100 less 3 for the warning and 5 for the failure.
  EXPECT_DOUBLE_EQ(r.categories[0].confidence, 92.0);
  EXPECT_EQ(r.categories[0].fail_count, 1u);
  EXPECT_EQ(r.categories[0].warn_count, 1u);
  // With nothing scored the category keeps its 100. The manual audit alone brings the confidence
  // down to 90, since not_applicable costs nothing.
  EXPECT_DOUBLE_EQ(r.categories[3].score, 100.0);
  EXPECT_DOUBLE_EQ(r.categories[3].confidence, 90.0);
  EXPECT_EQ(r.categories[3].audit_count, 2u);
  // Document semantics weighs 20 out of 100, and the other four categories share 80 at a full
  // score: 9 + 80 = 89, which lies in the band from 85 up to 95.
  EXPECT_DOUBLE_EQ(r.score, (20 * 45.0 + 80 * 100.0) / 100);
  EXPECT_EQ(r.band, "good");

  // Many failures clamp the confidence at 0.
  std::vector<PmrAudit> failing;
  // At 5 points each, 30 failures would take off 150 and give -50 without the clamp. Audits with
  // the same id are not merged, so the repeats add up.
  for (int i = 0; i < 30; ++i) {
    PmrAudit::from_contract(failing, "pmr.layout.overflow_none", "machine", "fail", true, "m", {}, {});
  }
  const PmrResult low = score_pmr_audits(std::move(failing), 0, DomFacts{}, "strict", "error");
  EXPECT_DOUBLE_EQ(low.categories[2].confidence, 0.0);
  EXPECT_DOUBLE_EQ(low.categories[2].score, 0.0);
}

TEST(PmrEvaluation, GateByModeAndProfile) {
  // Overflow fails (level error), the page count fails (warn, or error under
  // cav) and the linked CSS warns.
  PmrInputs in = artifact_inputs(kMinimal);
  // Each failure needs its own input: an overflow count other than 0, and a render page count that
  // differs from the source, here 4 against 3.
  in.overflow_count = 2;
  in.source_page_count = 3;
  in.render_page_count = 4;
  struct Case {
    const char* mode;
    const char* profile;
    const char* normalised;
    std::vector<std::string> failed;
    std::uint64_t warnings;
  };
  // The mode is trimmed and lowercased, and a blank one becomes error; strict is kept as a word
  // and blocks in the same way. The profile ignores case but is not trimmed, so CAV raises the
  // page count to an error while cav with a trailing space leaves it a warning. In warn mode all
  // three problems count as warnings, and off counts none.
  const Case cases[] = {
      {"error", "strict", "error", {"pmr.layout.overflow_none"}, 2},
      {"error", "transactional", "error", {"pmr.layout.overflow_none"}, 2},
      {"error", "CAV", "error", {"pmr.layout.overflow_none", "pmr.layout.page_count_target"}, 1},
      {"error", "cav ", "error", {"pmr.layout.overflow_none"}, 2},
      {" WARN ", "strict", "warn", {}, 3},
      {"warn", "cav", "warn", {}, 3},
      {"off", "cav", "off", {}, 0},
      {"", "strict", "error", {"pmr.layout.overflow_none"}, 2},
      {"   ", "cav", "error", {"pmr.layout.overflow_none", "pmr.layout.page_count_target"}, 1},
      {"Strict", "strict", "strict", {"pmr.layout.overflow_none"}, 2},
  };
  for (const Case& c : cases) {
    const PmrResult r = evaluate_pmr_audits({}, kMinimal, c.profile, c.mode, in);
    SCOPED_TRACE(std::string(c.mode) + " / " + c.profile);
    EXPECT_EQ(r.mode, c.normalised);
    EXPECT_EQ(r.gate.mode, c.normalised);
    EXPECT_EQ(r.gate.failed_audit_ids, c.failed);
    EXPECT_EQ(r.gate.error_count, c.failed.size());
    EXPECT_EQ(r.gate.warn_count, c.warnings);
    EXPECT_EQ(r.gate.ok, c.failed.empty());
    // Unlike the mode, the profile is reported exactly as given, capitals and spaces included.
    EXPECT_EQ(r.profile, c.profile);
  }
}

TEST(PmrEvaluation, OverflowAndKnownLoss) {
  struct Case {
    std::optional<std::int64_t> summary_overflow;
    std::optional<std::int64_t> overflow;
    std::optional<std::int64_t> known_loss;
    const char* overflow_verdict;
    const char* overflow_message;
    const char* overflow_evidence;
    const char* known_loss_message;
  };
  // An overflow count in the pagination summary wins over the component count: 0 against 5 passes,
  // and the evidence shows both. Without a summary the component count decides and becomes the
  // reference. Negative counts fail too, as -1 does here, and a count that was not given is left
  // out of the evidence.
  const Case cases[] = {
      {0, 5, std::nullopt, "pass", "No overflow placements detected.",
       "<pagination_trace_summary.overflow_event_count> overflow_count=0;pagination_overflow_event_count=0;"
       "component_validation_overflow_count=5",
       "No critical known-loss events detected."},
      {std::nullopt, 5, 2, "fail", "Overflow placements detected (5).",
       "<component_validation.overflow_count> overflow_count=5;component_validation_overflow_count=5",
       "Known-loss events detected (2)."},
      {-1, std::nullopt, -3, "fail", "Overflow placements detected (-1).",
       "<pagination_trace_summary.overflow_event_count> overflow_count=-1;pagination_overflow_event_count=-1",
       "Known-loss events detected (-3)."},
  };
  for (const Case& c : cases) {
    PmrInputs in = artifact_inputs(kMinimal);
    // The summary is created for a given count alone, so the second case has no summary at all. A
    // summary that exists but lacks the count is tried after the loop.
    if (c.summary_overflow) {
      in.pagination_trace_summary = PaginationTraceSummary{};
      in.pagination_trace_summary->overflow_event_count = c.summary_overflow;
    }
    in.overflow_count = c.overflow;
    in.known_loss_count = c.known_loss;
    const PmrResult r = evaluate_pmr_audits({}, kMinimal, "strict", "error", in);
    const PmrAudit& o = audit(r, "pmr.layout.overflow_none");
    EXPECT_EQ(o.verdict, c.overflow_verdict);
    EXPECT_EQ(o.message, c.overflow_message);
    EXPECT_EQ(render(o.evidence), c.overflow_evidence);
    EXPECT_EQ(audit(r, "pmr.layout.known_loss_none_critical").message, c.known_loss_message);
  }
  // A summary without the overflow count falls back to the component count.
  PmrInputs in = artifact_inputs(kMinimal);
  in.pagination_trace_summary = PaginationTraceSummary{};
  in.overflow_count = 1;
  const PmrResult fallback = evaluate_pmr_audits({}, kMinimal, "", "", in);
  EXPECT_EQ(render(audit(fallback, "pmr.layout.overflow_none").evidence),
            "<component_validation.overflow_count> overflow_count=1;component_validation_overflow_count=1");
}

TEST(PmrEvaluation, PageCountParity) {
  struct Case {
    std::optional<std::int64_t> source;
    std::optional<std::int64_t> render;
    std::optional<std::int64_t> summary_pages;
    const char* verdict;
    const char* message;
    const char* evidence;
  };
  // The page count of the summary replaces the render count: the second case compares 3 with 5,
  // and the 4 stays in the evidence as runtime_render_page_count. A source count and at least one
  // of the other two are needed; otherwise the audit asks for a manual check and gives no
  // evidence.
  const Case cases[] = {
      {3, 4, std::nullopt, "fail", "Page-count parity mismatch (source=3, render=4).",
       "source_page_count=3;render_page_count=4;runtime_render_page_count=4"},
      {3, 4, 5, "fail", "Page-count parity mismatch (source=3, render=5).",
       "<pagination_trace_summary.page_count> source_page_count=3;render_page_count=5;pagination_trace_page_count=5;"
       "runtime_render_page_count=4"},
      {3, std::nullopt, 3, "pass", "Page-count target satisfied.",
       "<pagination_trace_summary.page_count> source_page_count=3;render_page_count=3;pagination_trace_page_count=3"},
      {3, std::nullopt, std::nullopt, "manual_needed", "Page-count target could not be evaluated.", ""},
      {std::nullopt, 4, 4, "manual_needed", "Page-count target could not be evaluated.", ""},
  };
  for (const Case& c : cases) {
    PmrInputs in = artifact_inputs(kMinimal);
    in.source_page_count = c.source;
    in.render_page_count = c.render;
    if (c.summary_pages) {
      in.pagination_trace_summary = PaginationTraceSummary{};
      in.pagination_trace_summary->page_count = c.summary_pages;
    }
    const PmrResult r = evaluate_pmr_audits({}, kMinimal, "strict", "error", in);
    const PmrAudit& a = audit(r, "pmr.layout.page_count_target");
    EXPECT_EQ(a.verdict, c.verdict) << c.message;
    EXPECT_EQ(a.message, c.message);
    EXPECT_EQ(render(a.evidence), c.evidence);
    // A manual_needed outcome switches both the scored flag and the verification mode, so an audit
    // without data does not move the score.
    EXPECT_EQ(a.scored, std::string_view(c.verdict) != "manual_needed");
    EXPECT_EQ(a.verification_mode, std::string_view(c.verdict) == "manual_needed" ? "manual" : "machine");
  }
}

TEST(PmrEvaluation, MetadataPersistence) {
  struct Case {
    const char* html;
    std::optional<std::string_view> lang;
    std::optional<std::string_view> title;
    const char* lang_message;
    const char* metadata_verdict;
  };
  // Without an expected value the persistence audit is manual_needed. A value that is not given is
  // not compared, so en alone passes. The whole tag is compared: en-GB against en is a mismatch
  // although the language is the same. In the last case the title matches, yet the invalid lang
  // still fails the audit.
  const Case cases[] = {
      {kMinimal, std::nullopt, std::nullopt, "HTML lang is present and valid.", "manual_needed"},
      {kMinimal, "en", "Report", "HTML lang is present and valid.", "pass"},
      {kMinimal, "en", std::nullopt, "HTML lang is present and valid.", "pass"},
      {kMinimal, "en-GB", std::nullopt,
       "HTML lang is present and valid in the emitted DOM, but engine metadata persistence mismatched (observed "
       "DOM=en, expected metadata=en-GB).",
       "fail"},
      // One expected value is enough to judge both: the missing title fails.
      {"<html lang='en'><body></body>", "en", std::nullopt, "HTML lang is present and valid.", "fail"},
      {"<html lang='e n'><title>Report</title>", std::nullopt, "Report", "HTML lang attribute is present but invalid.",
       "fail"},
  };
  for (const Case& c : cases) {
    const PmrResult r = evaluate_pmr_audits(EngineView{c.lang, c.title}, c.html, "strict", "error",
                                            artifact_inputs(c.html));
    // Positions 0 and 2 are the lang and the metadata audit, in the order that MinimalDocument
    // pins down.
    EXPECT_EQ(r.audits[0].message, c.lang_message) << c.html;
    EXPECT_EQ(r.audits[2].verdict, c.metadata_verdict) << c.html;
  }
  // With just a title expected, the title audit reports the mismatch, and its evidence keeps both
  // sides: Report as observed, Other as expected.
  const PmrResult mismatch = evaluate_pmr_audits(EngineView{std::nullopt, "Other"}, kMinimal, "strict", "error",
                                                 artifact_inputs(kMinimal));
  EXPECT_EQ(mismatch.audits[1].message,
            "Document title is present in the emitted DOM, but engine metadata persistence mismatched (observed "
            "DOM=Report, expected metadata=Other).");
  EXPECT_EQ(render(mismatch.audits[1].evidence),
            "[head > title] title=Report;observed_title=Report;expected_document_title=Other;"
            "failure_kind=metadata_mismatch");
}

TEST(PmrEvaluation, TablesIdsAndArtifacts) {
  struct Case {
    std::string html;
    const char* table_verdict;
    const char* table_evidence;
  };
  // Tables without th cells pass, and when no table has any, the evidence is just their number. A
  // table with th cells needs a caption or a scope, and the last case meets this once each way.
  // Tables without th are left out of the evidence, which is why the second case starts at index
  // 1.
  const Case cases[] = {
      {"<table><tr><td>x</td></tr></table><table></table>", "pass", "table_count=2"},
      {"<table><tr><td>x</td></tr></table><table><tr><th>h</th></tr></table>", "fail",
       "table_index=1;has_caption=false;th_count=1;th_scope_count=0"},
      {"<table><caption>c</caption><tr><th>h</th></tr></table><table><tr><th scope=row>h</th></tr></table>", "pass",
       "table_index=0;has_caption=true;th_count=1;th_scope_count=0 | "
       "table_index=1;has_caption=false;th_count=1;th_scope_count=1"},
  };
  for (const Case& c : cases) {
    const PmrResult r = evaluate_pmr_audits({}, c.html, "strict", "error", artifact_inputs(c.html));
    const PmrAudit& a = audit(r, "pmr.tables.semantic_table_headers");
    EXPECT_EQ(a.verdict, c.table_verdict) << c.html;
    EXPECT_EQ(render(a.evidence), c.table_evidence) << c.html;
  }

  // The repeated a counts as one duplicate, not two, and gone names no element, so each defect is
  // counted once and on its own.
  const std::string broken = "<i id=a></i><i id=a></i><p aria-labelledby=gone></p>";
  const PmrResult broken_result = evaluate_pmr_audits({}, broken, "", "", artifact_inputs(broken));
  const PmrAudit& ids = audit(broken_result, "pmr.forms.id_ref_integrity");
  EXPECT_EQ(ids.verdict, "fail");
  EXPECT_EQ(render(ids.evidence), "duplicate_id_count=1;missing_idref_count=1");

  // Artifact sizes: an empty HTML text without a size fails, an absent CSS
  // size passes, an empty CSS fails.
  const PmrResult empty = evaluate_pmr_audits({}, "", "strict", "error", PmrInputs{});
  EXPECT_EQ(audit(empty, "pmr.artifacts.html_emitted").verdict, "fail");
  EXPECT_EQ(audit(empty, "pmr.artifacts.css_emitted").verdict, "pass");
  // A size that is given wins over the length of the text: 10 bytes pass although the HTML is
  // empty.
  PmrInputs sized;
  sized.html_bytes = 10;
  sized.css_bytes = 0;
  const PmrResult given = evaluate_pmr_audits({}, "", "strict", "error", sized);
  EXPECT_EQ(audit(given, "pmr.artifacts.html_emitted").verdict, "pass");
  EXPECT_EQ(audit(given, "pmr.artifacts.css_emitted").message, "CSS artifact missing or empty.");

  const std::string linked = "<link rel=stylesheet href=a.css><link rel=stylesheet href=b.css>";
  const PmrResult linked_result = evaluate_pmr_audits({}, linked, "", "", artifact_inputs(linked));
  const PmrAudit& css = audit(linked_result, "pmr.artifacts.linked_css_reference");
  EXPECT_EQ(css.verdict, "pass");
  // This audit passes without a score, so linking a stylesheet cannot raise the result. The fix
  // hint goes with the warning and is absent here.
  EXPECT_FALSE(css.score);
  EXPECT_FALSE(css.fix_hint);
  EXPECT_EQ(render(css.evidence), "[link[rel~=stylesheet]] hrefs=a.css, b.css");
}

TEST(PmrEvaluation, SignatureAndCavAudits) {
  struct Case {
    const char* profile;
    const char* body;
    const char* signature_verdict;
    const char* cav_verdict;
    const char* cav_evidence;
  };
  // Under transactional, the word signed without a status marker fails, while plain text is not
  // applicable; under CAV, an element with the status attribute passes. Phrase hits ignore case
  // and come in a fixed order, so review queue precedes debug log although the text has them the
  // other way round. A leading space makes the profile match neither, and both audits are then not
  // applicable.
  const Case cases[] = {
      {"transactional", "<p>Signed by the clerk</p>", "fail", "not_applicable", ""},
      {"transactional", "<p>plain</p>", "not_applicable", "not_applicable", ""},
      {"cav", "<p>Appendix: Debug Log entry</p>", "not_applicable", "fail", "hits=debug log"},
      {"CAV", "<p>see the debug log and the review queue</p><div data-qv-a11y-signature-status></div>", "pass",
       "fail", "hits=review queue, debug log"},
      {"cav", "<p>Clean deliverable</p>", "not_applicable", "pass", ""},
      {" cav", "<p>signed debug log</p>", "not_applicable", "not_applicable", ""},
  };
  for (const Case& c : cases) {
    const std::string html = c.body;
    const PmrResult r = evaluate_pmr_audits({}, html, c.profile, "error", artifact_inputs(html));
    // Adds the profile and the body to a failure in any check below, since none of them says which
    // case it belongs to.
    SCOPED_TRACE(std::string(c.profile) + " " + c.body);
    EXPECT_EQ(audit(r, "pmr.signatures.text_semantics_present").verdict, c.signature_verdict);
    const PmrAudit& cav = audit(r, "pmr.cav.document_only_content");
    EXPECT_EQ(cav.verdict, c.cav_verdict);
    EXPECT_EQ(render(cav.evidence), c.cav_evidence);
  }
  // Neither of the phrases hit in the table occurs here, so this text has to be caught by a
  // different one.
  const std::string leaked = "<p>remediation note</p>";
  const PmrResult r = evaluate_pmr_audits({}, leaked, "cav", "error", artifact_inputs(leaked));
  EXPECT_EQ(audit(r, "pmr.cav.document_only_content").message,
            "Potential remediation/provenance note leakage detected in CAV deliverable body.");
  EXPECT_FALSE(r.gate.ok);
}

}  // namespace
}  // namespace qv::a11y
