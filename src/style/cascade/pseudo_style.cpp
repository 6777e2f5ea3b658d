/*
 * Collects the rules aimed at an element's ::before, ::after or ::marker and computes the style of
 * that pseudo-element, or nothing when it has no content to show. compute_pseudo_style finds the
 * rules through two indexes, applies the normal and then the important ones to a child of the
 * element's style, and afterwards resolves the values that were left open. The marker has a path
 * of its own: it is refused for anything but a list item, and follow_marker_content tracks through
 * both passes whether its content is switched on.
 */
#include <optional>
#include <vector>

#include "style/cascade/container_query.h"
#include "style/cascade/custom_properties.h"
#include "style/cascade/detail/text.h"
#include "style/cascade/element_cascade.h"
#include "style/cascade/scope.h"
#include "style/cascade/stylesheet.h"
#include "style/resolve/box_deferred.h"
#include "style/resolve/deferred.h"
#include "style/resolve/record_apply.h"
#include "style/resolve/unit_lengths.h"
#include "style/values/list_style.h"

namespace qv::style {

namespace {

// Goes by tag as well as by display, so an li styled with another display still counts.
bool is_list_item(const MatchElement& element, const ComputedStyle& style) {
  return style.display == Display::ListItem || style.display == Display::InlineListItem ||
         detail::ascii_iequals(element.tag, "li");
}

// The marker box exists when the last declared content says so, even with
// an empty or absent text: none, a string, items and inherit switch it on;
// normal and initial (which unset, revert and revert-layer also write)
// switch it off.
void follow_marker_content(const CompiledRule& rule, void* user) {
  // user must point to a bool, here the marker_on of compute_pseudo_style. A rule without content
  // leaves it alone; a string followed by a later normal leaves it false.
  bool& marker = *static_cast<bool*>(user);
  switch (rule.record().content.kind) {
    case ContentValue::Kind::NotSet:
      break;
    case ContentValue::Kind::Normal:
    case ContentValue::Kind::Initial:
      marker = false;
      break;
    default:
      marker = true;
      break;
  }
}

}  // namespace

// Keeps the order of the candidates and returns pointers into rules, so that storage must stay in
// place while the result is used. A ref beyond the end of rules is skipped.
std::vector<const CompiledRule*> collect_matching_pseudo_rules(std::span<const RuleRef> candidates,
                                                               std::span<const CompiledRule> rules,
                                                               PseudoElementKind kind, const MatchElement& element,
                                                               AncestorChain ancestors) {
  std::vector<const CompiledRule*> out;
  for (const RuleRef ref : candidates) {
    if (ref >= rules.size()) continue;
    const CompiledRule& rule = rules[ref];
    if (rule.pseudo_element != kind) continue;
    if (!rule.selector.matches(element, ancestors, kind)) continue;
    if (!container_conditions_match(rule.container_conditions, ancestors)) continue;
    if (!scope_conditions_match(rule.scope_conditions, element, ancestors)) continue;
    out.push_back(&rule);
  }
  return out;
}

ComputedStyle CompiledStylesheet::root_style() const {
  ComputedStyle style = ComputedStyle::root(base_font_size);
  apply_registered_property_initials(style, registered_properties);
  return style;
}

std::optional<ComputedStyle> CompiledStylesheet::compute_pseudo_style(const MatchElement& element,
                                                                      const ComputedStyle& element_style,
                                                                      AncestorChain ancestors,
                                                                      PseudoElementKind kind) const {
  if (kind == PseudoElementKind::None) return std::nullopt;
  const bool marker = kind == PseudoElementKind::Marker;
  if (marker && !is_list_item(element, element_style)) return std::nullopt;

  // The one-atom candidates give the same matches as the full lists.
  std::vector<RuleRef> candidates;
  // A RuleRef is a position in a rule list, so refs from normal_index go with normal_rules and
  // those from important_index with important_rules.
  normal_index.match_candidates(element, candidates);
  std::vector<const CompiledRule*> normal =
      collect_matching_pseudo_rules(candidates, normal_rules, kind, element, ancestors);
  // Important declarations reach the pseudo-element too, in their own pass
  // after the normal one, as for elements.
  important_index.match_candidates(element, candidates);
  std::vector<const CompiledRule*> important =
      collect_matching_pseudo_rules(candidates, important_rules, kind, element, ancestors);
  if (normal.empty() && important.empty()) return std::nullopt;

  ComputedStyle style = ComputedStyle::child_of(element_style);
  // Set before the passes, so that the declarations of the matched rules come on top.
  apply_registered_property_initials(style, registered_properties);

  bool marker_on = false;
  const RuleApplied follow = marker ? &follow_marker_content : nullptr;
  // Later rules override earlier ones, so each list must be in cascade order before its pass. The
  // marker flag and the spacings carry over from the first pass into the second.
  sort_normal_rules(normal);
  FontSpacings spacings;
  apply_rule_pass(style, normal, false, *this, element_style, element, follow, &marker_on, &spacings);
  sort_important_rules(important, layer_count);
  apply_rule_pass(style, important, true, *this, element_style, element, follow, &marker_on, &spacings);

  // The font size comes first because em lengths and the line height are measured against it.
  resolve_deferred_font_size(style, viewport_width, viewport_height);
  resolve_deferred_line_height(style);
  const FinishingBases finishing{viewport_width, viewport_height, &font_units};
  finish_face_sized_texts(style, element_style, finishing);
  finish_line_height(style, viewport_width, viewport_height);
  resolve_pending_box_refs(style, element_style, &finishing);
  resolve_deferred_properties(style, &element_style, &finishing);
  finish_face_sized_line_height(style, finishing);
  finish_font_spacings(style, spacings, finishing);
  finish_unit_lengths(style, viewport_width, viewport_height, font_units);
  zero_hidden_border_widths(style);
  resolve_counter_style(style, counter_styles);

  const bool has_content = (style.content_text && !style.content_text->empty()) ||
                           (style.content_items && !style.content_items->empty());
  // A marker with content: none has no text or items but has set marker_on, so its style is still
  // returned. A marker rule that does not mention content leaves the flag false.
  if (has_content || (marker && marker_on)) return style;
  return std::nullopt;
}

}  // namespace qv::style
