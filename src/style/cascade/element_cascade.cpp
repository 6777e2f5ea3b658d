#include "style/cascade/element_cascade.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "css/parser.h"
#include "css/values/declaration.h"
#include "style/cascade/container_query.h"
#include "style/cascade/custom_properties.h"
#include "style/cascade/known_loss.h"
#include "style/cascade/scope.h"
#include "style/cascade/style_walk.h"
#include "style/cascade/stylesheet.h"
#include "style/declare/apply.h"
#include "style/record/length_terms.h"
#include "style/resolve/deferred.h"
#include "style/resolve/record_apply.h"
#include "style/resolve/trace_text.h"
#include "style/values/list_style.h"

namespace qv::style {

namespace {

constexpr std::uint64_t kUnlayered = std::numeric_limits<std::uint64_t>::max();

bool rule_applies(const CompiledRule& rule, const MatchElement& element, AncestorChain ancestors,
                  PseudoElementKind kind) {
  return rule.selector.matches(element, ancestors, kind) &&
         container_conditions_match(rule.container_conditions, ancestors) &&
         scope_conditions_match(rule.scope_conditions, element, ancestors);
}

// The walk helps only when it stands exactly at the element's parent.
StyleWalk* usable_walk(StyleWalk* walk, AncestorChain ancestors) {
  return walk != nullptr && walk->depth() == ancestors.size() ? walk : nullptr;
}

// `index` is the list's own index: its subject table turns most candidates
// away before their rule is read.
void collect_matching(std::span<const RuleRef> candidates, std::span<const CompiledRule> rules,
                      const RuleIndex& index, const MatchElement& element, AncestorChain ancestors,
                      const StyleWalk* walk, std::vector<const CompiledRule*>& out,
                      std::vector<std::uint8_t>* context_answers) {
  for (const RuleRef ref : candidates) {
    if (ref >= rules.size()) continue;
    if (!index.subject_may_match(ref, element)) {
      // Answered without reading the rule: it does not match.
      if (context_answers != nullptr && rules[ref].depends_on_context) context_answers->push_back(0);
      continue;
    }
    const CompiledRule& rule = rules[ref];
    if (walk != nullptr && !walk->may_match(rule)) {
      if (context_answers != nullptr && rule.depends_on_context) context_answers->push_back(0);
      continue;
    }
    const bool applies = rule_applies(rule, element, ancestors, PseudoElementKind::None);
    if (context_answers != nullptr && rule.depends_on_context) context_answers->push_back(applies ? 1 : 0);
    if (applies) out.push_back(&rule);
  }
}

const DeclaredStyle& empty_record() {
  static const DeclaredStyle kEmpty = DeclaredStyle::empty();  // constant after its first initialisation
  return kEmpty;
}

std::string node_path(const MatchElement& element, AncestorChain ancestors) {
  std::string path;
  for (const MatchElement* a : ancestors) {
    path += element_path_step(*a);
    path += " > ";
  }
  path += element_path_step(element);
  return path;
}

void apply_record(ComputedStyle& style, const DeclaredStyle& record, const CompiledStylesheet& sheet,
                  const ComputedStyle& parent, const MatchElement& element,
                  RecordSteps steps = kEveryRecordStep) {
  cascade_from(style, record, sheet.registered_properties, parent, parent.font_size, parent.line_height,
               parent.root_font_size, element, sheet.viewport_width, sheet.viewport_height, steps);
}

}  // namespace

std::uint64_t normal_layer_key(const CompiledRule& rule) { return rule.layer ? *rule.layer : kUnlayered; }

std::uint64_t important_layer_key(const CompiledRule& rule, std::uint64_t layer_count) {
  if (!rule.layer) return 0;
  return *rule.layer >= layer_count ? 0 : layer_count - *rule.layer;
}

void sort_normal_rules(std::vector<const CompiledRule*>& rules) {
  if (rules.size() < 2) return;
  std::sort(rules.begin(), rules.end(), [](const CompiledRule* a, const CompiledRule* b) {
    const std::uint64_t la = normal_layer_key(*a);
    const std::uint64_t lb = normal_layer_key(*b);
    if (la != lb) return la < lb;
    if (a->specificity != b->specificity) return a->specificity < b->specificity;
    return a->source_order < b->source_order;
  });
}

void sort_important_rules(std::vector<const CompiledRule*>& rules, std::uint64_t layer_count) {
  if (rules.size() < 2) return;
  std::sort(rules.begin(), rules.end(), [layer_count](const CompiledRule* a, const CompiledRule* b) {
    const std::uint64_t la = important_layer_key(*a, layer_count);
    const std::uint64_t lb = important_layer_key(*b, layer_count);
    if (la != lb) return la < lb;
    if (a->specificity != b->specificity) return a->specificity < b->specificity;
    return a->source_order < b->source_order;
  });
}

void apply_rule_pass(ComputedStyle& style, std::span<const CompiledRule* const> rules, bool important,
                     const CompiledStylesheet& sheet, const ComputedStyle& parent, const MatchElement& element,
                     RuleApplied on_applied, void* user) {
  if (rules.empty()) return;
  const bool needs_snapshots =
      std::any_of(rules.begin(), rules.end(), [](const CompiledRule* r) { return r->has_revert_flags; });
  const auto key = [&](const CompiledRule& r) {
    return important ? important_layer_key(r, sheet.layer_count) : normal_layer_key(r);
  };
  // Made only for a pass that needs it: a style is large to build.
  std::optional<ComputedStyle> snapshot;
  std::uint64_t previous_key = 0;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const CompiledRule& rule = *rules[i];
    if (needs_snapshots) {
      const std::uint64_t k = key(rule);
      // The snapshot holds the style as it was before the current layer's
      // first rule: revert-layer gives that back.
      if (i == 0 || k != previous_key) snapshot = style.clone();
      previous_key = k;
    }
    apply_record(style, rule.record(), sheet, parent, element, rule.apply_steps);
    if (needs_snapshots && rule.has_revert_flags) restore_reverted(style, rule.record().revert_flags, *snapshot);
    if (on_applied != nullptr) on_applied(rule, user);
  }
}

