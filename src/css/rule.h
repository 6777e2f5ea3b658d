#pragma once
// The rule model of a parsed stylesheet: declarations, declaration blocks and
// the rule kinds with their prelude structures.
//
// Declarations stay untyped here: a Declaration is a name, an importance and
// the value's component values. The typed value layer (css/values) reads a
// Declaration into its own typed declaration (known property with a typed
// value, `all` with a CSS-wide keyword, unparsed with a token list, or a
// custom or unrecognised name with a token list); nothing in this layer
// knows which properties exist.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "css/condition.h"
#include "css/token.h"
#include "util/heap_optional.h"

namespace qv::css {

struct Declaration {
  // As written, escapes resolved; a custom property keeps its "--" and its
  // letter case. Other names are not lower-cased either. Names of up to 15
  // bytes need no allocation of their own.
  TokenText name;
  // The value without leading and trailing whitespace, comments dropped,
  // and without the "!important" marker. Held at its exact size in 6 bytes
  // (a block has one declaration per few bytes of text).
  ComponentChildren value;
  bool important = false;

  bool operator==(const Declaration&) const = default;
};

// A block's declarations split by importance, each list in source order.
struct DeclarationBlock {
  std::vector<Declaration> normal;
  std::vector<Declaration> important;

  bool operator==(const DeclarationBlock&) const = default;
  bool empty() const { return normal.empty() && important.empty(); }
};

// A cascade layer name: its identifiers (a.b.c has three parts).
struct LayerName {
  std::vector<std::string> parts;

  bool operator==(const LayerName&) const = default;
};

struct Rule;
using RuleList = std::vector<Rule>;
using util::HeapOptional;

// A qualified rule. `selectors` is the prelude as written (comments dropped,
// trimmed); serialize_selector_list gives its text. `declarations` holds
// every declaration of the block, also those written after a nested rule;
// `rules` the nested rules in order. Declarations that stand inside nested
// group rules (.a { @media print { color: red } }) are put into a nested
// StyleRule whose selector is "&".
struct StyleRule {
  ComponentValues selectors;
  DeclarationBlock declarations;
  RuleList rules;
};

struct MediaRule {
  MediaQueryList queries;
  RuleList rules;
};

// @layer a, b.c;
struct LayerStatementRule {
  std::vector<LayerName> names;
};

// @layer [name] { ... }; no name for an anonymous layer.
struct LayerBlockRule {
  std::optional<LayerName> name;
  RuleList rules;
};

// A value kept on the heap that reads as the value itself (it converts to
// `const T&`, and `->`/`*` reach its members): a rare rule kind's large
// prelude stays out of the slot that every Rule pays for. A holder that was
// never written reads as a default-constructed T without allocating.
template <typename T>
class HeapValue {
 public:
  HeapValue() = default;
  HeapValue(const T& v) : value_(v) {}             // NOLINT
  HeapValue(T&& v) : value_(std::move(v)) {}       // NOLINT

  const T& get() const { return value_ ? *value_ : empty_value(); }
  T& get() {
    if (!value_) value_ = T();
    return *value_;
  }
  operator const T&() const { return get(); }  // NOLINT
  const T& operator*() const { return get(); }
  T& operator*() { return get(); }
  const T* operator->() const { return &get(); }
  T* operator->() { return &get(); }

  friend bool operator==(const HeapValue& a, const HeapValue& b) { return a.get() == b.get(); }

 private:
  // Immutable, shared by every holder never written.
  static const T& empty_value() {
    static const T empty{};
    return empty;
  }

