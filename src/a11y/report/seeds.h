#pragma once
// The seed findings of the accessibility verification report: criteria a
// machine cannot settle alone, each turned into one hybrid finding from the
// claim evidence flags, counts of the emitted HTML, the CSS text and an
// optional render preview. Plain values in, findings out; nothing fails.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "a11y/dom_facts.h"
#include "a11y/findings.h"
#include "a11y/report/claim_flags.h"
#include "a11y/report/render_checks.h"
#include "util/result.h"

namespace qv::a11y {

// The whole seed step, in its fixed order: 28 scope seeds, the
// focus-visible seed, then the render-contrast seed when a preview path is
// given. `css_text` is the CSS file's text for the focus scan: empty when
// the file could not be read or is not UTF-8 (the caller reads it once, for
// its digest too).
void append_seed_findings(std::vector<Finding>& out, const ClaimFlags& flags, std::string_view profile,
                          const DomFacts& facts, std::string_view css_text,
                          const std::optional<std::string>& render_preview_png_path);

// The 28 scope seeds alone, in order.
void append_scope_seeds(std::vector<Finding>& out, const ClaimFlags& flags, std::string_view profile,
                        const DomFacts& facts);

struct FocusSignals {
  std::uint64_t focus_selector_signal_count = 0;
  std::uint64_t outline_suppression_signal_count = 0;

  bool operator==(const FocusSignals&) const = default;
};

// Plain substring counts over the ASCII-lower-cased text.
FocusSignals scan_focus_signals(std::string_view css_text);

Finding focus_visible_seed(const DomFacts& facts, const FocusSignals& signals);

// The finding for an estimate, or for the reason there is none.
Finding render_contrast_seed(const std::string& render_preview_png_path,
                             const util::Result<ContrastSeed, std::string>& estimate);

// Fixed-point decimal text with `digits` fraction digits, never exponent
// form; non-finite values are written "0" followed by the fraction.
std::string fixed_decimal(double value, int digits);

}  // namespace qv::a11y
