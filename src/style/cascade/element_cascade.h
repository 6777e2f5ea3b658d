#pragma once
// The steps the element cascade and the pseudo-element cascade share: the
// two sort orders of matched rules, one pass of records over a style with
// its revert-layer snapshots, and the line-height finishing.
//
// Precedence is application order: a later record overwrites what an
// earlier one set. Normal rules go by layer (unlayered last), specificity,
// source order; important rules by reversed layer order with unlayered
// ones first (weakest), then specificity and source order.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "canvas/geometry.h"
#include "style/cascade/rule_collection.h"
#include "style/record/computed_style.h"
#include "style/resolve/finishing_bases.h"

namespace qv::style {

struct CompiledStylesheet;

// The layer keys of the two orders.
std::uint64_t normal_layer_key(const CompiledRule& rule);
std::uint64_t important_layer_key(const CompiledRule& rule, std::uint64_t layer_count);

void sort_normal_rules(std::vector<const CompiledRule*>& rules);
void sort_important_rules(std::vector<const CompiledRule*>& rules, std::uint64_t layer_count);

// Called with each rule right after its record was applied (the marker
// flag of ::marker follows the declared content this way).
using RuleApplied = void (*)(const CompiledRule& rule, void* user);

// The letter- and word-spacing declared by the records applied so far when
// it follows the font (em, percentages, ex, ch; spacing_follows_font): the
// record sets it against the font the style has by then, and the cascade
// settles it again once the element's font size and face are final, as a
// later rule may change either. None where the spacing does not follow the
// font (or nothing declared it).
struct FontSpacings {
  std::optional<Length> letter;
  std::optional<Length> word;
};

// What `record` declares for the spacings, noted after it was applied.
void note_font_spacings(FontSpacings& spacings, const DeclaredStyle& record);

// The noted spacings settled against the style's final font size, root
// font size and face (bases.fonts asked only for ex and ch) and the page.
void finish_font_spacings(ComputedStyle& style, const FontSpacings& spacings, const FinishingBases& bases);

// Applies the sorted rules' records onto `style` with `parent` as the
// parent style. When some rule carries revert-layer flags, a snapshot of the
// style is taken before the pass and again at every change of layer key,
// and each rule's reverted properties are restored from it. `spacings`,
// when given, notes each record's spacings (restored with the style).
void apply_rule_pass(ComputedStyle& style, std::span<const CompiledRule* const> rules, bool important,
                     const CompiledStylesheet& sheet, const ComputedStyle& parent, const MatchElement& element,
                     RuleApplied on_applied = nullptr, void* user = nullptr, FontSpacings* spacings = nullptr);

// A line height held as a multiple of the font size or as a relative length
// becomes absolute against the style's final font size; a negative result
// leaves it as it was.
void finish_line_height(ComputedStyle& style, canvas::Pt viewport_width, canvas::Pt viewport_height);

// A pending font size that only the element can fold (2ex, calc(1em +
// 1ex), min(10vw, 1ex), var() of them) against the parent's font size and
// face. A negative result gives 0; a text that reads as no length stays
// pending. (A pending line height waits for the element's own final face:
// finish_face_sized_line_height.)
void finish_face_sized_texts(ComputedStyle& style, const ComputedStyle& parent, const FinishingBases& bases);

}  // namespace qv::style
