/*
 * Checks the accessibility rule run end to end: small HTML strings go in with an engine view and a
 * profile name, and the findings that come out are compared by verdict, wording and evidence.
 * Evidence is flattened to one string so that a table row can hold it. Findings are looked up by
 * rule id or, where the order itself matters, by position. The full expected result for an empty
 * document serves as the base table; the later tests change one piece of markup at a time and look
 * at the rule it should move.
 */
#include "a11y/rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::a11y {
namespace {

// "[selector] k=v;k=v" for each item, items joined by " | ".
std::string render(const std::vector<EvidenceItem>& evidence) {
  // Pairs are written in stored order and without escaping, so a comparison on the result also
  // pins the key order. Example: selector "main" with the pair count, 0 gives "[main] count=0". An
  // empty evidence list gives "".
  std::string out;
  for (const EvidenceItem& item : evidence) {
    // The test is on the text so far, not on the item index: a leading item with neither selector
    // nor values leaves no separator behind it.
    if (!out.empty()) out += " | ";
    if (item.selector) out += "[" + *item.selector + "] ";
    for (std::size_t i = 0; i < item.values.size(); ++i) {
      if (i > 0) out += ';';
      out += item.values[i].first + "=" + item.values[i].second;
    }
  }
  return out;
}

// Returns the first match, or nullptr when the rule produced no finding. The pointer points into
// the given vector, so the result that owns the findings must outlive its use. A rule that reports
// several problems has more findings than this shows; the duplicate-id test collects them itself.
const Finding* find(const std::vector<Finding>& findings, std::string_view rule_id) {
  for (const Finding& f : findings) {
    if (f.rule_id == rule_id) return &f;
  }
  return nullptr;
}

// One finding as plain literals, so that the table needs no construction code. The fields follow
// the order of the checks in expect_findings; mode is compared with verification_mode, and
// evidence is written in the format of render.
struct Expected {
  const char* rule_id;
  const char* applicability;
  const char* mode;
  const char* verdict;
  const char* severity;
  const char* confidence;
  const char* stage;
  const char* source;
  const char* message;
  const char* evidence;
};

// Row order is part of the expectation, because findings are compared index by index. A rule added
// to the engine needs a row at its place here and new totals in the test below. Two rows break the
// pattern: the signature rule is "applicable" although its verdict is "not_applicable", and the
// last row has "adapter" as both stage and source. Missing lang, title and main fail on empty
// input, while rules about absent elements pass or do not apply.
const Expected kEmptyDocument[] = {
    {"qv.a11y.html.lang_present_valid", "applicable", "machine", "fail", "high", "certain", "post-emit", "quirevane",
     "HTML lang attribute is missing.", "[html] lang=;observed_lang=;expected_document_lang=;failure_kind=missing"},
    {"qv.a11y.language.parts_declared_valid_seed", "not_applicable", "hybrid", "not_applicable", "low", "high",
     "post-emit", "quirevane",
     "No inline lang declarations on descendant elements detected; language-of-parts rule not applicable for this "
     "document.",
     "part_lang_attr_count=0;invalid_part_lang_attr_count=0"},
    {"qv.a11y.html.title_present_nonempty", "applicable", "machine", "fail", "high", "certain", "post-emit",
     "quirevane", "Document title is missing or empty.",
     "[head > title] title=;observed_title=;expected_document_title=;failure_kind=missing"},
    {"qv.a11y.structure.single_main", "applicable", "machine", "fail", "medium", "certain", "post-emit", "quirevane",
     "Expected exactly one <main>; found 0.", "[main] count=0"},
    {"qv.a11y.headings_labels.present_nonempty", "applicable", "hybrid", "pass", "medium", "medium", "post-emit",
     "quirevane", "No empty headings/labels or unlabeled regions detected.",
     "empty_heading_count=0;empty_label_count=0;empty_aria_label_count=0;unlabeled_region_count=0"},
    {"qv.a11y.images.alt_or_decorative", "not_applicable", "machine", "not_applicable", "low", "high", "post-emit",
     "quirevane", "No img/svg elements detected; non-text-content image rule not applicable.", ""},
    {"qv.a11y.figure.alt_length_budget_seed", "not_applicable", "machine", "not_applicable", "low", "high",
     "post-emit", "quirevane", "No informative figures detected; figure alt-length budget rule not applicable.",
     "figure_informative_count=0;figure_alt_length_budget=150;figure_alt_over_budget_count=0;figure_max_alt_len=0"},
    {"qv.a11y.figure.caption_redundancy_seed", "not_applicable", "machine", "not_applicable", "low", "high",
     "post-emit", "quirevane", "No informative figures detected; figure caption-redundancy rule not applicable.",
     "figure_informative_count=0;figure_caption_redundancy_threshold=0.8;figure_caption_redundancy_count=0;"
     "figure_max_caption_similarity=0.000"},
    {"qv.a11y.figure.missing_effective_text_seed", "not_applicable", "machine", "not_applicable", "low", "high",
     "post-emit", "quirevane", "No informative figures detected; missing-effective-figure-text rule not applicable.",
     "figure_informative_count=0;figure_missing_effective_text_count=0"},
    {"qv.a11y.dl.fragmentation_seed", "applicable", "machine", "pass", "medium", "high", "post-emit", "quirevane",
     "No adjacent description-list fragmentation detected.", "dl_block_count=0;dl_fragmentation_count=0"},
    {"qv.a11y.dl.group_consistency_seed", "applicable", "machine", "pass", "medium", "high", "post-emit",
     "quirevane", "Description-list grouping consistency looks stable.",
     "dl_block_count=0;dl_group_consistency_count=0"},
    {"qv.a11y.forms.labels_or_instructions_present", "not_applicable", "hybrid", "not_applicable", "low", "high",
     "post-emit", "quirevane", "No form controls detected; labels/instructions rule not applicable.", ""},
    {"qv.a11y.forms.error_identification_present", "not_applicable", "hybrid", "not_applicable", "low", "high",
     "post-emit", "quirevane", "No invalid form controls detected; error-identification rule not applicable.", ""},
    {"qv.a11y.focus.order_seed", "not_applicable", "hybrid", "not_applicable", "medium", "high", "post-emit",
     "quirevane", "No interactive links or form controls detected; focus-order seed not applicable.",
     "interactive_focus_target_count=0;link_count=0;form_control_count=0;tabindex_attr_count=0;"
     "positive_tabindex_count=0;invalid_tabindex_count=0"},
    {"qv.a11y.links.purpose_in_context", "not_applicable", "hybrid", "not_applicable", "low", "high", "post-emit",
     "quirevane", "No links detected; link-purpose rule not applicable.", ""},
    {"qv.a11y.instructions.sensory_characteristics_seed", "applicable", "hybrid", "pass", "medium", "high",
     "post-emit", "quirevane", "No obvious sensory-characteristics instruction phrases detected.",
     "sensory_phrase_hit_count=0;sensory_phrase_hits="},
    {"qv.a11y.ids.duplicate_id", "applicable", "machine", "pass", "critical", "certain", "post-emit", "quirevane",
     "No duplicate IDs detected.", ""},
    {"qv.a11y.aria.reference_target_exists", "applicable", "machine", "pass", "critical", "certain", "post-emit",
     "quirevane", "No broken ARIA ID references detected.", ""},
    {"qv.a11y.aria.redundant_role_native_seed", "applicable", "machine", "pass", "medium", "certain", "post-emit",
     "quirevane", "No obvious redundant explicit-role/native-semantic duplication detected.",
     "redundant_role_native_count=0"},
    {"qv.a11y.aria.redundant_state_native_seed", "applicable", "machine", "pass", "medium", "certain", "post-emit",
     "quirevane", "No obvious redundant ARIA state/native-state duplication detected.",
     "redundant_state_native_count=0"},
    {"qv.a11y.signatures.text_semantics_present", "applicable", "machine", "not_applicable", "medium", "certain",
     "post-emit", "quirevane", "No signature-bearing content cues detected; signature semantics check not applicable.",
     "signature_semantic_count=0;signature_cue_text_present=false"},
    {"qv.a11y.claim.non_interference_seed", "applicable", "hybrid", "pass", "medium", "high", "adapter", "adapter",
     "No obvious active-content non-interference risk signals detected in emitted HTML.",
     "script_element_count=0;embedded_active_content_count=0;autoplay_media_count=0;blink_marquee_count=0;"
     "inline_event_handler_attr_count=0;meta_refresh_count=0"},
};

// Takes pointers so that several expected lists can share the rows of one table.
void expect_findings(const std::vector<Finding>& got, const std::vector<const Expected*>& want) {
  // A size mismatch leaves this helper at once, which keeps want[i] in range below; the calling
  // test itself carries on.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    const Finding& f = got[i];
    const Expected& e = *want[i];
    // The checks below are shared by all rows, so a failure would otherwise not tell which rule it
    // belongs to.
    SCOPED_TRACE(e.rule_id);
    EXPECT_EQ(f.rule_id, e.rule_id);
    EXPECT_EQ(f.applicability, e.applicability);
    EXPECT_EQ(f.verification_mode, e.mode);
    EXPECT_EQ(f.verdict, e.verdict);
    EXPECT_EQ(f.severity, e.severity);
    EXPECT_EQ(f.confidence, e.confidence);
    EXPECT_EQ(f.stage, e.stage);
    EXPECT_EQ(f.source, e.source);
    EXPECT_EQ(f.message, e.message);
    EXPECT_EQ(render(f.evidence), e.evidence);
  }
}

