#pragma once
// The shared ground of every var() resolver: the reader of one var()
// reference, the bounds of one top-level resolution, and the one text
// substitution engine.
//
// Names are looked up exactly as written: custom property names are
// case-sensitive, so --A and --a are two properties. Where a value text has
// to be read again, it is the author's text from `custom_raw`; the value
// parsers compare keywords without regard to case.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "style/record/computed_style.h"
#include "style/resolve/finishing_bases.h"
#include "style/values/value_text.h"

namespace qv::style {

// One var() reference: the custom property name as written (two leading
// hyphens, at least two bytes) and its fallback text (trimmed, never empty).
struct VarReference {
  std::string name;
  std::optional<std::string> fallback;
  friend bool operator==(const VarReference&, const VarReference&) = default;
};

// The trimmed text read as exactly one var() call: it begins with "var("
// in any case and the parenthesis opened there closes at its last byte.
// The inner text splits at top-level commas (empty pieces dropped); the
// first piece is the name, the rest joined with "," the fallback. None for
// any other text ("var(--a) var(--b)" included).
std::optional<VarReference> parse_var_function(std::string_view text);

// At least two bytes, beginning with "--".
bool is_custom_property_name(std::string_view text);

// Index just past the ")" that closes the "(" at `open`, nesting counted;
// none when the text ends first.
std::optional<std::size_t> matching_paren_end(std::string_view text, std::size_t open);

// The bounds and state of one top-level resolution: a look-up count, a
// count of substituted text bytes, and the names under resolution (the
// visited list of the cycle checks). Once a bound is passed the context is
// exhausted and every resolver using it gives nothing, so the whole
// resolution ends unresolved.
class VarContext {
 public:
  explicit VarContext(const ComputedStyle& style, Pt viewport_width = Pt(), Pt viewport_height = Pt())
      : style_(style), viewport_width_(viewport_width), viewport_height_(viewport_height) {}
  VarContext(const VarContext&) = delete;
  VarContext& operator=(const VarContext&) = delete;

  const ComputedStyle& style() const { return style_; }
  Pt viewport_width() const { return viewport_width_; }
  Pt viewport_height() const { return viewport_height_; }
  // The element's finishing bases, when the style is being finished: the
  // length readers then also take lengths only the element can fold.
  const FinishingBases* finishing() const { return finishing_; }
  void set_finishing(const FinishingBases* bases) { finishing_ = bases; }

  bool exhausted() const { return exhausted_; }
  // Counts one custom-property look-up; false (and exhausted) beyond the
  // budget.
  bool take_lookup();
  // Counts `bytes` of built text; false (and exhausted) beyond the budget.
  bool take_text(std::size_t bytes);
  std::size_t lookups() const { return lookups_; }

  // The names under resolution, viewed rather than copied: each name's text
  // outlives its entry, which its caller pops (leave()) before returning.
  // Most resolutions nest a few names deep, so the first few are held in
  // place and a resolution allocates nothing for them.
  class VisitedNames {
   public:
    bool contains(std::string_view name) const;
    void push(std::string_view name);
    void pop();

   private:
    static constexpr std::size_t kInPlace = 8;
    std::array<std::string_view, kInPlace> first_{};
    std::vector<std::string_view> more_;  // the names past the first kInPlace
    std::size_t size_ = 0;
  };

  // The visited list. visit() is false when the name is already there (a
  // cycle); otherwise the name is pushed and must be popped with leave()
  // while the name's text is still alive.
  bool visit(std::string_view name);
  void leave() { visited_.pop(); }
  // Swaps the visited list with an empty one (a nested resolution that
  // starts afresh) and back.
  VisitedNames take_visited() { return std::exchange(visited_, {}); }
  void restore_visited(VisitedNames v) { visited_ = std::move(v); }

  // The author's text of a custom property (as written); counts a look-up.
  const std::string* raw_text(std::string_view name);