void finish_line_height(ComputedStyle& style, canvas::Pt viewport_width, canvas::Pt viewport_height) {
  std::optional<canvas::Pt> absolute;
  switch (style.line_height.kind) {
    case LineHeight::Kind::Multiple:
      absolute = saturating_product(style.line_height.factor, style.font_size);
      break;
    case LineHeight::Kind::Terms:
      absolute = style.line_height.terms.to_pt(style.font_size, style.root_font_size, viewport_width, viewport_height);
      break;
    default:
      break;
  }
  if (absolute && absolute->raw() >= 0) style.line_height = LineHeight::of_length(*absolute);
}

std::vector<const CompiledRule*> collect_matching_rules(std::span<const RuleRef> candidates,
                                                        const CompiledStylesheet& sheet,
                                                        const MatchElement& element, AncestorChain ancestors) {
  std::vector<const CompiledRule*> out;
  collect_matching(candidates, sheet.normal_rules, sheet.normal_index, element, ancestors, nullptr, out, nullptr);
  return out;
}

std::vector<const CompiledRule*> collect_matching_important_rules(std::span<const RuleRef> candidates,
                                                                  const CompiledStylesheet& sheet,
                                                                  const MatchElement& element,
                                                                  AncestorChain ancestors) {
  std::vector<const CompiledRule*> out;
  collect_matching(candidates, sheet.important_rules, sheet.important_index, element, ancestors, nullptr, out, nullptr);
  return out;
}

std::vector<std::string> collect_matched_selector_texts(std::span<const CompiledRule* const> rules) {
  std::vector<std::string> texts;
  texts.reserve(rules.size());
  for (const CompiledRule* r : rules) texts.push_back(r->selector_text);
  return texts;
}