// Both profiles are checked against one table: "cav" expects the 22 rows, "strict" the same rows
// in the same order without the signature rule, hence 21.
TEST(EngineRules, EmptyDocumentUnderStrictAndCav) {
  std::vector<const Expected*> strict;
  std::vector<const Expected*> cav;
  for (const Expected& e : kEmptyDocument) {
    cav.push_back(&e);
    // The string_view makes this a comparison of characters; two const char* values would be
    // compared by address.
    if (std::string_view(e.rule_id) != "qv.a11y.signatures.text_semantics_present") strict.push_back(&e);
  }
  const A11yEngineResult s = evaluate_a11y_engine_rules({}, "", "strict");
  // The literal totals guard the table as well: if a rule and its row disappeared together,
  // expect_findings would still be satisfied.
  EXPECT_EQ(s.findings.size(), 21u);
  expect_findings(s.findings, strict);
  // Empty input must leave every fact at its default value, since the comparison is with a
  // default-built DomFacts.
  EXPECT_EQ(s.facts, DomFacts{});
  const A11yEngineResult c = evaluate_a11y_engine_rules({}, "", "cav");
  EXPECT_EQ(c.findings.size(), 22u);
  expect_findings(c.findings, cav);
}

// The profile comes back exactly as passed in, but is matched without regard to case: "CAV" here
// and "cav" in the test above both turn the signature rule on. Surrounding spaces are not trimmed,
// so "cav " and " cav" count as other profiles and leave it off.
TEST(EngineRules, ProfileIsKeptAndSwitchesTheSignatureRule) {
  struct Case {
    const char* profile;
    bool signature_rule;
  };
  const Case cases[] = {{"CAV", true},     {"Transactional", true}, {"cav ", false},
                        {" cav", false},   {"strict", false},       {"", false}};
  for (const Case& c : cases) {
    const A11yEngineResult r = evaluate_a11y_engine_rules({}, "", c.profile);
    EXPECT_EQ(r.profile, c.profile);
    // The quotes in the failure text make a leading or trailing space in the profile visible.
    EXPECT_EQ(find(r.findings, "qv.a11y.signatures.text_semantics_present") != nullptr, c.signature_rule)
        << '"' << c.profile << '"';
  }
}

