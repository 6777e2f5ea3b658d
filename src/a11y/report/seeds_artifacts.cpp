// The two seeds that look at the emitted artifacts: the CSS text for focus
// styling and the render preview for contrast; and the whole seed step.

#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "a11y/report/seeds.h"
#include "util/utf8.h"

namespace qv::a11y {

namespace {

// Non-overlapping occurrences, left to right.
std::uint64_t count_occurrences(std::string_view text, std::string_view pattern) {
  // The search resumes just past each match, so "aaaa" holds "aa" twice and not three times. The
  // pattern must not be empty: an empty one is found at every position without moving the search
  // on, and the loop would not end.
  std::uint64_t n = 0;
  for (std::size_t pos = text.find(pattern); pos != std::string_view::npos;
       pos = text.find(pattern, pos + pattern.size())) {
    ++n;
  }
  return n;
}

// Compares against max - b because a + b itself could wrap. A sum that wrapped to 0 would make
// focus_visible_seed report a page full of links as not applicable.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  return a > max - b ? max : a + b;
}

// Fills in what the two artifact seeds have in common and puts all the values into one evidence
// item, in the order given.
Finding artifact_finding(std::string_view rule_id, std::string_view applicability, std::string_view verdict,
                         std::string_view confidence, std::string_view stage, std::string message,
                         std::vector<std::pair<std::string, std::string>> values) {
  Finding f;
  f.rule_id = rule_id;
  f.applicability = applicability;
  f.verification_mode = "hybrid";
  f.verdict = verdict;
  f.severity = "medium";
  f.confidence = confidence;
  f.stage = stage;
  f.source = "adapter";
  f.message = std::move(message);
  f.evidence.push_back(EvidenceItem{std::move(values), std::nullopt});
  return f;
}

// Shared by both exits of render_contrast_seed, so a failed estimate and a finished one report
// under the same rule id.
constexpr std::string_view kContrastId = "qv.a11y.contrast.minimum_render_seed";

}  // namespace

