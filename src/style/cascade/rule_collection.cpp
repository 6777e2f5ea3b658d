/*
 * Walks parsed rules and turns them into compiled rules, layer numbers and registrations, gathered
 * in one RuleAccumulators. collect_rules calls itself for nested rules: @media and @supports are
 * decided on the spot, while layers, containers and scopes go into a copy of the context that the
 * rules inside take with them. collect_style_rule makes one record for the normal and one for the
 * important declarations, shares them among equal blocks and adds rules for each readable selector
 * piece. Source order and layer numbers are handed out along the way, so rules must be visited in
 * sheet order.
 */
#include "style/cascade/rule_collection.h"

#include <algorithm>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "css/serialize.h"
#include "css/values/declaration.h"
#include "style/cascade/detail/text.h"
#include "style/cascade/known_loss.h"
#include "style/cascade/media_query.h"
#include "style/declare/apply.h"
#include "style/resolve/record_apply.h"
#include "style/values/token_serialize.h"
#include "util/utf8.h"

namespace qv::style {

namespace {

void count(const CollectionEnvironment& env, std::string_view name, std::uint64_t amount = 1) {
  if (env.log) env.log.add_count(name, amount);
}

// Stays at the maximum instead of wrapping to 0, which would put later rules and layers before the
// earlier ones.
std::uint64_t saturating_increment(std::uint64_t v) {
  return v == std::numeric_limits<std::uint64_t>::max() ? v : v + 1;
}

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  out += diag::json_escape(text);
  out += '"';
}

void write_rule_trace(const diag::DiagLog& log, std::string_view piece, bool parsed) {
  std::string line = R"({"type":"css.rule","selector":)";
  append_json_string(line, piece);
  line += parsed ? R"(,"parsed":true})" : R"(,"parsed":false})";
  log.write_line(line);
}

void write_custom_traces(const diag::DiagLog& log, const std::vector<css::values::TypedDeclarationForm>& forms) {
  for (const css::values::TypedDeclarationForm& form : forms) {
    const auto* named = std::get_if<css::values::CustomDeclaration>(&form);
    if (named == nullptr) continue;
    const std::string text = serialize_tokens(named->tokens, false);
    std::string line = R"({"type":"css.custom","name":)";
    append_json_string(line, named->name);
    line += R"(,"value":)";
    append_json_string(line, text);
    line += R"(,"tokens":)";
    append_json_string(line, text);
    line += '}';
    log.write_line(line);
  }
}

// Scans from left to right and returns at the first ::before, ::after or ::marker; other pseudo
// selectors are passed over. None means that no such part was found, and
// collect_matching_pseudo_rules then drops the rule when it looks for one of the three.
PseudoElementKind first_pseudo_element(const CompiledSelector& selector) {
  for (const CompoundSelector& compound : selector.compounds) {
    for (const PseudoSelector& p : compound.pseudos) {
      switch (p.kind) {
        case PseudoKind::Before: return PseudoElementKind::Before;
        case PseudoKind::After: return PseudoElementKind::After;
        case PseudoKind::Marker: return PseudoElementKind::Marker;
        default: break;
      }
    }
  }
  return PseudoElementKind::None;
}

// The names that some ancestor must carry: a compound stands for an
// ancestor of the subject exactly when a descendant or child combinator
// follows it. One followed by a sibling combinator is a sibling of the next
// compound's element, which may itself be an ancestor: in `h2 + div p` the
// h2 is the div's sibling, no ancestor of the p.
std::vector<CompiledRule::AncestorAtom> ancestor_atoms_of(const CompiledSelector& selector) {
  using Atom = CompiledRule::AncestorAtom;
  std::vector<Atom> atoms;
  const std::size_t n = selector.compounds.size();
  // Starts at the compound left of the subject, so the subject itself adds nothing and a selector
  // of one compound gives an empty list. In ".a > .b + p" the "+" after .b skips it, and the ">"
  // after .a adds .a.
  for (std::size_t i = n; i-- > 1;) {
    const std::size_t c = i - 1;  // the compound left of combinator c
    const Combinator comb = c < selector.combinators.size() ? selector.combinators[c] : Combinator::Descendant;
    if (comb != Combinator::Descendant && comb != Combinator::Child) continue;
    const CompoundSelector& compound = selector.compounds[c];
    // Skips names that a compound does not have and drops repeats, so ".a .a p" asks for .a once.
    const auto add = [&](Atom::Kind kind, NameId name) {
      if (name == kNoName) return;
      for (const Atom& a : atoms) {
        if (a.kind == kind && a.name == name) return;
      }
      atoms.push_back({kind, name});
    };
    add(Atom::Kind::Id, compound.id_name);
    for (const NameId cls : compound.class_names) add(Atom::Kind::Class, cls);
    add(Atom::Kind::Tag, compound.tag_name);
  }
  return atoms;
}

// One shared record and what is worked out once for it.
struct SharedRecord {
  std::shared_ptr<const DeclaredStyle> declared;
  RecordSteps steps = 0;
  bool has_revert_flags = false;
};

// The record of one importance's declarations, made in its shared storage;
// null when they declare nothing.
// `Declarations` are typed forms or parsed declarations (typed one at a time
// while they are applied).
template <class Declarations>
SharedRecord shared_record(const Declarations& declarations) {
  if (declarations.empty()) return {};
  // Value-initialised in place: the same as DeclaredStyle::empty(), without
  // moving a record that large.
  auto declared = std::make_shared<DeclaredStyle>();
  if constexpr (std::is_same_v<Declarations, std::vector<css::Declaration>>) {
    apply_parsed_declarations(declarations, *declared);
  } else {
    apply_declarations(declarations, *declared);
  }
  // A null record tells the caller to make no rule for this importance.
  if (is_empty(*declared)) return {};
  SharedRecord record;
  record.steps = record_steps(*declared);
  record.has_revert_flags = !revert_flags_empty(declared->revert_flags);
  record.declared = std::move(declared);
  return record;
}

// The rule of one selector piece, without its record; `selector` is moved in.
CompiledRule make_rule(const CollectionContext& context, CompiledSelector&& selector, std::string_view text,
                       std::uint64_t source_order) {
  CompiledRule rule;
  rule.layer = context.layer;
  rule.container_conditions = context.container_conditions;
  rule.scope_conditions = context.scope_conditions;
  rule.selector_text = std::string(text);
  rule.source_order = source_order;
  rule.specificity = selector_specificity(selector);
  rule.pseudo_element = first_pseudo_element(selector);
  rule.ancestor_atoms = ancestor_atoms_of(selector);
  // Says that a match also rests on the element's surroundings: its position, its siblings or an
  // enclosing scope.
  rule.depends_on_context = uses_positional_pseudos(selector) || uses_sibling_combinators(selector) ||
                            !rule.scope_conditions.empty();
  // Moved last, since specificity, pseudo-element, atoms and context are all read from selector
  // above.
  rule.selector = std::move(selector);
  return rule;
}

// Rebuilds the record from a pointer kept in records_by_block. Steps and flags are worked out
// again because the entry holds just the block and its two pointers; null gives an empty record.
SharedRecord shared_record_of(std::shared_ptr<const DeclaredStyle> declared) {
  SharedRecord record;
  if (!declared) return record;
  record.steps = record_steps(*declared);
  record.has_revert_flags = !revert_flags_empty(declared->revert_flags);
  record.declared = std::move(declared);
  return record;
}

// FNV-1a over everything that tells two declaration blocks apart (equal
// blocks hash equal; the blocks of one bucket are compared whole).
void hash_bytes(std::uint64_t& h, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    h ^= p[i];
    h *= 1099511628211ULL;
  }
}