// Pins the precedence of the outcomes: a blank value is missing, then a malformed tag is invalid,
// and metadata is compared after that. So lang "en_US" is reported as invalid even though the
// metadata holds the same string, and a blank lang is missing even when "en" is expected. A
// nullopt expectation means there is nothing to mismatch.
TEST(EngineRules, LanguageAndTitleAgainstEngineMetadata) {
  struct Case {
    const char* html;
    std::optional<std::string_view> lang;
    std::optional<std::string_view> title;
    const char* lang_message;
    const char* lang_kind;
    const char* title_message;
    const char* title_kind;
  };
  // The second row shows that the value is trimmed before it is compared: ' en-US ' agrees with
  // the metadata "en-US".
  const Case cases[] = {
      {"<html lang='en-US'><title>Report</title>", std::nullopt, std::nullopt,
       "HTML lang attribute is present and valid.", "none", "Document title is present and non-empty.", "none"},
      {"<html lang=' en-US '><title>Report</title>", "en-US", "Report", "HTML lang attribute is present and valid.",
       "none", "Document title is present and non-empty.", "none"},
      // Exact comparison: letter case matters.
      {"<html lang='en-US'><title>Report</title>", "en-us", "report",
       "HTML lang attribute is present and valid in the emitted DOM, but engine metadata persistence mismatched "
       "(observed DOM=en-US, expected metadata=en-us).",
       "metadata_mismatch",
       "Document title is present in the emitted DOM, but engine metadata persistence mismatched (observed "
       "DOM=Report, expected metadata=report).",
       "metadata_mismatch"},
      // An invalid tag is invalid even when the engine expects it.
      {"<html lang='en_US'><title> </title>", "en_US", "Report", "HTML lang attribute is present but invalid.",
       "invalid", "Document title is missing or empty.", "missing"},
      {"<html lang='-en'>", std::nullopt, std::nullopt, "HTML lang attribute is present but invalid.", "invalid",
       "Document title is missing or empty.", "missing"},
      {"<html lang='  '>", "en", std::nullopt, "HTML lang attribute is missing.", "missing",
       "Document title is missing or empty.", "missing"},
  };
  for (const Case& c : cases) {
    const EngineView engine{c.lang, c.title};
    const A11yEngineResult r = evaluate_a11y_engine_rules(engine, c.html, "strict");
    // Fixed positions rely on rule order and on one finding from each of the first rules: lang is
    // 0, language-of-parts is 1, title is 2. A rule inserted before the title shifts these
    // indexes.
    const Finding& lang = r.findings[0];
    const Finding& title = r.findings[2];
    EXPECT_EQ(lang.message, c.lang_message) << c.html;
    // Index 3 is failure_kind and index 2 the expected value, as in the rows of kEmptyDocument.
    // With at(), evidence that is too short throws and fails the test instead of reading past the
    // end.
    EXPECT_EQ(lang.evidence.at(0).values.at(3).second, c.lang_kind) << c.html;
    // Absent metadata is reported as an empty string, so nullopt is mapped to "" before the
    // comparison.
    EXPECT_EQ(lang.evidence.at(0).values.at(2).second, std::string(c.lang.value_or(""))) << c.html;
    EXPECT_EQ(title.message, c.title_message) << c.html;
    EXPECT_EQ(title.evidence.at(0).values.at(3).second, c.title_kind) << c.html;
  }
}

