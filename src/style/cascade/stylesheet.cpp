/*
 * Compiles the built-in and the author CSS into one sheet that the cascade can read without
 * further preparation. Both texts are parsed, then collected into the same accumulators, so they
 * share rule lists, name table and layer count. Ranks are assigned and indexes built once
 * everything is collected, and only then do the results move into the sheet. A last pass over the
 * moved rules works out which attributes style sharing has to compare.
 */
#include "style/cascade/stylesheet.h"

#include <algorithm>
#include <utility>

#include "css/parser.h"
#include "style/cascade/element_cascade.h"
#include "style/cascade/media_query.h"
#include "util/utf8.h"

namespace qv::style {

namespace {

// Recurses into the arguments of pseudo selectors, so an attribute tested only inside a nested
// selector is found as well. Duplicates are left for the caller to remove.
void add_tested_attributes(const CompiledSelector& selector, std::vector<std::string>& names) {
  for (const CompoundSelector& compound : selector.compounds) {
    for (const AttributeTest& test : compound.attributes) names.push_back(test.name);
    for (const PseudoSelector& pseudo : compound.pseudos) {
      for (const CompiledSelector& argument : pseudo.arguments) add_tested_attributes(argument, names);
    }
  }
}

// Scope roots and limits count too, since their attribute tests also help decide whether the rule
// applies.
void add_tested_attributes(const CompiledRule& rule, std::vector<std::string>& names) {
  add_tested_attributes(rule.selector, names);
  for (const ScopeCondition& scope : rule.scope_conditions) {
    for (const CompiledSelector& s : scope.roots) add_tested_attributes(s, names);
    for (const CompiledSelector& s : scope.limits) add_tested_attributes(s, names);
  }
}

// Only content of kind Items is searched; for other kinds the answer is false without looking at
// the list.
bool reads_attributes(const DeclaredStyle& record) {
  if (record.content.kind != ContentValue::Kind::Items) return false;
  return std::any_of(record.content.items.begin(), record.content.items.end(), [](const ContentItem& item) {
    return std::holds_alternative<ContentItem::Attr>(item.v);
  });
}

void prepare_style_sharing(CompiledStylesheet& sheet) {
  std::vector<std::string> names;
  for (const auto* list : {&sheet.normal_rules, &sheet.important_rules}) {
    for (const CompiledRule& rule : *list) {
      add_tested_attributes(rule, names);
      if (reads_attributes(rule.record())) sheet.content_reads_attributes = true;
    }
  }
  // Root records are kept apart from the rules and come without a selector here, so only their
  // content needs checking.
  for (const auto* list : {&sheet.root_normal, &sheet.root_important}) {
    for (const auto& record : *list) {
      if (reads_attributes(*record)) sheet.content_reads_attributes = true;
    }
  }
  // unique drops only adjacent duplicates, hence the sort first: lang, href, lang becomes href,
  // lang. The resulting order also fixes which stored value belongs to which name in a StyleWalk
  // entry.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  sheet.tested_attributes = std::move(names);
}

// Numbers each rule by its place in the list's cascade order (the keys of
// sort_normal_rules / sort_important_rules, list order breaking ties), so
// that the cascade sorts matched rules by one integer.
void assign_cascade_ranks(std::vector<CompiledRule>& rules, bool important, std::uint64_t layer_count) {
  // The sort keys taken out once: layer key, packed specificity (ids in
  // the top bits, as the counts compare), source order, list position.
  struct Key {
    std::uint64_t layer;
    std::uint64_t specificity;
    std::uint64_t source_order;
    std::uint32_t index;
    // The list position differs for every rule, so no two keys are equal and the unstable
    // std::sort still gives one definite order.
    bool operator<(const Key& o) const {
      if (layer != o.layer) return layer < o.layer;
      if (specificity != o.specificity) return specificity < o.specificity;
      if (source_order != o.source_order) return source_order < o.source_order;
      return index < o.index;
    }
  };
  std::vector<Key> keys(rules.size());
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const CompiledRule& r = rules[i];
    const Specificity& sp = r.specificity;
    // Packing makes one integer comparison do for three counts, provided classes and types each
    // fit in 16 bits. One id, 2 classes and 3 types give 4294967296 + 131072 + 3 = 4295098371,
    // more than any value without an id.
    keys[i] = Key{important ? important_layer_key(r, layer_count) : normal_layer_key(r),
                  std::uint64_t{sp.ids} << 32 | std::uint64_t{sp.classes} << 16 | sp.types, r.source_order,
                  static_cast<std::uint32_t>(i)};
  }
  std::sort(keys.begin(), keys.end());
  // Rules stay where they are and only receive their rank. If the sorted keys hold indices 2, 0,
  // 1, then rule 2 gets rank 0, rule 0 gets 1 and rule 1 gets 2.
  for (std::size_t i = 0; i < keys.size(); ++i) rules[keys[i].index].cascade_rank = static_cast<std::uint32_t>(i);
}

}  // namespace