void hash_values(std::uint64_t& h, css::ComponentSpan values) {
  for (const css::ComponentValue& v : values) {
    const css::Token& t = v.token;
    // The number of children is cut to 8 bits, so 256 children hash like none. That costs no more
    // than a shared bucket, because a hit is confirmed by comparing the blocks.
    const std::uint8_t head[2] = {static_cast<std::uint8_t>(t.kind), static_cast<std::uint8_t>(v.children.size())};
    hash_bytes(h, head, sizeof head);
    hash_bytes(h, t.text.data(), t.text.size());
    hash_bytes(h, &t.value, sizeof t.value);
    hash_bytes(h, &t.int_value, sizeof t.int_value);
    if (!v.children.empty()) hash_values(h, v.children);
  }
}

std::uint64_t block_hash(const css::DeclarationBlock& block) {
  std::uint64_t h = 14695981039346656037ULL;
  for (const auto* list : {&block.normal, &block.important}) {
    // The length goes in before each list, so the same declaration feeds different bytes as a
    // normal one (1, then 0) and as an important one (0, then 1).
    const std::uint64_t count = list->size();
    hash_bytes(h, &count, sizeof count);
    for (const css::Declaration& d : *list) {
      hash_bytes(h, d.name.data(), d.name.size());
      const std::uint64_t size = d.value.size();
      hash_bytes(h, &size, sizeof size);
      hash_values(h, d.value);
    }
  }
  return h;
}