// Works on a lower-cased copy, since CSS may be written in any case; only A to Z change, so the
// bytes of other UTF-8 characters stay as they are. For "A:Focus-Visible{Outline: None}" the
// result is one selector signal and one suppression signal.
FocusSignals scan_focus_signals(std::string_view css_text) {
  std::string lower(css_text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  FocusSignals s;
  s.focus_selector_signal_count = count_occurrences(lower, ":focus");
  // No pattern is the start of another or contained in one, so a single declaration adds at most
  // one to the sum.
  for (std::string_view pattern :
       {"outline:none", "outline: none", "outline:0", "outline: 0", "outline-width:0", "outline-width: 0"}) {
    s.outline_suppression_signal_count = sat_add(s.outline_suppression_signal_count, count_occurrences(lower, pattern));
  }
  return s;
}

// Decides by the first test that holds: no targets, a focus selector, a suppressed outline, and
// otherwise manual review. With 3 links, 1 form control, no ":focus" and 2 suppressions, there are
// 4 targets and the verdict is "warn". The values are built before the tests so that every verdict
// carries the same evidence.
Finding focus_visible_seed(const DomFacts& facts, const FocusSignals& signals) {
  constexpr std::string_view kId = "qv.a11y.focus.visible_seed";
  const std::uint64_t targets = sat_add(facts.link_count, facts.form_control_count);
  std::vector<std::pair<std::string, std::string>> values = {
      {"interactive_focus_target_count", std::to_string(targets)},
      {"link_count", std::to_string(facts.link_count)},
      {"form_control_count", std::to_string(facts.form_control_count)},
      {"focus_selector_signal_count", std::to_string(signals.focus_selector_signal_count)},
      {"outline_suppression_signal_count", std::to_string(signals.outline_suppression_signal_count)},
  };
  if (targets == 0) {
    return artifact_finding(kId, "not_applicable", "not_applicable", "high", "adapter",
                            "No interactive links or form controls detected; focus-visible seed not applicable.",
                            std::move(values));
  }
  // Comes before the suppression test, so CSS with both kinds of signal passes; the evidence still
  // shows the suppression count.
  if (signals.focus_selector_signal_count != 0) {
    return artifact_finding(kId, "applicable", "pass", "medium", "adapter",
                            "Focus-style selector signals detected in CSS for interactive content.",
                            std::move(values));
  }
  if (signals.outline_suppression_signal_count != 0) {
    return artifact_finding(kId, "applicable", "warn", "medium", "adapter",
                            "Outline suppression signals detected without focus-style selector signals; focus "
                            "visibility may be reduced.",
                            std::move(values));
  }
  // Empty CSS text also ends here when there are targets, because both of its counts are 0.
  return artifact_finding(kId, "applicable", "manual_needed", "low", "adapter",
                          "Interactive content detected but no explicit focus-style CSS signals found; manual review "
                          "required.",
                          std::move(values));
}

std::string fixed_decimal(double value, int digits) {
  // Replaced before formatting, as printf would write "nan" or "inf"; NaN with 4 digits becomes
  // "0.0000".
  if (!std::isfinite(value)) value = 0.0;
  // Wide enough for any finite double in fixed form.
  char buf[400];
  // The largest double has 309 integer digits, so with a sign, a point and 6 fraction digits it
  // takes 317 characters.
  const int n = std::snprintf(buf, sizeof buf, "%.*f", digits, value);
  if (n < 0) return {};
  // snprintf returns the length it wanted to write, which can exceed the buffer, so the length is
  // capped at the 399 characters that fit before the terminator.
  return std::string(buf, static_cast<std::size_t>(std::min<int>(n, static_cast<int>(sizeof buf) - 1)));
}

Finding render_contrast_seed(const std::string& render_preview_png_path,
                             const util::Result<ContrastSeed, std::string>& estimate) {
  // A failed estimate still gives a finding, with the reason in its message, so the report shows
  // that contrast was left undecided.
  if (!estimate) {
    return artifact_finding(kContrastId, "unknown", "manual_needed", "low", "post-render",
                            "Render-based contrast seed could not run: " + estimate.error(),
                            {{"render_preview_png_path", render_preview_png_path}});
  }
  const ContrastSeed& s = *estimate;
  // An absent luminance or ratio is written as empty text, which keeps the set of keys the same
  // for every finished estimate.
  std::vector<std::pair<std::string, std::string>> values = {
      {"render_preview_png_path", render_preview_png_path},
      {"width", std::to_string(s.width)},
      {"height", std::to_string(s.height)},
      {"opaque_pixel_count", std::to_string(s.opaque_pixel_count)},
      {"ink_pixel_count", std::to_string(s.ink_pixel_count)},
      {"background_luminance", fixed_decimal(s.background_luminance, 6)},
      {"foreground_luminance", s.foreground_luminance ? fixed_decimal(*s.foreground_luminance, 6) : ""},
      {"estimated_contrast_ratio", s.estimated_contrast_ratio ? fixed_decimal(*s.estimated_contrast_ratio, 4) : ""},
  };
  return artifact_finding(kContrastId, "applicable", s.verdict, s.confidence, "post-render", s.message,
                          std::move(values));
}

void append_seed_findings(std::vector<Finding>& out, const ClaimFlags& flags, std::string_view profile,
                          const DomFacts& facts, std::string_view css_text,
                          const std::optional<std::string>& render_preview_png_path) {
  append_scope_seeds(out, flags, profile, facts);
  out.push_back(focus_visible_seed(facts, scan_focus_signals(css_text)));
  if (render_preview_png_path) {
    out.push_back(render_contrast_seed(*render_preview_png_path, estimate_render_contrast(*render_preview_png_path)));
  }
}

}  // namespace qv::a11y
