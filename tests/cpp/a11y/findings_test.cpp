/*
 * Checks how findings and audits are ordered, how an engine finding is filled in, and how phrases
 * are looked up in a text. The comparison is tried first on bare strings, then through two sort
 * functions that take vectors of pointers, so the records themselves stay where they are. Both
 * sorts use one key: verdict, then severity, then id. The table tests loop over literal cases and
 * print the failing one, and no state passes between tests.
 */
#include "a11y/findings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "a11y/pmr_audit.h"

namespace qv::a11y {
namespace {

// Sets the three sort keys and leaves the other fields at their defaults, so two results with
// equal arguments tie until a test tells them apart by message.
Finding make(std::string rule_id, std::string verdict, std::string severity) {
  Finding f;
  f.rule_id = std::move(rule_id);
  f.verdict = std::move(verdict);
  f.severity = std::move(severity);
  return f;
}

TEST(FindingOrder, WorstFirstByVerdictThenSeverityThenId) {
  // a_first is false both when b comes first and when the two sides tie; the notes in the table
  // say which is meant.
  struct Case {
    const char* verdict_a;
    const char* severity_a;
    const char* id_a;
    const char* verdict_b;
    const char* severity_b;
    const char* id_b;
    bool a_first;
  };
  const Case cases[] = {
      // The verdict decides before the severity.
      {"fail", "low", "z", "warn", "critical", "a", true},
      {"warn", "info", "z", "manual_needed", "critical", "a", true},
      {"manual_needed", "info", "z", "pass", "critical", "a", true},
      {"pass", "info", "z", "not_applicable", "critical", "a", true},
      // A verdict outside the vocabulary, capitals included, ranks 0.
      {"not_applicable", "info", "z", "Fail", "critical", "a", true},
      {"FAIL", "critical", "a", "not_applicable", "info", "z", false},
      {"fail ", "critical", "a", "pass", "info", "z", false},
      // Same verdict: the severity decides; unknown severities rank below info.
      {"fail", "high", "z", "fail", "medium", "a", true},
      {"fail", "info", "z", "fail", "High", "a", true},
      {"fail", "", "a", "fail", "info", "z", false},
      // Same ranks: the smaller id in byte order, a prefix first.
      {"fail", "high", "qv.a11y.html.lang_present_valid", "fail", "high", "qv.a11y.html.title_present_nonempty",
       true},
      {"fail", "high", "qv.a11y.ids", "fail", "high", "qv.a11y.ids.duplicate_id", true},
      {"fail", "high", "qv.a11y.Z", "fail", "high", "qv.a11y.a", true},
      // Bytes compare unsigned: a non-ASCII byte sorts after ASCII.
      {"pass", "low", "qv.a11y.\xC3\xA9", "pass", "low", "qv.a11y.z", false},
      // Equal triples: neither comes first.
      {"warn", "medium", "x", "warn", "medium", "x", false},
  };
  for (const Case& c : cases) {
    // All six arguments are strings, so a swapped pair would still compile. They run verdict,
    // severity, id for one side and then the other, in the order of the members of Case.
    EXPECT_EQ(FindingOrder::before(c.verdict_a, c.severity_a, c.id_a, c.verdict_b, c.severity_b, c.id_b), c.a_first)
        << c.verdict_a << "/" << c.severity_a << "/" << c.id_a << " vs " << c.verdict_b << "/" << c.severity_b << "/"
        << c.id_b;
  }
}

TEST(FindingOrder, SortIsStableAndLeavesRecordsInPlace) {
  std::vector<Finding> findings;
  findings.push_back(make("qv.a11y.images.alt_or_decorative", "pass", "medium"));
  // b is added before a although its message sorts later: a sort that broke ties on the message,
  // or was not stable, could swap them.
  Finding dup_b = make("qv.a11y.ids.duplicate_id", "fail", "critical");
  dup_b.message = "b";
  Finding dup_a = make("qv.a11y.ids.duplicate_id", "fail", "critical");
  dup_a.message = "a";
  findings.push_back(dup_b);
  findings.push_back(make("qv.a11y.structure.single_main", "fail", "medium"));
  findings.push_back(dup_a);
  // The capital F puts this verdict outside the vocabulary, so despite its critical severity it
  // must end up after the not_applicable record.
  findings.push_back(make("qv.a11y.x", "Fail", "critical"));
  findings.push_back(make("qv.a11y.y", "not_applicable", "low"));
  // Copied before the sort, so the comparison at the end shows that neither the order nor the
  // contents of the records changed.
  const std::vector<Finding> before = findings;

  // The pointers are collected after the last push_back, because growth of the vector would leave
  // them dangling.
  std::vector<const Finding*> refs;
  for (const Finding& f : findings) refs.push_back(&f);
  sort_a11y_findings(refs);
  std::vector<std::string> order;
  for (const Finding* f : refs) order.push_back(f->rule_id + ":" + f->message);
  const std::vector<std::string> expected = {
      "qv.a11y.ids.duplicate_id:b", "qv.a11y.ids.duplicate_id:a", "qv.a11y.structure.single_main:",
      "qv.a11y.images.alt_or_decorative:", "qv.a11y.y:", "qv.a11y.x:"};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(findings, before);

  std::vector<const Finding*> none;
  sort_a11y_findings(none);
  EXPECT_TRUE(none.empty());
  std::vector<const Finding*> one{&findings[0]};
  sort_a11y_findings(one);
  EXPECT_EQ(one[0], &findings[0]);
}

TEST(FindingOrder, AuditsSortByTheSameTriple) {
  // from_contract takes no severity; that key comes from the contract of the id. The input order
  // is warn, pass, fail, fail, so the sort has to move both failures to the front.
  std::vector<PmrAudit> audits;
  PmrAudit::from_contract(audits, "pmr.artifacts.linked_css_reference", "machine", "warn", false, "w", {}, {});
  PmrAudit::from_contract(audits, "pmr.doc.lang_present_valid", "machine", "pass", true, "p", {}, {});
  PmrAudit::from_contract(audits, "pmr.layout.overflow_none", "machine", "fail", true, "f", {}, {});
  PmrAudit::from_contract(audits, "pmr.forms.id_ref_integrity", "machine", "fail", true, "f", {}, {});
  std::vector<const PmrAudit*> refs;
  for (const PmrAudit& a : audits) refs.push_back(&a);
  sort_pmr_audits(refs);
  std::vector<std::string> ids;
  for (const PmrAudit* a : refs) ids.push_back(a->audit_id);
  // Both failures are "critical"; the ids decide between them.
  const std::vector<std::string> expected = {"pmr.forms.id_ref_integrity", "pmr.layout.overflow_none",
                                             "pmr.artifacts.linked_css_reference", "pmr.doc.lang_present_valid"};
  EXPECT_EQ(ids, expected);
}

TEST(PushEngineFinding, FillsTheFixedFieldsAndChecksNothing) {
  std::vector<Finding> findings;
  push_engine_finding(findings, "qv.a11y.signatures.text_semantics_present", "not_applicable", "medium", "m", {});
  EvidenceItem item;
  item.values = {{"k", "v"}};
  item.selector = "html";
  // A made-up verdict and severity are stored as given, so a misspelt verdict raises no error here
  // and later ranks below not_applicable.
  push_engine_finding(findings, "r", "Whatever", "odd", "", {item});
  ASSERT_EQ(findings.size(), 2u);
  const Finding& f = findings[0];
  EXPECT_EQ(f.rule_id, "qv.a11y.signatures.text_semantics_present");
  // The caller does not pass this value: it stays applicable even though the verdict is
  // not_applicable.
  EXPECT_EQ(f.applicability, "applicable");
  EXPECT_EQ(f.verification_mode, "machine");
  EXPECT_EQ(f.verdict, "not_applicable");
  EXPECT_EQ(f.severity, "medium");
  EXPECT_EQ(f.confidence, "certain");
  EXPECT_EQ(f.stage, "post-emit");
  EXPECT_EQ(f.source, "quirevane");
  EXPECT_EQ(f.message, "m");
  EXPECT_TRUE(f.evidence.empty());
  EXPECT_EQ(findings[1].verdict, "Whatever");
  EXPECT_EQ(findings[1].severity, "odd");
  EXPECT_EQ(findings[1].evidence, std::vector<EvidenceItem>{item});
}

TEST(CollectMatchedPhrases, TableOrderOncePerPhraseCaseSensitive) {
  const std::string_view phrases[] = {"see above", "see below"};
  struct Case {
    const char* text;
    std::vector<std::string> hits;
  };
  // Hits come back in the order of the phrase table, not of the text, so the first case lists see
  // above before see below.
  const Case cases[] = {
      {"first see below, then see above", {"see above", "see below"}},
      {"see above and see above", {"see above"}},
      {"", {}},
      {"SEE ABOVE", {}},
      {"seeabove", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(collect_matched_phrases(phrases, c.text), c.hits) << c.text;

  // An empty phrase is contained in every text, the empty one included, so it is a hit while x is
  // not.
  const std::string_view with_empty[] = {"", "x"};
  EXPECT_EQ(collect_matched_phrases(with_empty, ""), std::vector<std::string>{""});
}

}  // namespace
}  // namespace qv::a11y