// Each row runs a fragment through the whole engine and looks at a single rule, so other findings
// caused by the same fragment play no part.
TEST(EngineRules, VerdictsOfTheCountingRules) {
  struct Case {
    const char* html;
    const char* rule_id;
    const char* verdict;
    const char* severity;
    const char* confidence;
  };
  // Several pairs show that the worse problem decides: an unlabeled region alone warns, but with
  // an empty heading beside it the rule fails with high severity. Likewise an image with just a
  // title warns until a bare image joins it, and the link text "here" warns until an empty link
  // follows. Severity does not follow from the verdict alone: a wrong number of main elements
  // fails at medium, a missing image text at high.
  const Case cases[] = {
      {"<main></main><main></main>", "qv.a11y.structure.single_main", "fail", "medium", "certain"},
      {"<main></main>", "qv.a11y.structure.single_main", "pass", "medium", "certain"},
      {"<p lang='fr'>x</p>", "qv.a11y.language.parts_declared_valid_seed", "pass", "low", "high"},
      {"<p lang='fr_FR'>x</p>", "qv.a11y.language.parts_declared_valid_seed", "fail", "medium", "high"},
      {"<div role='region'></div>", "qv.a11y.headings_labels.present_nonempty", "warn", "medium", "high"},
      {"<div role='region'></div><h1></h1>", "qv.a11y.headings_labels.present_nonempty", "fail", "high", "high"},
      {"<img alt='' >", "qv.a11y.images.alt_or_decorative", "pass", "medium", "high"},
      {"<img title='t'>", "qv.a11y.images.alt_or_decorative", "warn", "medium", "high"},
      {"<img title='t'><img>", "qv.a11y.images.alt_or_decorative", "fail", "high", "high"},
      {"<figure><img></figure>", "qv.a11y.figure.missing_effective_text_seed", "fail", "high", "high"},
      {"<figure><img alt='x'></figure>", "qv.a11y.figure.alt_length_budget_seed", "pass", "medium", "high"},
      {"<dl></dl><dl></dl>", "qv.a11y.dl.fragmentation_seed", "warn", "medium", "high"},
      {"<input aria-label='a'>", "qv.a11y.forms.labels_or_instructions_present", "pass", "medium", "medium"},
      {"<input>", "qv.a11y.forms.labels_or_instructions_present", "fail", "high", "medium"},
      {"<input aria-label='a'>", "qv.a11y.forms.error_identification_present", "not_applicable", "low", "high"},
      {"<input aria-label='a' aria-invalid='true'>", "qv.a11y.forms.error_identification_present", "fail", "high",
       "medium"},
      {"<a href='x'>Annual report</a>", "qv.a11y.focus.order_seed", "pass", "medium", "medium"},
      {"<a href='x' tabindex='2'>a</a><i tabindex='x'></i>", "qv.a11y.focus.order_seed", "warn", "medium", "medium"},
      {"<a href='x'>here</a><a href='y'></a>", "qv.a11y.links.purpose_in_context", "fail", "high", "medium"},
      {"<a href='x'>here</a>", "qv.a11y.links.purpose_in_context", "warn", "medium", "medium"},
      {"<ul role='list'></ul>", "qv.a11y.aria.redundant_role_native_seed", "warn", "medium", "certain"},
      {"<button disabled aria-disabled='true'></button>", "qv.a11y.aria.redundant_state_native_seed", "warn",
       "medium", "certain"},
      {"<meta http-equiv='refresh' content='1'>", "qv.a11y.claim.non_interference_seed", "warn", "medium", "medium"},
  };
  for (const Case& c : cases) {
    const A11yEngineResult r = evaluate_a11y_engine_rules({}, c.html, "strict");
    const Finding* f = find(r.findings, c.rule_id);
    // Stops the whole test, not just this row, because the lines below dereference the pointer.
    ASSERT_NE(f, nullptr) << c.rule_id;
    EXPECT_EQ(f->verdict, c.verdict) << c.html;
    EXPECT_EQ(f->severity, c.severity) << c.html;
    EXPECT_EQ(f->confidence, c.confidence) << c.html;
    // Deriving applicability from the verdict works for the rules in this table. The signature
    // rule would not fit, as it stays "applicable" with the verdict "not_applicable".
    EXPECT_EQ(f->applicability, std::string_view(c.verdict) == "not_applicable" ? "not_applicable" : "applicable")
        << c.html;
  }
  // Positive and invalid tabindex together: the positive message wins.
  const A11yEngineResult both = evaluate_a11y_engine_rules({}, "<a href='x' tabindex='2'>a</a><i tabindex='x'></i>", "");
  EXPECT_EQ(find(both.findings, "qv.a11y.focus.order_seed")->message,
            "Positive tabindex values detected; focus order may diverge from DOM order and requires manual review.");
  // The claim finding carries the one signal.
  EXPECT_EQ(render(find(evaluate_a11y_engine_rules({}, "<meta http-equiv='refresh' content='1'>", "").findings,
                        "qv.a11y.claim.non_interference_seed")
                       ->evidence),
            "script_element_count=0;embedded_active_content_count=0;autoplay_media_count=0;blink_marquee_count=0;"
            "inline_event_handler_attr_count=0;meta_refresh_count=1");
}

