// Category scores, the overall rank and band, and the gate of the
// paged-media rank.

#include <algorithm>

#include "a11y/detail/number_format.h"
#include "a11y/pmr.h"
#include "a11y/text.h"
#include "audit_contract/gate.h"

namespace qv::a11y {
namespace {

using detail::round2;

// Both ends are inclusive, so exactly 0 and exactly 100 pass through unchanged.
double clamp_percent(double v) { return std::clamp(v, 0.0, 100.0); }

// Scores one category in a single pass over all audits, whatever their order. The score is the
// weighted mean of the scored audits: 1.0 at weight 3 and 0.5 at weight 1 give 100 * 3.5 / 4 =
// 87.5.
PmrCategoryScore score_category(const PmrCategory& row, const std::vector<PmrAudit>& audits) {
  PmrCategoryScore c;
  c.id = std::string(row.id);
  c.name = std::string(row.name);
  c.weight = row.weight;
  double weighted = 0.0;
  double weights = 0.0;
  bool any_scored = false;
  std::uint64_t manual = 0;
  for (const PmrAudit& a : audits) {
    if (a.category != row.id) continue;
    ++c.audit_count;
    if (a.verdict == "fail") ++c.fail_count;
    if (a.verdict == "warn") ++c.warn_count;
    if (a.verdict == "manual_needed") ++manual;
    if (a.scored && a.score) {
      any_scored = true;
      weighted += *a.score * a.weight;
      weights += a.weight;
    }
  }
  // A category with no scored audit gets 100. The 1.0 stands in for a zero weight sum to keep the
  // division defined.
  const double raw = any_scored ? 100.0 * weighted / (weights == 0.0 ? 1.0 : weights) : 100.0;
  double confidence = 100.0;
  // Two manual, one warn and one fail verdict leave 100 - 20 - 3 - 5 = 72; the clamp below stops
  // many findings from going under zero.
  confidence -= 10.0 * static_cast<double>(manual);
  confidence -= 3.0 * static_cast<double>(c.warn_count);
  confidence -= 5.0 * static_cast<double>(c.fail_count);
  c.score = round2(raw);
  c.confidence = round2(clamp_percent(confidence));
  return c;
}

// Only fail and warn verdicts reach the gate. An error needs a fail verdict, level error and a
// mode other than off or warn; what remains counts as a warning, so a warn verdict never closes
// the gate.
PmrGate gate_audits(const std::vector<PmrAudit>& audits, std::string_view profile, std::string mode) {
  PmrGate gate;
  gate.mode = std::move(mode);
  for (const PmrAudit& a : audits) {
    const bool fail = a.verdict == "fail";
    if (!fail && a.verdict != "warn") continue;
    const audit_contract::GateLevel level = audit_contract::pmr_gate_level(profile, a.audit_id);
    if (gate.mode == "off" || level == "off") continue;
    if (gate.mode == "warn") {
      ++gate.warn_count;
    } else if (fail && level == "error") {
      ++gate.error_count;
      gate.failed_audit_ids.push_back(a.audit_id);
    } else {
      ++gate.warn_count;
    }
  }
  gate.ok = gate.error_count == 0;
  return gate;
}

}  // namespace

// Lower bounds are inclusive: 85.0 is good and 84.99 is watch.
std::string_view pmr_band(double score) {
  if (score >= 95.0) return "excellent";
  if (score >= 85.0) return "good";
  if (score >= 70.0) return "watch";
  return "poor";
}

// An unknown mode is passed through in lower case, and gate_audits then treats it like error.
std::string normalize_pmr_mode(std::string_view mode) {
  const std::string_view trimmed = trim(mode);
  return trimmed.empty() ? std::string("error") : ascii_lower(trimmed);
}

PmrResult score_pmr_audits(std::vector<PmrAudit> audits, std::uint64_t review_count, DomFacts facts,
                           std::string_view profile, std::string_view mode) {
  PmrResult r;
  r.profile = std::string(profile);
  r.mode = normalize_pmr_mode(mode);

  if (review_count > 0) {
    r.manual_debt_items.push_back(PmrReviewItem{"manual.transcription_quality.review_queue",
                                                detail::decimal(review_count) +
                                                    " review-queue item(s) require human verification.",
                                                "medium", std::nullopt});
  }

  double weights = 0.0;
  double score_sum = 0.0;
  double confidence_sum = 0.0;
  // A category without audits still weighs in, at score 100 and confidence 100.
  for (const PmrCategory& row : PMR_CATEGORIES) {
    PmrCategoryScore c = score_category(row, audits);
    weights += c.weight;
    score_sum += c.weight * c.score;
    confidence_sum += c.weight * c.confidence;
    r.categories.push_back(std::move(c));
  }
  if (weights == 0.0) weights = 1.0;
  const double score = score_sum / weights;
  double confidence = confidence_sum / weights;
  if (review_count > 0) {
    // The review queue costs 3 points an item up to 25: eight items take 24, nine or more take 25.
    confidence = clamp_percent(confidence - std::min(3.0 * static_cast<double>(review_count), 25.0));
  }
  // The band comes from the mean before rounding, so 94.996 is good although the stored score
  // reads 95.
  r.band = std::string(pmr_band(score));
  r.score = round2(score);
  r.confidence = round2(confidence);
  r.raw_score = r.score;

  r.gate = gate_audits(audits, profile, r.mode);

  r.evaluated_audit_count = audits.size();
  for (const PmrAudit& a : audits) {
    if (a.verdict != "not_applicable") ++r.applicable_audit_count;
    if (a.scored) ++r.scored_audit_count;
    if (a.verdict == "manual_needed") ++r.manual_needed_count;
  }
  r.manual_debt_item_count = review_count;
  r.manual_debt_high_risk_count = 0;
  r.not_evaluated_audit_count = 0;
  // Moved last, since the scoring, gate and counts above all read the list.
  r.audits = std::move(audits);
  r.facts = std::move(facts);
  return r;
}

}  // namespace qv::a11y
