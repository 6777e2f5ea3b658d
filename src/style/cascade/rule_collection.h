#pragma once
// Rule collection: the walk over one parsed stylesheet that turns its style
// rules into cascade material. Every selector piece of a style rule becomes
// one CompiledRule per importance that declares something, stamped with its
// cascade layer, the @container and @scope levels around it, its specificity
// and its source order. @media and @supports are decided here, once per
// build; @layer numbers layers; @property and @counter-style register;
// @keyframes, @starting-style and @view-transition are counted and dropped.
//
// The declarations of a rule are applied once, into two shared immutable
// records (normal, important) that all its pieces point at. Collection runs
// on the thread that builds the stylesheet; nothing here locks.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "canvas/geometry.h"
#include "css/rule.h"
#include "diag/diag_log.h"
#include "style/cascade/container_query.h"
#include "style/cascade/name_table.h"
#include "style/cascade/registrations.h"
#include "style/cascade/scope.h"
#include "style/cascade/selector.h"
#include "style/cascade/supports.h"
#include "style/record/declared_style.h"
#include "style/values/list_style.h"

namespace qv::style {

inline constexpr std::string_view kSelectorUnparsedCounter = "css.selector_unparsed";

// An immutable list shared by every rule of one at-rule context, so that a
// long selector list inside nested @container or @scope rules does not copy
// the enclosing conditions once per piece.
template <class T>
class SharedList {
 public:
  SharedList() = default;
  std::span<const T> items() const { return list_ ? std::span<const T>(*list_) : std::span<const T>(); }
  operator std::span<const T>() const { return items(); }  // NOLINT: reads like the list itself
  std::size_t size() const { return list_ ? list_->size() : 0; }
  bool empty() const { return size() == 0; }
  const T& operator[](std::size_t i) const { return (*list_)[i]; }
  auto begin() const { return items().begin(); }
  auto end() const { return items().end(); }
  // A new list: this one's entries, then `last`.
  SharedList with(T last) const {
    auto grown = std::make_shared<std::vector<T>>();
    grown->reserve(size() + 1);
    for (const T& t : items()) grown->push_back(t);
    grown->push_back(std::move(last));
    SharedList out;
    out.list_ = std::move(grown);
    return out;
  }

 private:
  std::shared_ptr<const std::vector<T>> list_;
};

// One selector piece of one style rule for one importance.
struct CompiledRule {
  // The cascade layer; absent for unlayered rules.
  std::optional<std::uint64_t> layer;
  // The rule's normal or !important declarations, shared by every piece of
  // the rule (never null).
  std::shared_ptr<const DeclaredStyle> declared;
  // The steps of record application the record needs (RecordSteps of
  // style/resolve/record_apply.h); every step unless worked out at build.
  // Kept beside `declared`: a pass over matched rules reads only these
  // fields of each rule, so they share its first cache line.
  std::uint32_t apply_steps = ~std::uint32_t{0};
  // The record carries revert-layer flags, so a pass needs its snapshot.
  bool has_revert_flags = false;
  CompiledSelector selector;
  // One entry per enclosing @container / @scope, outermost first.
  SharedList<ContainerCondition> container_conditions;
  SharedList<ScopeCondition> scope_conditions;
  // The piece, trimmed, as it stands in the serialised selector list.
  std::string selector_text;
  // The style rule's number in collection order; shared by all its pieces
  // and both importances.
  std::uint64_t source_order = 0;
  // The compounds' counts summed, each saturating at 65535.
  Specificity specificity;
  // The rule's place in its list's cascade order (the order of
  // sort_normal_rules or sort_important_rules, list order breaking ties),
  // set when the stylesheet is built; 0 in a list made by hand.
  std::uint32_t cascade_rank = 0;
  // The pseudo-element the selector targets: the first ::before, ::after or
  // ::marker entry of its compounds, left to right; None without one.
  PseudoElementKind pseudo_element = PseudoElementKind::None;
  // Names some ancestor of the element must carry for the selector to
  // match: those of the compounds left of a descendant or child combinator
  // (never inside :not()). The ancestor filter of a StyleWalk reads them.
  struct AncestorAtom {
    enum class Kind : std::uint8_t { Tag, Id, Class };
    Kind kind = Kind::Tag;
    NameId name = kNoName;
  };
  std::vector<AncestorAtom> ancestor_atoms;
  // The match depends on the element's position, its siblings or an @scope
  // condition, not only on its tag, classes, attributes and ancestors.
  bool depends_on_context = false;

  const DeclaredStyle& record() const { return *declared; }
};

// Everything collection fills, shared by the user-agent and the author
// sheets of one build so that source order and layers continue.
struct RuleAccumulators {
  std::vector<CompiledRule> normal_rules;
  std::vector<CompiledRule> important_rules;
  // Records of :root pieces that do not compile (outside @container and
  // @scope), in collection order.
  std::vector<std::shared_ptr<const DeclaredStyle>> root_normal;
  std::vector<std::shared_ptr<const DeclaredStyle>> root_important;
  CounterStyleRegistry counter_styles;
  PropertyRegistrations registered_properties;
  // Full layer name to layer number; lives only while the sheet is built.
  std::map<std::string, std::uint64_t, std::less<>> layer_names;
  std::uint64_t source_order = 0;
  std::uint64_t layer_count = 0;
  bool has_positional_selectors = false;
  bool has_sibling_selectors = false;
  // The interned names of every compiled selector.
  NameTable names;
  // The records made so far, by a hash of the declaration block they were
  // made from: style rules with equal blocks share one pair of records (a
  // record is several kilobytes, a rule's text may be a dozen bytes). The
  // blocks are the parsed sheets', which outlive the collection; lives only
  // while the sheet is built.
  struct BlockRecords {
    const css::DeclarationBlock* block = nullptr;
    std::shared_ptr<const DeclaredStyle> normal;  // null: the importance declares nothing
    std::shared_ptr<const DeclaredStyle> important;
  };
  std::unordered_map<std::uint64_t, std::vector<BlockRecords>> records_by_block;
};

// What stays fixed for one build.
struct CollectionEnvironment {
  diag::DiagLog log;  // no log: nothing is traced or counted
  canvas::Pt viewport_width;
  canvas::Pt viewport_height;
  bool prefer_print = false;
  // Answers the declaration tests of @supports.
  DeclarationProbe probe;
};

// What changes per nesting level.
struct CollectionContext {
  std::optional<std::uint64_t> layer;
  std::optional<std::string> layer_prefix;
  SharedList<ContainerCondition> container_conditions;
  SharedList<ScopeCondition> scope_conditions;
};

// Walks the rules in order into the accumulators; at-rule contents are
// walked in place, so every style rule gets its source order in document
// order. Never fails.
void collect_rules(const css::RuleList& rules, RuleAccumulators& acc, const CollectionContext& context,
                   const CollectionEnvironment& env);

// The pieces of a selector list between commas that stand outside
// parentheses, brackets and quoted strings (a backslash escapes inside
// quotes), each trimmed of Unicode white space. An empty text gives one
// empty piece.
std::vector<std::string_view> split_selector_list(std::string_view text);

// The name's identifiers joined by "."; absent when it has none.
std::optional<std::string> layer_name_text(const css::LayerName& name);

// The number registered for the exact name, or the counter's value, after
// which the name is registered with it and the counter advances
// (saturating).
std::uint64_t register_layer(std::string_view full_name, std::map<std::string, std::uint64_t, std::less<>>& registry,
                             std::uint64_t& layer_count);

// The probe @supports asks: whether applying the declaration alone to an
// empty record stores anything.
DeclarationProbe declaration_application_probe();

}  // namespace qv::style