// Two elements sharing an id give one finding, and two broken references give two. The findings
// follow the markup, not the alphabet: x"y comes before a\b. Character references are decoded
// first, so &#9; becomes a tab and &apos; an apostrophe.
TEST(EngineRules, DuplicateIdsAndBrokenReferencesOnePerProblem) {
  const A11yEngineResult r = evaluate_a11y_engine_rules(
      {},
      "<i id='x\"y'></i><i id='x\"y'></i><i id='a\\b&#9;c\xCC\x81'></i><i id='a\\b&#9;c\xCC\x81'></i>"
      "<p aria-labelledby='gone' aria-describedby='it&apos;s'></p>",
      "strict");
  // Gathered by hand because find would stop at the first finding of each rule.
  std::vector<const Finding*> dups;
  std::vector<const Finding*> refs;
  for (const Finding& f : r.findings) {
    if (f.rule_id == "qv.a11y.ids.duplicate_id") dups.push_back(&f);
    if (f.rule_id == "qv.a11y.aria.reference_target_exists") refs.push_back(&f);
  }
  // Must stop the test on a wrong count, since the lines below index both entries.
  ASSERT_EQ(dups.size(), 2u);
  EXPECT_EQ(dups[0]->verdict, "fail");
  EXPECT_EQ(dups[0]->severity, "critical");
  // The message holds the id in quoted, escaped form while the evidence keeps it raw: the quote
  // gains a backslash in the message but not in "id=x\"y" below.
  EXPECT_EQ(dups[0]->message, "Duplicate id \"x\\\"y\" detected.");
  EXPECT_EQ(render(dups[0]->evidence), "id=x\"y");
  EXPECT_EQ(dups[1]->message, "Duplicate id \"a\\\\b\\tc\\u{301}\" detected.");
  EXPECT_EQ(render(dups[1]->evidence), "id=a\\b\tc\xCC\x81");
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[0]->message, "aria-labelledby references missing id \"gone\".");
  EXPECT_EQ(render(refs[0]->evidence), "attr=aria-labelledby;target_id=gone");
  EXPECT_EQ(refs[1]->message, "aria-describedby references missing id \"it's\".");
}

