// Rules 1 to 9: document language, language of parts, title, the main
// landmark, headings and labels, image alternatives and figures.

#include <array>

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

// Rule 1.
constexpr std::string_view kLangKeys[] = {"lang", "observed_lang", "expected_document_lang", "failure_kind"};
// The enumerators index kLangOutcomes and also kFailureKind in lang_rule, so all three must keep
// the same order.
enum LangOutcome : std::size_t { kLangMissing, kLangInvalid, kLangPass, kLangMismatch };
// Only the mismatch message has placeholders; they take the observed language first and the
// expected one second.
constexpr RuleOutcome kLangOutcomes[] = {
    {kApplicable, kFail, "high", "certain", "HTML lang attribute is missing.", true},
    {kApplicable, kFail, "high", "certain", "HTML lang attribute is present but invalid.", true},
    {kApplicable, kPass, "high", "certain", "HTML lang attribute is present and valid.", true},
    {kApplicable, kFail, "high", "certain",
     "HTML lang attribute is present and valid in the emitted DOM, but engine metadata persistence "
     "mismatched (observed DOM={}, expected metadata={}).",
     true},
};
constexpr RuleDef kLangRule{"qv.a11y.html.lang_present_valid", "machine", "post-emit", "quirevane",
                            "html", kLangKeys, kLangOutcomes};

// Rule 2.
constexpr std::string_view kPartLangKeys[] = {"part_lang_attr_count", "invalid_part_lang_attr_count"};
// Same order as kPartLangOutcomes, since emit uses the number as an index.
enum PartLangOutcome : std::size_t { kPartLangNa, kPartLangFail, kPartLangPass };
constexpr RuleOutcome kPartLangOutcomes[] = {
    {kNa, kNa, "low", "high",
     "No inline lang declarations on descendant elements detected; language-of-parts rule not applicable "
     "for this document.",
     true},
    {kApplicable, kFail, "medium", "high", "Invalid or empty inline language-of-parts declarations detected.", true},
    {kApplicable, kPass, "low", "high", "Inline language-of-parts declarations are syntactically valid.", true},
};
// The empty selector makes emit leave the evidence item's selector unset, because the counts cover
// the whole document and not one element.
constexpr RuleDef kPartLangRule{"qv.a11y.language.parts_declared_valid_seed", "hybrid", "post-emit", "quirevane",
                                "", kPartLangKeys, kPartLangOutcomes};

// Rule 3.
constexpr std::string_view kTitleKeys[] = {"title", "observed_title", "expected_document_title", "failure_kind"};
// Indexes kTitleOutcomes and the failure kinds in title_rule. There is no invalid case as there is
// for the language, so the two rules' numbers differ.
enum TitleOutcome : std::size_t { kTitleMissing, kTitlePass, kTitleMismatch };
constexpr RuleOutcome kTitleOutcomes[] = {
    {kApplicable, kFail, "high", "certain", "Document title is missing or empty.", true},
    {kApplicable, kPass, "high", "certain", "Document title is present and non-empty.", true},
    {kApplicable, kFail, "high", "certain",
     "Document title is present in the emitted DOM, but engine metadata persistence mismatched (observed "
     "DOM={}, expected metadata={}).",
     true},
};
constexpr RuleDef kTitleRule{"qv.a11y.html.title_present_nonempty", "machine", "post-emit", "quirevane",
                             "head > title", kTitleKeys, kTitleOutcomes};

// Rule 4.
constexpr std::string_view kMainKeys[] = {"count"};
// The pass comes first here, unlike in most tables of this group, so a literal 0 would not mean a
// failure.
enum MainOutcome : std::size_t { kMainPass, kMainFail };
constexpr RuleOutcome kMainOutcomes[] = {
    {kApplicable, kPass, "medium", "certain", "Single primary content root detected.", true},
    {kApplicable, kFail, "medium", "certain", "Expected exactly one <main>; found {}.", true},
};
constexpr RuleDef kMainRule{"qv.a11y.structure.single_main", "machine", "post-emit", "quirevane",
                            "main", kMainKeys, kMainOutcomes};

// Rule 5.
constexpr std::string_view kNamingKeys[] = {"empty_heading_count", "empty_label_count", "empty_aria_label_count",
                                            "unlabeled_region_count"};