ComputedStyle CompiledStylesheet::compute_element_style(const MatchElement& element, const ComputedStyle& parent,
                                                        std::optional<std::string_view> style_attribute,
                                                        AncestorChain ancestors, StyleWalk* walk_in) const {
  StyleWalk* walk = usable_walk(walk_in, ancestors);
  const bool tracing = static_cast<bool>(debug_log);

  // Candidates are computed first: a like sibling's cached style needs the
  // answers of the position- and sibling-dependent rules among them.
  // The one-atom candidates: the same matched rules as RuleIndex::candidates
  // would give, from fewer candidates.
  std::vector<RuleRef> normal_candidates;
  std::vector<RuleRef> important_candidates;
  normal_index.match_candidates(element, normal_candidates);
  important_index.match_candidates(element, important_candidates);
  std::vector<const CompiledRule*> normal_matched;
  std::vector<const CompiledRule*> important_matched;
  const bool share = walk != nullptr && walk->sharable(element, style_attribute.has_value());
  std::vector<std::uint8_t> answers;
  collect_matching(normal_candidates, normal_rules, normal_index, element, ancestors, walk, normal_matched,
                   share ? &answers : nullptr);
  collect_matching(important_candidates, important_rules, important_index, element, ancestors, walk, important_matched,
                   share ? &answers : nullptr);
  if (share) {
    if (const std::shared_ptr<const ComputedStyle> cached = walk->find_shared(element, parent, answers)) {
      return cached->clone();
    }
  }

  // 1. The node path, for the traces only.
  std::string path;
  if (tracing) path = node_path(element, ancestors);

  // 2, 3. Inherited start, registered initial values.
  ComputedStyle style = ComputedStyle::child_of(parent);
  apply_registered_property_initials(style, registered_properties);

  // 4. :root records come before every matched rule.
  if (element.is_root) {
    for (const auto& record : root_normal) apply_record(style, *record, *this, parent, element);
  }

  // 5-8. Normal rules.
  sort_normal_rules(normal_matched);
  if (tracing && !normal_matched.empty()) {
    std::string line = R"({"type":"css.match","node":)";
    append_json_string(line, path);
    line += R"(,"selectors":)";
    line += json_string_list(collect_matched_selector_texts(normal_matched));
    line += '}';
    debug_log.write_line(line);
  }
  apply_rule_pass(style, normal_matched, false, *this, parent, element);

  // 9, 10. The style attribute's normal declarations.
  // Built only for an element with the attribute: a record is large, and
  // without one both are the shared empty record, which needs no step.
  struct AttributeRecords {
    DeclaredStyle normal;
    DeclaredStyle important;
  };
  std::optional<AttributeRecords> attribute;
  if (style_attribute) {
    attribute.emplace();
    const css::ParsedDeclarations parsed = css::parse_declaration_list(*style_attribute);
    if (!parsed.refused) {
      const css::values::TypedDeclarationBlock typed = css::values::type_declaration_block(parsed.declarations);
      if (tracing) report_known_losses(typed, path.empty() ? std::string("@inline") : "@inline " + path, debug_log);
      apply_declarations(typed.normal, attribute->normal);
      apply_declarations(typed.important, attribute->important);
    }
  }
  const RecordSteps attribute_steps = attribute ? kEveryRecordStep : RecordSteps{0};
  const DeclaredStyle& attribute_normal = attribute ? attribute->normal : empty_record();
  const DeclaredStyle& attribute_important = attribute ? attribute->important : empty_record();
  apply_record(style, attribute_normal, *this, parent, element, attribute_steps);

  // 11. :root important records.
  if (element.is_root) {
    for (const auto& record : root_important) apply_record(style, *record, *this, parent, element);
  }

  // 12-14. Important rules.
  sort_important_rules(important_matched, layer_count);
  apply_rule_pass(style, important_matched, true, *this, parent, element);

  // 15. The style attribute's important declarations.
  apply_record(style, attribute_important, *this, parent, element, attribute_steps);

  // 16, 17. Font size and line height first: everything after reads them.
  resolve_deferred_font_size(style, viewport_width, viewport_height);
  resolve_deferred_line_height(style);
  finish_line_height(style, viewport_width, viewport_height);

  // 18. The texts that will not resolve; only the trace shows them.
  std::vector<std::string> unresolved;
  if (tracing) unresolved = list_unresolved_deferred_texts(style);

  // 19. rem in the descendants refers to the root element's font size.
  if (element.is_root) style.root_font_size = style.font_size;

  // 20-22.
  resolve_deferred_properties(style);
  zero_hidden_border_widths(style);
  resolve_counter_style(style, counter_styles);

  // 23.
  if (tracing) {
    std::string line = R"({"type":"css.computed","node":)";
    append_json_string(line, path);
    line += R"(,"style":)";
    line += style.dump_json();
    line += R"(,"vars_unresolved":)";
    line += json_string_list(unresolved);
    line += '}';
    debug_log.write_line(line);
  }

  if (share) {
    // The cache and the caller each need the style: it is moved into the
    // shared entry and copied once for the caller.
    auto shared = std::make_shared<const ComputedStyle>(std::move(style));
    walk->remember(element, parent, std::move(answers), shared);
    return shared->clone();
  }
  return style;
}

}  // namespace qv::style
