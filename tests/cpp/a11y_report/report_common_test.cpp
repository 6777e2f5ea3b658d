/*
 * Checks the helpers that carry data between Python objects and the report's C++ records: reading
 * a claim flag, tallying findings, ranking words, reading rule and verdict pairs, and writing
 * counts back as dicts. Python inputs are built by evaluating expression text, and converted
 * results are compared through their repr, so the key order of a dict is checked along with its
 * values. The pending Python error is state shared by the whole interpreter, which is why the
 * tests look at it or take it after a call that may fail.
 */
#include "a11y/report/report_common.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "python_env.h"

namespace qv::a11y {
namespace {

using python::PyRef;
using python::testing::eval;
using python::testing::take_error;

// Only borrows `o`, so the caller's PyRef must stay alive during the call. A null object or a
// failing repr turns into text that carries the pending error, so a conversion that failed shows
// up as a readable mismatch.
std::string repr_of(PyObject* o) {
  if (o == nullptr) return "<null: " + take_error() + ">";
  PyRef r = PyRef::steal(PyObject_Repr(o));
  if (!r) return "<repr failed: " + take_error() + ">";
  return PyUnicode_AsUTF8(r.get());
}

TEST(ClaimEvidenceFlag, OnlyANestedTrueCounts) {
  struct Case {
    const char* claim;
    bool expected;
  };
  // The lookup goes exactly two dict levels down and accepts nothing but the True object there.
  // The int 1 equals True in Python and still reads as false. A dict subclass works at both
  // levels, while a list of pairs does not stand in for a dict.
  const Case cases[] = {
      {"{'wcag20': {'keyboard_assessed': True}}", true},
      {"(lambda D: D(wcag20=D(keyboard_assessed=True)))(type('D', (dict,), {}))", true},
      {"{'wcag20': {'keyboard_assessed': False}}", false},
      {"{'wcag20': {'keyboard_assessed': 1}}", false},
      {"{'wcag20': {'keyboard_assessed': 'true'}}", false},
      {"{'wcag20': {'other': True}}", false},
      {"{'wcag20': [('keyboard_assessed', True)]}", false},
      {"{'WCAG20': {'keyboard_assessed': True}}", false},
      {"{}", false},
      {"None", false},
      {"[{'wcag20': {'keyboard_assessed': True}}]", false},
      // A key whose comparison raises: the error is discarded.
      {"(lambda K: {K(): 1})(type('K', (), {'__hash__': lambda s: hash('wcag20'), '__eq__': lambda s, o: 1 / 0}))",
       false},
  };
  for (const Case& c : cases) {
    PyRef claim = eval(c.claim);
    ASSERT_TRUE(claim) << c.claim;
    EXPECT_EQ(claim_evidence_flag(claim.get(), "wcag20", "keyboard_assessed"), c.expected) << c.claim;
    EXPECT_EQ(PyErr_Occurred(), nullptr) << c.claim;
    // Keeps an error left by one case from leaking into the next `eval` and failing it as well.
    PyErr_Clear();
  }
  EXPECT_FALSE(claim_evidence_flag(nullptr, "wcag20", "keyboard_assessed"));
}

Finding finding(std::string stage, std::string source) {
  Finding f;
  f.stage = std::move(stage);
  f.source = std::move(source);
  return f;
}

TEST(FindingTallies, ByStageAndSourceInByteOrder) {
  EXPECT_TRUE(count_findings_by_stage_and_source({}).stage_counts.empty());
  // Keys are ordered by byte, so "Post" comes first because 'P' (0x50) is below 'p' (0x70), and
  // "post-render" precedes "pre-render" because 'o' is below 'r'.
  const std::vector<Finding> findings = {finding("pre-render", "quirevane"), finding("post-render", "adapter"),
                                         finding("pre-render", "a11y_contract"), finding("Post", "adapter")};
  const StageSourceTallies t = count_findings_by_stage_and_source(findings);
  EXPECT_EQ(t.stage_counts, (Tally{{"Post", 1}, {"post-render", 1}, {"pre-render", 2}}));
  EXPECT_EQ(t.source_counts, (Tally{{"a11y_contract", 1}, {"adapter", 2}, {"quirevane", 1}}));
  PyRef py = PyRef::steal(tally_to_py(t.stage_counts));
  EXPECT_EQ(repr_of(py.get()), "{'Post': 1, 'post-render': 1, 'pre-render': 2}");
}

TEST(FindingTallies, CountsSaturate) {
  Tally t{{"x", std::numeric_limits<std::uint64_t>::max()}};
  // A plain increment would wrap the largest count round to 0; the tally has to stay at the
  // maximum.
  tally_add(t, "x");
  EXPECT_EQ(t["x"], std::numeric_limits<std::uint64_t>::max());
}

TEST(Ranks, ExactAndCaseSensitive) {
  // Rank 0 is what an unlisted word gets, below the known ones. Neither case nor blanks are
  // normalised: "Fail" and " fail" both give 0.
  const std::pair<const char*, unsigned> verdicts[] = {{"fail", 5}, {"warn", 4}, {"manual_needed", 3}, {"pass", 2},
                                                       {"not_applicable", 1}, {"Fail", 0}, {" fail", 0}, {"", 0}};
  for (const auto& [text, rank] : verdicts) EXPECT_EQ(verdict_rank(text), rank) << text;
  const std::pair<const char*, unsigned> severities[] = {{"critical", 5}, {"high", 4}, {"medium", 3}, {"low", 2},
                                                         {"info", 1}, {"Critical", 0}, {"", 0}};
  for (const auto& [text, rank] : severities) EXPECT_EQ(severity_rank(text), rank) << text;
}

TEST(RuleVerdictsFromPy, ReadsStrMembersOnly) {
  // Two of the five entries survive. The second keeps its place with an empty verdict because 3 is
  // no str; the third has a rule id of white space alone, the fourth has bytes for an id and the
  // fifth has none, so these are dropped.
  PyRef findings = eval(
      "[{'rule_id': 'a', 'verdict': 'pass'}, {'rule_id': ' b ', 'verdict': 3}, {'rule_id': '\\u2003'},"
      " {'rule_id': b'c', 'verdict': 'fail'}, {'verdict': 'fail'}]");
  ASSERT_TRUE(findings);
  const auto pairs = rule_verdicts_from_py(findings.get());
  ASSERT_TRUE(pairs.has_value()) << take_error();
  // The rule id passes on untrimmed; the coverage trims it.
  EXPECT_EQ(*pairs, (std::vector<audit_contract::RuleVerdict>{{"a", "pass"}, {" b ", ""}}));
}

TEST(CoverageToPy, ResultCountsInOrder) {
  // Six different numbers, so two fields swapped in the conversion would show.
  audit_contract::ResultCounts counts{1, 2, 3, 4, 5, 6};
  PyRef py = PyRef::steal(result_counts_to_py(counts));
  EXPECT_EQ(repr_of(py.get()),
            "{'pass': 1, 'fail': 2, 'warn': 3, 'manual_needed': 4, 'not_applicable': 5, 'unknown': 6}");
  audit_contract::Wcag20aaCoverage wcag;
  wcag.registry_id = "r";
  wcag.unmapped_entry_count = 7;
  wcag.implemented_mapped_result_counts = counts;
  PyRef w = PyRef::steal(wcag20aa_coverage_to_py(wcag));
  const std::string text = repr_of(w.get());
  EXPECT_NE(text.find("'registry_id': 'r', 'registry_version': 0"), std::string::npos) << text;
  EXPECT_NE(text.find("'unmapped_entry_count': 7, 'implemented_mapped_result_counts': {'pass': 1"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace qv::a11y
