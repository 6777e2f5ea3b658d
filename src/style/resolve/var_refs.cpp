/*
 * Reads single var() references and replaces those inside longer texts, under limits shared by one
 * whole resolution. substitute_var_references finds each call, parse_var_function splits it into
 * name and fallback, and VarContext supplies the property's text while counting look-ups and
 * bytes. Passing a limit sets a flag that nothing here clears, so nested calls on the same context
 * unwind without a result. The visited list is separate from those counts and serves resolvers
 * that detect cycles by name.
 */
#include "style/resolve/var_refs.h"

#include <algorithm>
#include <utility>

#include "style/resolve/deferred.h"
#include "style/values/value_text.h"

namespace qv::style {

bool is_custom_property_name(std::string_view text) {
  return text.size() >= 2 && text[0] == '-' && text[1] == '-';
}

// The byte at open must be a "(", since it raises the depth to 1. In "var(--a, f(x))" with open at
// 3, the inner ")" lowers the depth from 2 to 1 and the last one returns 14.
std::optional<std::size_t> matching_paren_end(std::string_view text, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '(') {
      ++depth;
    } else if (text[i] == ')') {
      if (--depth == 0) return i + 1;
    }
  }
  return std::nullopt;
}

std::optional<VarReference> parse_var_function(std::string_view text) {
  const std::string_view t = trim_value(text);
  if (t.size() < 5 || !ascii_starts_with_ignoring_case(t, "var(") || t.back() != ')') return std::nullopt;
  // One balanced call: the "(" of var( must close at the last byte.
  const auto end = matching_paren_end(t, 3);
  if (!end || *end != t.size()) return std::nullopt;
  // Five bytes belong to "var(" and ")": "var(--a)" has 8, so the inner text is the 3 bytes from
  // index 4.
  const std::string_view inner = t.substr(4, t.size() - 5);
  if (inner.find(',') == std::string_view::npos) {
    // The common case, a name alone: no split needed.
    const std::string_view name = trim_value(inner);
    if (!is_custom_property_name(name)) return std::nullopt;
    return VarReference{std::string(name), std::nullopt};
  }
  const std::vector<std::string> pieces = split_top_level_commas(inner);
  if (pieces.empty() || !is_custom_property_name(pieces[0])) return std::nullopt;
  VarReference ref{pieces[0], std::nullopt};
  if (pieces.size() > 1) {
    std::string joined;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
      // The split removed the commas, so they are put back to keep a fallback such as "b, c" a
      // list.
      if (i > 1) joined += ',';
      joined += pieces[i];
    }
    const std::string_view fb = trim_value(joined);
    if (!fb.empty()) ref.fallback = std::string(fb);
  }
  return ref;
}

bool VarContext::take_lookup() {
  if (exhausted_) return false;
  // The look-up that reaches the budget exactly still succeeds; the next one fails, and so does
  // every later call.
  if (++lookups_ > kVarLookupBudget) exhausted_ = true;
  return !exhausted_;
}

bool VarContext::take_text(std::size_t bytes) {
  if (exhausted_) return false;
  text_bytes_ += bytes;
  if (text_bytes_ > kVarTextBudget) exhausted_ = true;
  return !exhausted_;
}

bool VarContext::VisitedNames::contains(std::string_view name) const {
  // Slots of first_ at or past size_ may hold views of popped names whose text is gone, so the
  // scan must stop at size_. With 10 names, 8 are here and 2 in more_.
  const std::size_t held = size_ < kInPlace ? size_ : kInPlace;
  for (std::size_t i = 0; i < held; ++i) {
    if (first_[i] == name) return true;
  }
  return std::find(more_.begin(), more_.end(), name) != more_.end();
}

void VarContext::VisitedNames::push(std::string_view name) {
  if (size_ < kInPlace) {
    first_[size_] = name;
  } else {
    more_.push_back(name);
  }
  ++size_;
}

void VarContext::VisitedNames::pop() {
  if (size_ == 0) return;
  --size_;
  // size_ is already lowered here: going from 9 to 8 drops the entry in more_, while going from 8
  // to 7 only frees a slot in first_.
  if (size_ >= kInPlace) more_.pop_back();
}

bool VarContext::visit(std::string_view name) {
  // Nothing is pushed for a repeated name, so leave() must not follow a false result; it would pop
  // another resolver's entry.
  if (visited_.contains(name)) return false;
  visited_.push(name);
  return true;
}

const std::string* VarContext::raw_text(std::string_view name) {
  if (!take_lookup()) return nullptr;
  const auto it = style_.custom_raw.find(name);
  return it == style_.custom_raw.end() ? nullptr : &it->second;
}

std::optional<std::string> substitute_var_references(VarContext& ctx, std::string_view text, int depth,
                                                     CustomValueText value_text) {
  if (depth > kSubstitutionDepthLimit || ctx.exhausted()) return std::nullopt;
  // Offsets found in the lower-cased copy are used on the original text, so both must have the
  // same length. Names are cut from the original and keep their case.
  const std::string lower = ascii_lowercase(text);
  std::string out;
  std::size_t pos = 0;
  bool replaced = false;
  while (true) {
    const std::size_t at = lower.find("var(", pos);
    if (at == std::string::npos) {
      if (!replaced) return std::nullopt;
      out.append(text.substr(pos));
      // The finished text is counted on top of its replacements: "1px var(--a)" with "red" for --a
      // takes 3 bytes, then 7 more.
      if (!ctx.take_text(out.size())) return std::nullopt;
      return out;
    }
    const auto end = matching_paren_end(text, at + 3);
    if (!end) return std::nullopt;
    out.append(text.substr(pos, at - pos));
    const auto ref = parse_var_function(text.substr(at, *end - at));
    pos = *end;
    if (!ref) return std::nullopt;
    std::optional<std::string> replacement;
    // A null result means either an unknown name or a spent budget, so exhausted() is asked before
    // other sources are tried.
    if (const std::string* raw = ctx.raw_text(ref->name)) {
      replacement = *raw;
    } else if (ctx.exhausted()) {
      return std::nullopt;
    } else if (value_text != nullptr) {
      replacement = value_text(ctx, ref->name, depth);
    }
    if (!replacement && ref->fallback) replacement = ref->fallback;
    if (!replacement || ctx.exhausted()) return std::nullopt;
    if (contains_var(*replacement)) {
      // No visited list is consulted here. A property that refers to itself recurses until the
      // depth limit or a budget stops it, and the whole text then gives nothing.
      replacement = substitute_var_references(ctx, *replacement, depth + 1, value_text);
      if (!replacement) return std::nullopt;
    }
    const std::string_view r = trim_value(*replacement);
    if (!ctx.take_text(r.size())) return std::nullopt;
    out.append(r);
    replaced = true;
  }
}

}  // namespace qv::style