 private:
  const ComputedStyle& style_;
  Pt viewport_width_;
  Pt viewport_height_;
  const FinishingBases* finishing_ = nullptr;
  std::size_t lookups_ = 0;
  std::size_t text_bytes_ = 0;
  bool exhausted_ = false;
  VisitedNames visited_;
};

// Pops the visited name on scope exit.
class VisitGuard {
 public:
  explicit VisitGuard(VarContext& ctx) : ctx_(ctx) {}
  ~VisitGuard() { ctx_.leave(); }
  VisitGuard(const VisitGuard&) = delete;
  VisitGuard& operator=(const VisitGuard&) = delete;

 private:
  VarContext& ctx_;
};

// A custom property's replacement text when it has no author's text (the
// colour engine writes the property's colour); none when it has none.
using CustomValueText = std::optional<std::string> (*)(VarContext& ctx, std::string_view name, int depth);

// The guarded scheme shared by the resolvers with a visited list: a text
// that is one var() reference resolves its name at depth + 1 (the fallback,
// at depth + 1, when that gives nothing); a bare custom property name is
// checked against the visited list, then looked up in the resolver's typed
// map (`typed`, style and name to an optional value) and else its author's
// text is resolved at depth + 1; any other text goes to `plain` (the
// trimmed text and the depth). None beyond `limit`, for an empty text, a
// cycle, an unknown name, or an exhausted context.
template <class T, class Self, class Typed, class Plain>
std::optional<T> resolve_guarded(VarContext& ctx, std::string_view text, int depth, int limit, Self&& self,
                                 Typed&& typed, Plain&& plain) {
  if (depth > limit || ctx.exhausted()) return std::nullopt;
  const std::string_view t = trim_value(text);
  if (t.empty()) return std::nullopt;
  if (auto ref = parse_var_function(t)) {
    if (auto v = self(ctx, ref->name, depth + 1)) return v;
    if (ctx.exhausted() || !ref->fallback) return std::nullopt;
    return self(ctx, *ref->fallback, depth + 1);
  }
  if (is_custom_property_name(t)) {
    if (!ctx.visit(t)) return std::nullopt;
    VisitGuard guard(ctx);
    if (!ctx.take_lookup()) return std::nullopt;
    if (auto v = typed(ctx.style(), t)) return v;
    const auto it = ctx.style().custom_raw.find(t);
    if (it == ctx.style().custom_raw.end()) return std::nullopt;
    return self(ctx, it->second, depth + 1);
  }
  return plain(t, depth);
}

// The reference steps of the keyword and carrier resolvers, on a trimmed
// text that their own parser rejected (they keep no visited list; their
// depth limit ends cycles): one var() reference resolves its name with
// `self` at depth + 1, the fallback likewise when that gives nothing; a bare
// custom property name resolves its author's text at depth + 1; any other
// text holding var() is substituted and the result resolved at depth + 1.
// Anything else gives nothing.
template <class T, class Self>
std::optional<T> resolve_reference_steps(VarContext& ctx, std::string_view t, int depth, Self&& self);

inline constexpr int kSubstitutionDepthLimit = 12;

// Every var() reference of the text replaced, left to right, by the
// property's author's text, else `value_text` of the name (when given),
// else the fallback; a replacement holding var() is substituted in turn at
// depth + 1. None when the text holds no reference, a reference is
// malformed or unclosed, one has no replacement, the depth passes 12, or
// the context is exhausted. Replacements are trimmed.
std::optional<std::string> substitute_var_references(VarContext& ctx, std::string_view text, int depth,
                                                     CustomValueText value_text = nullptr);

template <class T, class Self>
std::optional<T> resolve_reference_steps(VarContext& ctx, std::string_view t, int depth, Self&& self) {
  if (ctx.exhausted()) return std::nullopt;
  const int next = depth + 1;
  if (auto ref = parse_var_function(t)) {
    if (auto v = self(ctx, ref->name, next)) return v;
    if (ctx.exhausted() || !ref->fallback) return std::nullopt;
    return self(ctx, *ref->fallback, next);
  }
  if (is_custom_property_name(t)) {
    const std::string* raw = ctx.raw_text(t);
    if (raw == nullptr) return std::nullopt;
    return self(ctx, *raw, next);
  }
  if (contains_var(t)) {
    const auto s = substitute_var_references(ctx, t, next);
    if (!s) return std::nullopt;
    return self(ctx, *s, next);
  }
  return std::nullopt;
}

}  // namespace qv::style