  util::HeapOptional<T> value_;
};

struct SupportsRule {
  HeapValue<SupportsCondition> condition;
  RuleList rules;
};

struct ContainerRule {
  std::optional<std::string> name;
  HeapOptional<QueryCondition> condition;
  RuleList rules;
};

// @scope [(<start>)] [to (<end>)] { ... }. The selector lists are the
// contents of the parentheses. Declarations written directly in the block
// are put into a nested StyleRule whose selector is ":scope".
struct ScopeRule {
  std::optional<ComponentValues> start;
  std::optional<ComponentValues> end;
  RuleList rules;
};

// @property --name { syntax: "..."; inherits: ...; initial-value: ... }.
// Valid only with a syntax string and an inherits keyword, and with an
// initial value unless the syntax is the universal "*".
struct PropertyRule {
  std::string name;  // with its "--", as written
  std::string syntax;  // the string's contents, without quotes: <length>, *
  bool inherits = false;
  HeapOptional<ComponentValues> initial_value;  // trimmed
};

// @counter-style name { descriptors }. The descriptors are declarations
// (system, symbols, suffix, ...) as in any declaration block.
struct CounterStyleRule {
  std::string name;  // as written
  DeclarationBlock declarations;
};

enum class PagePseudoClass : std::uint8_t { First, Left, Right, Blank };

// One selector of an @page prelude: an optional page name and pseudo-classes
// (@page chapter:first). An @page rule without prelude has no selectors.
struct PageSelector {
  std::optional<std::string> name;
  std::vector<PagePseudoClass> pseudo_classes;

  bool operator==(const PageSelector&) const = default;
};

enum class PageMarginBox : std::uint8_t {
  TopLeftCorner, TopLeft, TopCenter, TopRight, TopRightCorner,
  RightTop, RightMiddle, RightBottom,
  BottomRightCorner, BottomRight, BottomCenter, BottomLeft, BottomLeftCorner,
  LeftBottom, LeftMiddle, LeftTop,
};

struct PageMarginRule {
  PageMarginBox box = PageMarginBox::TopCenter;
  DeclarationBlock declarations;
};

struct PageRule {
  std::vector<PageSelector> selectors;
  DeclarationBlock declarations;
  std::vector<PageMarginRule> margin_rules;
};

// One keyframe block: its selectors as fractions (from 0, to 1, 50% 0.5).
struct Keyframe {
  std::vector<float> selectors;
  DeclarationBlock declarations;
};

// @keyframes and its vendor-prefixed forms (@-webkit-keyframes).
struct KeyframesRule {
  std::string name;
  bool name_is_string = false;
  std::string vendor_prefix;  // "-webkit-" and the like; empty when none
  std::vector<Keyframe> keyframes;
};

struct StartingStyleRule {
  RuleList rules;
};

// @view-transition { navigation: auto; ... }.
struct ViewTransitionRule {
  DeclarationBlock declarations;
};

// Every other at-rule (@import, @font-face, @namespace, unrecognised names):
// the lower-cased name without "@", the prelude, and the block's contents
// when it had one.
struct UnknownAtRule {
  std::string name;
  ComponentValues prelude;
  std::optional<ComponentValues> block;
};

// The order of the alternatives equals RuleKind.
enum class RuleKind : std::uint8_t {
  Style, Media, Supports, LayerStatement, LayerBlock, Container, Scope,
  Property, CounterStyle, Page, Keyframes, StartingStyle, ViewTransition, Unknown,
};

struct Rule {
  std::variant<StyleRule, MediaRule, SupportsRule, LayerStatementRule, LayerBlockRule,
               ContainerRule, ScopeRule, PropertyRule, CounterStyleRule, PageRule,
               KeyframesRule, StartingStyleRule, ViewTransitionRule, UnknownAtRule>
      body;

  RuleKind kind() const { return static_cast<RuleKind>(body.index()); }
  template <typename T>
  const T* as() const { return std::get_if<T>(&body); }
  template <typename T>
  T* as() { return std::get_if<T>(&body); }
  // The nested rule list of the kinds that have one; empty otherwise.
  const RuleList& child_rules() const;
};

struct Stylesheet {
  RuleList rules;
  // Rules and declarations that were invalid and dropped on their own.
  std::uint64_t dropped = 0;
  // Tokens the parse read from the text, re-reads included: at most a small
  // multiple of the text's own tokens.
  std::uint64_t tokens_read = 0;
  // The text was too long or the parse ran out of memory (see parser.h):
  // nothing was kept.
  bool refused = false;
};

}  // namespace qv::css