// Takes the rule by value but shares the record through its pointer, so a rule copied for both
// importances does not copy the DeclaredStyle.
CompiledRule with_record(CompiledRule rule, const SharedRecord& record) {
  rule.has_revert_flags = record.has_revert_flags;
  rule.apply_steps = record.steps;
  rule.declared = record.declared;
  return rule;
}

void note_selector_features(RuleAccumulators& acc, const CompiledSelector& selector) {
  if (uses_positional_pseudos(selector)) acc.has_positional_selectors = true;
  if (uses_sibling_combinators(selector)) acc.has_sibling_selectors = true;
}

// Finds or makes the records, compiles the selector pieces, writes the traces and then adds the
// rules to acc. Each piece stands alone: when one in a list cannot be read, the others still get
// their rules.
void collect_style_rule(const css::StyleRule& rule, RuleAccumulators& acc, const CollectionContext& context,
                        const CollectionEnvironment& env) {
  // Only the traces read the typed forms of the whole block; without them
  // each declaration is typed while it is applied.
  css::values::TypedDeclarationBlock typed;
  if (env.log) typed = type_declaration_block_for_style(rule.declarations);
  SharedRecord normal;
  SharedRecord important;
  std::vector<RuleAccumulators::BlockRecords>& same_hash = acc.records_by_block[block_hash(rule.declarations)];
  const auto made = std::find_if(same_hash.begin(), same_hash.end(), [&](const RuleAccumulators::BlockRecords& r) {
    return *r.block == rule.declarations;
  });
  if (made != same_hash.end()) {
    normal = shared_record_of(made->normal);
    important = shared_record_of(made->important);
  } else {
    if (env.log) {
      normal = shared_record(typed.normal);
      important = shared_record(typed.important);
    } else {
      normal = shared_record(rule.declarations.normal);
      important = shared_record(rule.declarations.important);
    }
    // Keeps the address of the rule's own block, so the parsed sheet must stay alive and in place
    // for as long as records_by_block is used. A block that declares nothing is stored as well,
    // with two null pointers, and is not worked through again.
    same_hash.push_back({&rule.declarations, normal.declared, important.declared});
  }

  const std::string text = css::serialize_selector_list(rule.selectors);
  // The pieces are views into text, which must live until the last of them has been copied into a
  // rule.
  const std::vector<std::string_view> pieces = split_selector_list(text);
  std::vector<std::optional<CompiledSelector>> compiled;
  compiled.reserve(pieces.size());
  for (const std::string_view piece : pieces) compiled.push_back(compile_selector(piece, acc.names));

  if (env.log) {
    report_known_losses(typed, text, env.log);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      write_rule_trace(env.log, pieces[i], compiled[i].has_value());
      if (!compiled[i]) env.log.add_count(kSelectorUnparsedCounter, 1);
    }
    write_custom_traces(env.log, typed.normal);
    write_custom_traces(env.log, typed.important);
  }

  // root_normal and root_important take bare records with no place for a condition, so a piece
  // inside a container or scope is not added to them.
  const bool outside_conditions = context.container_conditions.empty() && context.scope_conditions.empty();
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (!compiled[i]) {
      // A :root piece the selector engine cannot read still styles the root
      // element, ahead of every matched rule and without its layer.
      const bool root_piece = detail::ascii_lowercase(pieces[i]).find(":root") != std::string::npos;
      if (root_piece && outside_conditions) {
        if (normal.declared) acc.root_normal.push_back(normal.declared);
        if (important.declared) acc.root_important.push_back(important.declared);
      }
      continue;
    }
    // Noted before the test for empty records, so a selector counts even when its block declares
    // nothing.
    note_selector_features(acc, *compiled[i]);
    if (!normal.declared && !important.declared) continue;
    CompiledRule rule = make_rule(context, std::move(*compiled[i]), pieces[i], acc.source_order);
    // Both importances share everything but the record: the second is a copy.
    if (normal.declared && important.declared) acc.important_rules.push_back(with_record(rule, important));
    if (normal.declared) {
      acc.normal_rules.push_back(with_record(std::move(rule), normal));
    } else {
      acc.important_rules.push_back(with_record(std::move(rule), important));
    }
  }
  // Advances once per style rule, after the loop: the pieces of "h1, h2" share one number, say 7,
  // and the next rule gets 8.
  acc.source_order = saturating_increment(acc.source_order);
}