// Hits are listed in the order of the phrase table, not of the text: "red button" comes first in
// the sentence but second in the evidence. A repeated phrase counts once, overlapping phrases
// count separately, so "on the left side" gives two hits, and a line break inside a phrase matches
// as a single space.
TEST(EngineRules, SensoryPhrasesInTableOrder) {
  struct Case {
    const char* body;
    const char* verdict;
    const char* evidence;
  };
  const Case cases[] = {
      {"<p>Press the RED BUTTON shown below.</p>", "warn",
       "sensory_phrase_hit_count=2;sensory_phrase_hits=shown below|red button"},
      {"<p>see above, and see above again</p>", "warn", "sensory_phrase_hit_count=1;sensory_phrase_hits=see above"},
      {"<p>on the left side</p>", "warn", "sensory_phrase_hit_count=2;sensory_phrase_hits=on the left|left side"},
      {"<p>see\n     above</p>", "warn", "sensory_phrase_hit_count=1;sensory_phrase_hits=see above"},
      // Full-width capitals are not folded.
      {"<p>\xEF\xBC\xB3\xEF\xBC\xA5\xEF\xBC\xA5 above</p>", "pass", "sensory_phrase_hit_count=0;sensory_phrase_hits="},
  };
  for (const Case& c : cases) {
    const A11yEngineResult r = evaluate_a11y_engine_rules({}, c.body, "strict");
    const Finding* f = find(r.findings, "qv.a11y.instructions.sensory_characteristics_seed");
    EXPECT_EQ(f->verdict, c.verdict) << c.body;
    // A phrase match is a weaker signal than finding none, so confidence drops from "high" to
    // "medium" when the rule warns.
    EXPECT_EQ(f->confidence, std::string_view(c.verdict) == "warn" ? "medium" : "high") << c.body;
    EXPECT_EQ(render(f->evidence), c.evidence) << c.body;
  }
}