// Ordered from worst to best, matching kNamingOutcomes.
enum NamingOutcome : std::size_t { kNamingFail, kNamingWarn, kNamingPass };
constexpr RuleOutcome kNamingOutcomes[] = {
    {kApplicable, kFail, "high", "high", "Empty heading/label naming signals detected.", true},
    {kApplicable, kWarn, "medium", "high", "Headings/labels are non-empty, but some region landmarks are unlabeled.",
     true},
    {kApplicable, kPass, "medium", "medium", "No empty headings/labels or unlabeled regions detected.", true},
};
constexpr RuleDef kNamingRule{"qv.a11y.headings_labels.present_nonempty", "hybrid", "post-emit", "quirevane",
                              "", kNamingKeys, kNamingOutcomes};

// Rule 6.
constexpr std::string_view kImageKeys[] = {"image_count", "image_missing_alt_count", "image_title_only_count",
                                           "image_semantic_conflict_count"};
// Same order as kImageOutcomes; not applicable is 0, as in the figure tables.
enum ImageOutcome : std::size_t { kImageNa, kImageFail, kImageWarn, kImagePass };
// The not-applicable outcome carries no evidence, so a document without images gets a finding with
// the message alone and no zero counts.
constexpr RuleOutcome kImageOutcomes[] = {
    {kNa, kNa, "low", "high", "No img/svg elements detected; non-text-content image rule not applicable.", false},
    {kApplicable, kFail, "high", "high", "Image text alternative errors detected.", true},
    {kApplicable, kWarn, "medium", "high", "Some images rely on title without alt/ARIA text alternatives.", true},
    {kApplicable, kPass, "medium", "high", "Image text alternatives/decorative semantics look consistent.", true},
};
// A machine rule whose outcomes all have confidence "high", not "certain", so emit builds its
// findings field by field.
constexpr RuleDef kImageRule{"qv.a11y.images.alt_or_decorative", "machine", "post-emit", "quirevane",
                             "", kImageKeys, kImageOutcomes};

// Rules 7 to 9: outcome 0 is the not-applicable one, evidence included.
constexpr std::string_view kAltBudgetKeys[] = {"figure_informative_count", "figure_alt_length_budget",
                                               "figure_alt_over_budget_count", "figure_max_alt_len"};
// The three figure tables share one outcome order because figure_outcome picks the index for all
// of them. A new row has to go after the existing ones, or into every table.
constexpr RuleOutcome kAltBudgetOutcomes[] = {
    {kNa, kNa, "low", "high", "No informative figures detected; figure alt-length budget rule not applicable.", true},
    {kApplicable, kWarn, "medium", "high", "Figure alternative text exceeds recommended length budget.", true},
    {kApplicable, kPass, "medium", "high",
     "Informative figure alternative text lengths are within the recommended budget.", true},
};
constexpr RuleDef kAltBudgetRule{"qv.a11y.figure.alt_length_budget_seed", "machine", "post-emit", "quirevane",
                                 "", kAltBudgetKeys, kAltBudgetOutcomes};

constexpr std::string_view kRedundancyKeys[] = {"figure_informative_count", "figure_caption_redundancy_threshold",
                                                "figure_caption_redundancy_count", "figure_max_caption_similarity"};
// The middle row is a warning here and in the length table, but a failure in the effective-text
// table; figure_outcome knows only the position.
constexpr RuleOutcome kRedundancyOutcomes[] = {
    {kNa, kNa, "low", "high", "No informative figures detected; figure caption-redundancy rule not applicable.",
     true},
    {kApplicable, kWarn, "medium", "high",
     "Figure alt and figcaption content appear near-duplicate; announce-once optimization recommended.", true},
    {kApplicable, kPass, "medium", "high", "Figure alt and figcaption content are sufficiently distinct.", true},
};
constexpr RuleDef kRedundancyRule{"qv.a11y.figure.caption_redundancy_seed", "machine", "post-emit", "quirevane",
                                  "", kRedundancyKeys, kRedundancyOutcomes};

