#include "style/cascade/style_walk.h"

#include <algorithm>

#include "style/cascade/stylesheet.h"

namespace qv::style {

namespace {

// Enough for runs of like siblings interleaved with a few other kinds.
constexpr std::size_t kCacheEntries = 8;

void bump(std::vector<std::uint32_t>& counts, NameId name, bool up) {
  if (name == kNoName) return;
  if (name >= counts.size()) counts.resize(std::size_t{name} + 1, 0);
  std::uint32_t& c = counts[name];
  if (up) {
    ++c;
  } else if (c > 0) {
    --c;
  }
}

bool present(const std::vector<std::uint32_t>& counts, NameId name) {
  return name < counts.size() && counts[name] > 0;
}

bool same_classes(std::span<const std::string> a, const std::vector<std::string>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace

StyleWalk::StyleWalk(const CompiledStylesheet& sheet) : sheet_(sheet) {
  const std::size_t atoms = sheet.names.size() + 1;
  tag_counts_.assign(atoms, 0);
  id_counts_.assign(atoms, 0);
  class_counts_.assign(atoms, 0);
}

void StyleWalk::enter(const MatchElement& element) {
  bump(tag_counts_, element.tag_name(), true);
  bump(id_counts_, element.id_name(), true);
  for (const NameId cls : element.class_names()) bump(class_counts_, cls, true);
  serials_.push_back(next_serial_++);
}

void StyleWalk::leave(const MatchElement& element) {
  bump(tag_counts_, element.tag_name(), false);
  bump(id_counts_, element.id_name(), false);
  for (const NameId cls : element.class_names()) bump(class_counts_, cls, false);
  if (!serials_.empty()) serials_.pop_back();
}

bool StyleWalk::may_match(const CompiledRule& rule) const {
  for (const CompiledRule::AncestorAtom& atom : rule.ancestor_atoms) {
    bool found = false;
    switch (atom.kind) {
      case CompiledRule::AncestorAtom::Kind::Tag: found = present(tag_counts_, atom.name); break;
      case CompiledRule::AncestorAtom::Kind::Id: found = present(id_counts_, atom.name); break;
      case CompiledRule::AncestorAtom::Kind::Class: found = present(class_counts_, atom.name); break;
    }
    if (!found) {
      ++filtered_;
      return false;
    }
  }
  return true;
}

bool StyleWalk::sharable(const MatchElement& element, bool has_style_attribute) const {
  // With a debug log every element writes its own trace records.
  return !element.id && !element.is_root && !has_style_attribute && !sheet_.debug_log;
}

std::vector<std::optional<std::string>> StyleWalk::tested_values(const MatchElement& element) const {
  std::vector<std::optional<std::string>> values;
  if (sheet_.content_reads_attributes) {
    // content: attr() may read any attribute: compare them all.
    values.reserve(element.attributes.size() * 2);
    for (const AttributeView& a : element.attributes) {
      values.emplace_back(std::string(a.name));
      values.emplace_back(std::string(a.value));
    }
    return values;
  }
  values.reserve(sheet_.tested_attributes.size());
  for (const std::string& name : sheet_.tested_attributes) {
    std::optional<std::string> value;
    for (const AttributeView& a : element.attributes) {
      if (a.name == name) {
        value = std::string(a.value);
        break;
      }
    }
    values.push_back(std::move(value));
  }
  return values;
}

bool StyleWalk::same_tested_values(const std::vector<std::optional<std::string>>& values,
                                   const MatchElement& element) const {
  // Compares in place what tested_values would build, without copying.
  if (sheet_.content_reads_attributes) {
    if (values.size() != element.attributes.size() * 2) return false;
    for (std::size_t i = 0; i < element.attributes.size(); ++i) {
      const AttributeView& a = element.attributes[i];
      if (values[2 * i] != a.name || values[2 * i + 1] != a.value) return false;
    }
    return true;
  }
  if (values.size() != sheet_.tested_attributes.size()) return false;
  for (std::size_t k = 0; k < values.size(); ++k) {
    const std::string& name = sheet_.tested_attributes[k];
    const AttributeView* found = nullptr;
    for (const AttributeView& a : element.attributes) {
      if (a.name == name) {
        found = &a;
        break;
      }
    }
    if (found == nullptr ? values[k].has_value() : values[k] != found->value) return false;
  }
  return true;
}

std::shared_ptr<const ComputedStyle> StyleWalk::find_shared(const MatchElement& element, const ComputedStyle& parent,
                                                              const std::vector<std::uint8_t>& context_answers) {
  ++lookups_;
  const std::uint64_t serial = current_parent_serial();
  for (auto it = cache_.rbegin(); it != cache_.rend(); ++it) {
    const Entry& e = *it;
    if (e.parent_serial != serial || e.parent != &parent || e.tag != element.tag) continue;
    if (!same_classes(element.classes, e.classes) || e.context_answers != context_answers) continue;
    if (!same_tested_values(e.attributes, element)) continue;
    ++hits_;
    return e.style;
  }
  return nullptr;
}

void StyleWalk::remember(const MatchElement& element, const ComputedStyle& parent,
                         std::vector<std::uint8_t> context_answers, std::shared_ptr<const ComputedStyle> style) {
  // Entries of a parent that has been left can never be hit again.
  const std::uint64_t serial = current_parent_serial();
  std::erase_if(cache_, [serial](const Entry& e) { return e.parent_serial != serial; });
  if (cache_.size() >= kCacheEntries) cache_.erase(cache_.begin());
  Entry& e = cache_.emplace_back();
  e.parent_serial = serial;
  e.parent = &parent;
  e.tag = std::string(element.tag);
  e.classes.assign(element.classes.begin(), element.classes.end());
  e.attributes = tested_values(element);
  e.context_answers = std::move(context_answers);
  e.style = std::move(style);
}

}  // namespace qv::style