// The status attribute decides first: with it the rule passes, even without a value and whether or
// not the text has a cue. Without it, a cue in the text fails, and no cue gives "not_applicable".
// The third row shows that "signature" inside the attribute name is not taken as a text cue.
TEST(EngineRules, SignatureSemantics) {
  struct Case {
    const char* html;
    const char* verdict;
    const char* cue;
  };
  const Case cases[] = {
      // "designed" holds "signed".
      {"<p>A designed form</p>", "fail", "true"},
      {"<p>SIGNATURE</p>", "fail", "true"},
      {"<div data-qv-a11y-signature-status='x'></div>", "pass", "false"},
      {"<div data-qv-a11y-signature-status></div><p>signed</p>", "pass", "true"},
      {"<p>nothing</p>", "not_applicable", "false"},
  };
  for (const Case& c : cases) {
    // Needs a profile that runs the signature rule; under "strict" there would be no finding to
    // look at.
    const A11yEngineResult r = evaluate_a11y_engine_rules({}, c.html, "cav");
    const Finding* f = find(r.findings, "qv.a11y.signatures.text_semantics_present");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->verdict, c.verdict) << c.html;
    EXPECT_EQ(f->applicability, "applicable") << c.html;
    // Index 1 is signature_cue_text_present, which follows signature_semantic_count.
    EXPECT_EQ(f->evidence.at(0).values.at(1).second, c.cue) << c.html;
  }
}

// The page mixes passing and failing rules, so the test can show that findings stay in rule order
// and are not sorted by verdict. Comparing two whole results also catches output that varies
// between runs.
TEST(EngineRules, FindingsAreInRuleOrderAndRunsAreEqual) {
  const char* html =
      "<html lang='en'><title>T</title><body><div id=a></div><div id=a></div><figure><img alt='x'>"
      "<figcaption>x</figcaption></figure><a href='#'>here</a></body>";
  // Both values match the page; with a different language, rule 1 would report a metadata
  // mismatch.
  const EngineView engine{"en", "T"};
  const A11yEngineResult a = evaluate_a11y_engine_rules(engine, html, "Transactional");
  const A11yEngineResult b = evaluate_a11y_engine_rules(engine, html, "Transactional");
  EXPECT_EQ(a, b);
  ASSERT_GE(a.findings.size(), 4u);
  EXPECT_EQ(a.findings[0].verdict, "pass");  // rule 1 passes and stays first
  EXPECT_EQ(a.findings[3].verdict, "fail");  // no main
  // Index 3 is figure_max_caption_similarity. Alt text and caption are both "x", so the similarity
  // is 1, written with three decimals.
  EXPECT_EQ(find(a.findings, "qv.a11y.figure.caption_redundancy_seed")->evidence.at(0).values.at(3).second, "1.000");
  // Facts and rule run alone give the same findings.
  EXPECT_EQ(run_engine_rules(a.facts, engine, "Transactional"), a.findings);
}

}  // namespace
}  // namespace qv::a11y