constexpr std::string_view kFigureTextKeys[] = {"figure_informative_count", "figure_missing_effective_text_count"};
constexpr RuleOutcome kFigureTextOutcomes[] = {
    {kNa, kNa, "low", "high",
     "No informative figures detected; missing-effective-figure-text rule not applicable.", true},
    {kApplicable, kFail, "high", "high",
     "Informative figure(s) missing effective text alternatives (alt/ARIA/caption).", true},
    {kApplicable, kPass, "high", "high",
     "Informative figures expose effective text alternatives (alt/ARIA/caption).", true},
};
constexpr RuleDef kFigureTextRule{"qv.a11y.figure.missing_effective_text_seed", "machine", "post-emit", "quirevane",
                                  "", kFigureTextKeys, kFigureTextOutcomes};

// Figure rules: not applicable without informative figures, else the
// finding (1) or the pass (2).
constexpr std::size_t kFigureNa = 0;
// The row that reports a problem, whether its verdict is "warn" or "fail".
constexpr std::size_t kFigureFinding = 1;
constexpr std::size_t kFigurePass = 2;

// Checks presence, then validity, then agreement with the engine's metadata, and emits one finding
// for the first check that decides. With "en" in the document and "de" in the metadata the result
// is a mismatch; with no metadata language, a valid "en" passes.
void lang_rule(const RuleContext& ctx, std::vector<Finding>& findings) {
  const std::optional<std::string>& lang = ctx.facts.html_lang;
  std::size_t outcome;
  if (!lang) {
    outcome = kLangMissing;
  } else if (!is_valid_lang_tag(*lang)) {
    // Validity is settled before the metadata is looked at, so an invalid tag is reported as
    // invalid even when the metadata holds the same text.
    outcome = kLangInvalid;
  } else if (!ctx.document_lang || *ctx.document_lang == *lang) {
    // The comparison is exact, so "en-US" against "en-us" counts as a mismatch.
    outcome = kLangPass;
  } else {
    outcome = kLangMismatch;
  }
  // One word per LangOutcome, in enumerator order; "none" stands at the index of the pass.
  static constexpr std::string_view kFailureKind[] = {"missing", "invalid", "none", "metadata_mismatch"};
  // A missing attribute and an empty one both show as "" in the evidence; the failure kind tells
  // them apart, "missing" for the first.
  const std::string observed = lang.value_or("");
  const std::string expected = ctx.document_lang.value_or("");
  const std::string args[] = {observed, expected};
  // The observed value is passed twice because the keys list it under both "lang" and
  // "observed_lang".
  emit(findings, kLangRule, outcome, {observed, observed, expected, std::string(kFailureKind[outcome])}, args);
}

void part_lang_rule(const RuleContext& ctx, std::vector<Finding>& findings) {
  const DomFacts& f = ctx.facts;
  // Without inline declarations the rule does not apply; otherwise a single invalid one fails the
  // document. Counts of 5 and 1 give the failure, 5 and 0 the pass.
  const std::size_t outcome = f.part_lang_attr_count == 0           ? kPartLangNa
                              : f.invalid_part_lang_attr_count > 0 ? kPartLangFail
                                                                   : kPartLangPass;
  emit(findings, kPartLangRule, outcome, {decimal(f.part_lang_attr_count), decimal(f.invalid_part_lang_attr_count)});
}

// Works like lang_rule without the validity step: a blank title is missing, and any other is
// compared with the metadata title if there is one.
void title_rule(const RuleContext& ctx, std::vector<Finding>& findings) {
  const std::string& title = ctx.facts.title;
  std::size_t outcome;
  // The blank test comes first, so a title of spaces is reported as missing even if the metadata
  // title is the same.
  if (is_blank(title)) {
    outcome = kTitleMissing;
  } else if (!ctx.document_title || *ctx.document_title == title) {
    outcome = kTitlePass;
  } else {
    outcome = kTitleMismatch;
  }
  // Three words for the three title outcomes; the list in lang_rule has one more and cannot be
  // shared by index.
  static constexpr std::string_view kFailureKind[] = {"missing", "none", "metadata_mismatch"};
  const std::string expected = ctx.document_title.value_or("");
  const std::string args[] = {title, expected};
  // As in lang_rule, the observed text fills two keys, "title" and "observed_title".
  emit(findings, kTitleRule, outcome, {title, title, expected, std::string(kFailureKind[outcome])}, args);
}