CompiledStylesheet build_stylesheet(std::string_view css, const diag::DiagLog& log,
                                    std::optional<canvas::Size> viewport) {
  RuleAccumulators acc;

  // Both sheets go through the same recovering parser: a rule or
  // declaration it cannot read drops alone. A refused text keeps nothing.
  css::Stylesheet ua = css::parse_stylesheet(user_agent_stylesheet(), log);
  std::optional<css::Stylesheet> author;
  // Blank author text is never parsed, and a refused one is reset, so from here on a set author
  // means usable rules.
  if (!util::trim_unicode_white_space(css).empty()) {
    author = css::parse_stylesheet(css, log);
    if (author->refused) author.reset();
  }

  // One print preference serves both sheets.
  const bool prefer_print = stylesheet_has_print_media(ua.rules) || (author && stylesheet_has_print_media(author->rules));

  CollectionEnvironment env;
  env.log = log;
  if (viewport) {
    env.viewport_width = viewport->width;
    env.viewport_height = viewport->height;
  }
  env.prefer_print = prefer_print;
  env.probe = declaration_application_probe();

  const CollectionContext top;
  if (!ua.refused) collect_rules(ua.rules, acc, top, env);
  if (author) collect_rules(author->rules, acc, top, env);

  CompiledStylesheet sheet;
  // Must wait until both sheets are collected, because the ranks span the whole list and the
  // important keys use the final layer count.
  assign_cascade_ranks(acc.normal_rules, false, acc.layer_count);
  assign_cascade_ranks(acc.important_rules, true, acc.layer_count);
  // Both indexes are built while acc still owns the rules and names, since the moves below empty
  // them. The normal index comes first because the important one is built with a pointer to it.
  sheet.normal_index = RuleIndex::build(acc.normal_rules, acc.names.size());
  sheet.important_index = RuleIndex::build(acc.important_rules, acc.names.size(), &sheet.normal_index);

  if (log) {
    std::string flags = R"({"type":"css.flags","has_positional_selectors":)";
    flags += acc.has_positional_selectors ? "true" : "false";
    flags += R"(,"has_sibling_selectors":)";
    flags += acc.has_sibling_selectors ? "true" : "false";
    flags += '}';
    log.write_line(flags);
    log.write_line(prefer_print ? R"({"type":"css.media.prefer_print","enabled":true})"
                                : R"({"type":"css.media.prefer_print","enabled":false})");
  }

  sheet.normal_rules = std::move(acc.normal_rules);
  sheet.important_rules = std::move(acc.important_rules);
  sheet.root_normal = std::move(acc.root_normal);
  sheet.root_important = std::move(acc.root_important);
  sheet.counter_styles = std::move(acc.counter_styles);
  sheet.registered_properties = std::move(acc.registered_properties);
  sheet.viewport_width = env.viewport_width;
  sheet.viewport_height = env.viewport_height;
  // A log kept here also turns style sharing off, through StyleWalk::sharable.
  sheet.debug_log = log;
  sheet.layer_count = acc.layer_count;
  sheet.has_positional_selectors = acc.has_positional_selectors;
  sheet.has_sibling_selectors = acc.has_sibling_selectors;
  sheet.names = std::move(acc.names);
  // Reads the sheet's own rule and root lists, so it has to follow the moves; run earlier, it
  // would find them empty and record no attributes.
  prepare_style_sharing(sheet);
  return sheet;
}

}  // namespace qv::style
