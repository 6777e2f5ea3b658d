#pragma once
// Deferred resolution: after an element's cascade, the pending texts that
// held var(), a shorthand carrier, currentcolor or color-mix() are resolved
// against the element's custom properties and stored as typed values.
//
// Calling order per element or pseudo-element: resolve_deferred_font_size,
// resolve_deferred_line_height, the cascade's own line-height finishing,
// then resolve_deferred_properties. A font-size or line-height text that
// does not resolve leaves the value the cascade gave the field; nothing
// here is an error or logs.
//
// Every resolution is bounded: besides the depth limits of the resolvers,
// one top-level resolution makes at most kVarLookupBudget custom-property
// look-ups and builds at most kVarTextBudget bytes of substituted text;
// beyond that the text counts as unresolved. All functions are pure over
// the record they are given and safe to call on many threads at once.

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "style/cascade/registrations.h"
#include "style/record/computed_style.h"
#include "style/record/values.h"
#include "style/resolve/finishing_bases.h"
#include "style/values/var_lookup.h"

namespace qv::style {

inline constexpr std::size_t kVarLookupBudget = 1024;
inline constexpr std::size_t kVarTextBudget = 64 * 1024;

// --- The three deferred operations -----------------------------------------

// A pending font-size text resolved (viewport sizes for vw/vh/vmin/vmax):
// on success font_size is set and the text cleared; on failure both stay.
void resolve_deferred_font_size(ComputedStyle& style, Pt viewport_width, Pt viewport_height);
// The same for line-height.
void resolve_deferred_line_height(ComputedStyle& style);
// Every other pending text, in the fixed order that lets earlier colours be
// what currentcolor means later; the texts are taken out whether or not
// they resolve (failed shadow colours keep theirs and get alpha 0). A text
// that does not resolve makes its declaration invalid at computed-value
// time: the property takes the parent's value when it inherits (the
// initial value without a parent) and its initial value when not.
// With `bases` (the cascade's), lengths only the finished element can fold
// resolve too.
void resolve_deferred_properties(ComputedStyle& style, const ComputedStyle* parent = nullptr,
                                 const FinishingBases* bases = nullptr);

// A pending font-size or line-height text (2ex, calc(1em + 1ex),
// min(10vw, 1ex), var() of them) in points against the finished element:
// em and percentages of the style's font size, rem of its root's, ex and ch
// of the face `bases` names, the page units of the page. A negative result
// gives 0; none when the text reads as no length.
std::optional<Pt> resolve_face_sized_text(const ComputedStyle& style, std::string_view text,
                                          const FinishingBases& bases);
// The pending line height read so, once the element's font is final (after
// resolve_deferred_properties, which settles a var() family): true when it
// read, the line height then a length and the text cleared.
bool finish_face_sized_line_height(ComputedStyle& style, const FinishingBases& bases);

// A letter- or word-spacing length in points: em and percentages of
// `font_size`, rem of `root_font_size`, ex and ch of `font`, the page units
// of the page; none for Auto and the keyword kinds.
std::optional<Pt> spacing_points(const Length& length, Pt font_size, Pt root_font_size, const FontUnitSizes& font,
                                 Pt page_width, Pt page_height);
// True for a spacing whose points follow the element's font: em,
// percentages, ex, ch, and calc() mixes holding any of them. The cascade
// settles such a spacing again once the element's font is final.
bool spacing_follows_font(const Length& length);

// The pending texts (as held) that would not resolve, in the driver's
// order, for the cascade's trace; the record is not changed. A line height
// that finish_face_sized_line_height will read is not listed.
std::vector<std::string> list_unresolved_deferred_texts(const ComputedStyle& style,
                                                       const FinishingBases* bases = nullptr);

// --- Entry points shared with the value readers ------------------------------

// A length text that may hold var() references, sums and products; none
// when a reference does not resolve or the result is no length. With
// `bases`, also a length only the finished element can fold.
std::optional<Length> resolve_var_length(const ComputedStyle& style, std::string_view text,
                                         const FinishingBases* bases = nullptr);

// A colour text holding var(), currentcolor or color-mix() (or any colour);
// none when it gives no colour. `depth` counts nesting levels (limit 12);
// top-level callers pass 0. The alpha is clamped to 0..1.
std::optional<Rgba> resolve_var_color(const ComputedStyle& style, std::string_view text, int depth = 0);

// --- Registered custom properties -------------------------------------------

using InvalidCustomNames = std::set<std::string, std::less<>>;

// Adds to `invalid` the name of every declared custom property (name as
// written, value text) whose value breaks its @property registration;
// unregistered names and values holding var() never do.
void check_registered_properties(const CustomMap<std::string>& declarations,
                                 const PropertyRegistrations& registry, InvalidCustomNames& invalid);

// --- The var() lookups handed to the value readers ----------------------------

// Stateless: one instance serves every thread.
class StyleVarLookup final : public VarLookup {
 public:
  std::optional<Rgba> resolve_var_color(const ComputedStyle& style, std::string_view text,
                                        int depth) const override;
  Length resolve_var_length(const ComputedStyle& style, std::string_view text) const override;
  std::optional<float> expand_var_references(const ComputedStyle& style, std::string_view text,
                                             int depth) const override;
};

// The process-wide stateless instance.
const VarLookup& style_var_lookup();

}  // namespace qv::style
