#pragma once
// The compiled stylesheet of one render call: the built-in user-agent sheet
// and the author CSS reduced to pre-applied declaration records with
// compiled selectors, layered and indexed, together with the registries the
// at-rules fill. `build_stylesheet` makes it on the calling thread; it is
// immutable afterwards, and the per-element calls (`root_style`,
// `compute_element_style`, `compute_pseudo_style`) only read it, take no
// lock, and may run on many threads at once.
//
// Elements are matched by their name-table atoms: every MatchElement must
// be bound to `names` (MatchElement::bind) before it is styled.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/geometry.h"
#include "diag/diag_log.h"
#include "style/cascade/match_element.h"
#include "style/cascade/name_table.h"
#include "style/cascade/registrations.h"
#include "style/cascade/rule_collection.h"
#include "style/cascade/rule_index.h"
#include "style/cascade/selector.h"
#include "style/record/computed_style.h"
#include "style/record/declared_style.h"
#include "style/resolve/unit_lengths.h"
#include "style/values/list_style.h"

namespace qv::style {

class StyleWalk;

inline constexpr std::string_view kCssFlagsRecord = "css.flags";
inline constexpr std::string_view kPreferPrintRecord = "css.media.prefer_print";

// The built-in user-agent stylesheet (15 style rules, no at-rules).
std::string_view user_agent_stylesheet();

struct CompiledStylesheet {
  CompiledStylesheet() = default;
  CompiledStylesheet(const CompiledStylesheet&) = delete;
  CompiledStylesheet& operator=(const CompiledStylesheet&) = delete;
  CompiledStylesheet(CompiledStylesheet&&) = default;
  CompiledStylesheet& operator=(CompiledStylesheet&&) = default;

  std::vector<CompiledRule> normal_rules;
  std::vector<CompiledRule> important_rules;
  RuleIndex normal_index;
  RuleIndex important_index;
  std::vector<std::shared_ptr<const DeclaredStyle>> root_normal;
  std::vector<std::shared_ptr<const DeclaredStyle>> root_important;
  CounterStyleRegistry counter_styles;
  PropertyRegistrations registered_properties;
  // Always 12 pt: the starting style's font size and root font size.
  canvas::Pt base_font_size = canvas::Pt::from_milli(12000);
  // The page size handed in; 0 by 0 when none was given.
  canvas::Pt viewport_width;
  canvas::Pt viewport_height;
  // The face sizes behind ex and ch; without one both are half an em.
  FontUnitSource font_units;
  diag::DiagLog debug_log;
  std::uint64_t layer_count = 0;
  bool has_positional_selectors = false;
  bool has_sibling_selectors = false;
  // The atoms of every compiled selector; elements bind to it.
  NameTable names;

  // What the style-sharing cache of a StyleWalk compares besides tag and
  // classes: the attribute names some selector tests (sorted, unique), or
  // every attribute when some record's content reads attr(). The rules whose
  // answer may differ between like siblings carry `depends_on_context`.
  std::vector<std::string> tested_attributes;
  bool content_reads_attributes = false;

  // The style the document's root element inherits from.
  ComputedStyle root_style() const;

  // The finished style of one element, parent before child. `ancestors`
  // runs from the outermost to the parent; `style_attribute` is the
  // element's style attribute, absent when it has none. A StyleWalk entered
  // down to the parent (optional) skips rules no ancestor can satisfy and
  // shares styles between like siblings; the result is the same without it.
  ComputedStyle compute_element_style(const MatchElement& element, const ComputedStyle& parent,
                                      std::optional<std::string_view> style_attribute, AncestorChain ancestors,
                                      StyleWalk* walk = nullptr) const;

  // The style of the element's ::before, ::after or ::marker box, with the
  // element's own finished style as parent; absent when the box does not
  // exist (and always for PseudoElementKind::None).
  std::optional<ComputedStyle> compute_pseudo_style(const MatchElement& element, const ComputedStyle& element_style,
                                                    AncestorChain ancestors, PseudoElementKind kind) const;
};

// Compiles the user-agent sheet and the author CSS (already joined into one
// text). A rule or declaration the parser cannot read drops alone; a text
// the parser refuses contributes no rules. Without a viewport size every
// @media query list matches. With a log, traces and counters are written.
CompiledStylesheet build_stylesheet(std::string_view css, const diag::DiagLog& log = {},
                                    std::optional<canvas::Size> viewport = std::nullopt);

// The normal rules, among the candidates, that match the element (no
// pseudo-element), whose container conditions hold over the ancestors and
// whose scope conditions hold; candidate order kept, indices past the end
// skipped. The important variant reads important_rules.
std::vector<const CompiledRule*> collect_matching_rules(std::span<const RuleRef> candidates,
                                                        const CompiledStylesheet& sheet,
                                                        const MatchElement& element, AncestorChain ancestors);
std::vector<const CompiledRule*> collect_matching_important_rules(std::span<const RuleRef> candidates,
                                                                  const CompiledStylesheet& sheet,
                                                                  const MatchElement& element,
                                                                  AncestorChain ancestors);
// The matching step of compute_element_style alone (no StyleWalk): the
// normal and the important rules that match the element, each in its
// list's cascade order. Both vectors are cleared first.
void collect_element_rules(const CompiledStylesheet& sheet, const MatchElement& element, AncestorChain ancestors,
                           std::vector<const CompiledRule*>& normal, std::vector<const CompiledRule*>& important);
// The rules of `rules` (normal_rules or important_rules) that style the
// requested pseudo-element of the element.
std::vector<const CompiledRule*> collect_matching_pseudo_rules(std::span<const RuleRef> candidates,
                                                               std::span<const CompiledRule> rules,
                                                               PseudoElementKind kind, const MatchElement& element,
                                                               AncestorChain ancestors);
// Each rule's selector_text, in list order.
std::vector<std::string> collect_matched_selector_texts(std::span<const CompiledRule* const> rules);

}  // namespace qv::style