// Inside a layer named "theme", "dark" becomes "theme.dark"; with no prefix or an empty one the
// name stays as it is.
std::string full_layer_name(const CollectionContext& context, std::string_view text) {
  if (context.layer_prefix && !context.layer_prefix->empty()) {
    std::string full = *context.layer_prefix;
    full += '.';
    full += text;
    return full;
  }
  return std::string(text);
}

std::uint64_t declaration_count(const css::DeclarationBlock& block) {
  return block.normal.size() + block.important.size();
}

}  // namespace

// Splits at commas outside strings, brackets and escapes. In "a:is(b, c), d" the first comma is
// met at depth 1 and the second at depth 0, giving "a:is(b, c)" and "d". The pieces are trimmed
// views into text, so text must outlive them, and there is at least one piece even for empty text.
std::vector<std::string_view> split_selector_list(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  std::size_t depth = 0;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == '\\') {
        ++i;  // the escaped character stays inside the string
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    switch (c) {
      case '\\':
        ++i;  // an escaped comma or bracket is part of a name
        break;
      case '"':
      case '\'':
        quote = c;
        break;
      case '(':
      case '[':
        ++depth;
        break;
      case ')':
      case ']':
        // An unmatched closing bracket must not take the unsigned depth below 0: it would wrap to
        // a huge number and no later comma would split.
        if (depth > 0) --depth;
        break;
      case ',':
        if (depth == 0) {
          pieces.push_back(util::trim_unicode_white_space(text.substr(start, i - start)));
          start = i + 1;
        }
        break;
      default:
        break;
    }
  }
  // start is one past the last comma that split, so a trailing comma gives an empty last piece.
  pieces.push_back(util::trim_unicode_white_space(text.substr(std::min(start, text.size()))));
  return pieces;
}

std::optional<std::string> layer_name_text(const css::LayerName& name) { return css::serialize_layer_name(name); }

// Numbers follow first appearance, and a known name keeps its own. With nothing registered before,
// "@layer base, theme;" makes base 0 and theme 1, and a later "@layer base" block gets 0 again.
std::uint64_t register_layer(std::string_view full_name, std::map<std::string, std::uint64_t, std::less<>>& registry,
                             std::uint64_t& layer_count) {
  if (const auto it = registry.find(full_name); it != registry.end()) return it->second;
  const std::uint64_t number = layer_count;
  registry.emplace(std::string(full_name), number);
  layer_count = saturating_increment(layer_count);
  return number;
}

// Types the declaration, applies it as a normal one and takes a non-empty record as the sign that
// it has an effect. A declaration that leaves both records empty is reported as not applied. The
// returned function captures nothing, so it has no lifetime to mind.
DeclarationProbe declaration_application_probe() {
  return [](const css::Declaration& declaration) {
    css::values::TypedDeclarationBlock block;
    block.normal.push_back(css::values::type_declaration(declaration));
    const DeclaredStylePair pair = declarations_to_style_pair(block);
    return !is_empty(pair.normal) || !is_empty(pair.important);
  };
}