void main_rule(const RuleContext& ctx, std::vector<Finding>& findings) {
  // The same text serves as the evidence value and as the message argument. None and several both
  // fail: two main elements give "found 2", none gives "found 0".
  const std::string count = decimal(ctx.facts.main_count);
  const std::string args[] = {count};
  emit(findings, kMainRule, ctx.facts.main_count == 1 ? kMainPass : kMainFail, {count}, args);
}

// Starts from the pass and lets the worst signal decide. One empty label and three unlabeled
// regions give the failure, not the warning, while the evidence still reports all four counts.
void naming_rule(const RuleContext& ctx, std::vector<Finding>& findings) {
  const DomFacts& f = ctx.facts;
  std::size_t outcome = kNamingPass;
  if (f.empty_heading_count > 0 || f.empty_label_count > 0 || f.empty_aria_label_count > 0) {
    outcome = kNamingFail;
  } else if (f.unlabeled_region_count > 0) {
    outcome = kNamingWarn;
  }
  emit(findings, kNamingRule, outcome,
       {decimal(f.empty_heading_count), decimal(f.empty_label_count), decimal(f.empty_aria_label_count),
        decimal(f.unlabeled_region_count)});
}

// Without images the rule does not apply. Otherwise a missing alternative or a semantic conflict
// fails, and title-only images warn only when neither of those is present.
void image_rule(const RuleContext& ctx, std::vector<Finding>& findings) {
  const DomFacts& f = ctx.facts;
  std::size_t outcome = kImagePass;
  if (f.image_count == 0) {
    outcome = kImageNa;
  } else if (f.image_missing_alt_count > 0 || f.image_semantic_conflict_count > 0) {
    outcome = kImageFail;
  } else if (f.image_title_only_count > 0) {
    outcome = kImageWarn;
  }
  // Values follow kImageKeys; emit ignores them for the not-applicable outcome, whose row asks for
  // no evidence.
  emit(findings, kImageRule, outcome,
       {decimal(f.image_count), decimal(f.image_missing_alt_count), decimal(f.image_title_only_count),
        decimal(f.image_semantic_conflict_count)});
}

// Turns a rule's own problem test into the shared table index. The zero check comes first, so a
// document without informative figures is not applicable whatever `finding` says.
std::size_t figure_outcome(const DomFacts& f, bool finding) {
  if (f.figure_informative_count == 0) return kFigureNa;
  return finding ? kFigureFinding : kFigurePass;
}

// Emits one finding for each of the three figure rules, and each outcome is independent: four
// figures with one overlong alternative give a warning from the first rule while the other two can
// pass.
void figure_rules(const RuleContext& ctx, std::vector<Finding>& findings) {
  const DomFacts& f = ctx.facts;
  // The budget itself goes into the evidence next to the longest length found, so a reader can see
  // how far the text is over it.
  emit(findings, kAltBudgetRule, figure_outcome(f, f.figure_alt_over_budget_count > 0),
       {decimal(f.figure_informative_count), decimal(f.figure_alt_length_budget),
        decimal(f.figure_alt_over_budget_count), decimal(f.figure_max_alt_len)});
  // The decision uses the count already held in the facts; threshold and highest similarity are
  // formatted for the evidence and not compared here.
  emit(findings, kRedundancyRule, figure_outcome(f, f.figure_caption_redundancy_count > 0),
       {decimal(f.figure_informative_count), shortest(f.figure_caption_redundancy_threshold),
        decimal(f.figure_caption_redundancy_count), fixed3(f.figure_max_caption_similarity)});
  emit(findings, kFigureTextRule, figure_outcome(f, f.figure_missing_effective_text_count > 0),
       {decimal(f.figure_informative_count), decimal(f.figure_missing_effective_text_count)});
}

}  // namespace

// Appends nine findings in a fixed order, one for each rule, whatever the outcomes. Reordering the
// calls changes the order in which the caller gets them.
void run_document_rules(const RuleContext& ctx, std::vector<Finding>& findings) {
  lang_rule(ctx, findings);
  part_lang_rule(ctx, findings);
  title_rule(ctx, findings);
  main_rule(ctx, findings);
  naming_rule(ctx, findings);
  image_rule(ctx, findings);
  figure_rules(ctx, findings);
}

}  // namespace qv::a11y::detail