// acc is shared by the whole walk, nested rules included, while context is read-only and copied
// before a change. A rule that follows a nested block therefore sees the context from before that
// block.
void collect_rules(const css::RuleList& rules, RuleAccumulators& acc, const CollectionContext& context,
                   const CollectionEnvironment& env) {
  for (const css::Rule& rule : rules) {
    switch (rule.kind()) {
      case css::RuleKind::Style:
        collect_style_rule(*rule.as<css::StyleRule>(), acc, context, env);
        break;
      case css::RuleKind::Media: {
        const auto& media = *rule.as<css::MediaRule>();
        count(env, "css.media.rules");
        if (media_query_list_matches(media.queries, env.viewport_width, env.viewport_height, env.prefer_print,
                                     env.log)) {
          count(env, "css.media.rules_matched");
          // The context passes through unchanged: the rules inside keep no sign of the condition,
          // so a different viewport needs a new collection.
          collect_rules(media.rules, acc, context, env);
        } else {
          count(env, "css.media.rules_skipped");
        }
        break;
      }
      case css::RuleKind::Supports: {
        const auto& supports = *rule.as<css::SupportsRule>();
        count(env, "css.supports.rules");
        if (supports_condition_matches(supports.condition, env.probe)) {
          count(env, "css.supports.rules_matched");
          collect_rules(supports.rules, acc, context, env);
        } else {
          count(env, "css.supports.rules_skipped");
        }
        break;
      }
      case css::RuleKind::LayerStatement:
        // A statement adds no rules, but it fixes the order of names that were not registered
        // before their blocks are met.
        for (const css::LayerName& name : rule.as<css::LayerStatementRule>()->names) {
          if (const std::optional<std::string> text = layer_name_text(name)) {
            register_layer(full_layer_name(context, *text), acc.layer_names, acc.layer_count);
          }
        }
        break;
      case css::RuleKind::LayerBlock: {
        const auto& block = *rule.as<css::LayerBlockRule>();
        CollectionContext inner = context;
        std::optional<std::string> text;
        if (block.name) text = layer_name_text(*block.name);
        if (text) {
          std::string full = full_layer_name(context, *text);
          inner.layer = register_layer(full, acc.layer_names, acc.layer_count);
          inner.layer_prefix = std::move(full);
        } else {
          // A nameless layer takes a fresh number that is not put in the registry, so no later
          // block can join it.
          inner.layer = acc.layer_count;
          acc.layer_count = saturating_increment(acc.layer_count);
        }
        collect_rules(block.rules, acc, inner, env);
        break;
      }
      case css::RuleKind::Container: {
        const auto& container = *rule.as<css::ContainerRule>();
        count(env, "css.container.rules");
        CollectionContext inner = context;
        // The condition is not tested here. It travels with the rules and is checked against an
        // element's ancestors when they are matched.
        inner.container_conditions = context.container_conditions.with(container_condition_from_rule(container));
        collect_rules(container.rules, acc, inner, env);
        break;
      }
      case css::RuleKind::Scope: {
        const auto& scope = *rule.as<css::ScopeRule>();
        count(env, "css.scope.rules");
        std::vector<CompiledSelector> roots;
        if (scope.start) roots = compile_selector_list(*scope.start, acc.names);
        // Without a readable root the whole block is left out, nested layers and registrations
        // included.
        if (roots.empty()) {
          count(env, "css.scope.rules_skipped");
          break;
        }
        std::vector<CompiledSelector> limits;
        if (scope.end) limits = compile_selector_list(*scope.end, acc.names);
        // The matcher walks siblings and positions for scope selectors too.
        for (const CompiledSelector& s : roots) note_selector_features(acc, s);
        for (const CompiledSelector& s : limits) note_selector_features(acc, s);
        CollectionContext inner = context;
        // Roots and limits are moved away here, so their features have to be noted before. A scope
        // without an end gets an empty list of limits.
        inner.scope_conditions = context.scope_conditions.with(ScopeCondition{std::move(roots), std::move(limits)});
        collect_rules(scope.rules, acc, inner, env);
        break;
      }
      case css::RuleKind::Property:
        register_property_rule(*rule.as<css::PropertyRule>(), acc.registered_properties, env.log);
        break;
      case css::RuleKind::CounterStyle:
        register_counter_style_rule(*rule.as<css::CounterStyleRule>(), acc.counter_styles);
        break;
      case css::RuleKind::Keyframes:
        count(env, "css.keyframes.rules");
        count(env, "css.keyframes.rules_skipped");
        // Keyframes are counted and left at that; nothing of them enters acc.
        count(env, "css.keyframes.keyframes_skipped", rule.as<css::KeyframesRule>()->keyframes.size());
        break;
      case css::RuleKind::StartingStyle:
        count(env, "css.starting_style.rules");
        count(env, "css.starting_style.rules_skipped");
        break;
      case css::RuleKind::ViewTransition:
        count(env, "css.view_transition.rules");
        count(env, "css.view_transition.rules_skipped");
        count(env, "css.view_transition.descriptors_skipped",
              declaration_count(rule.as<css::ViewTransitionRule>()->declarations));
        break;
      default:
        break;  // @import, @font-face, @page, @namespace and the unknown ones
    }
  }
}

}  // namespace qv::style
