/*
 * Numbers distinct names from 1 in order of first arrival, so that an id minus one indexes its
 * text; interning a known name returns its existing id.
 */
#include "style/cascade/name_table.h"

namespace qv::style {

NameId NameTable::intern(std::string_view name) {
  if (const auto it = ids_.find(name); it != ids_.end()) return it->second;
  const auto id = static_cast<NameId>(texts_.size() + 1);
  const auto [it, inserted] = ids_.emplace(std::string(name), id);
  texts_.push_back(it->first);
  return id;
}

NameId NameTable::find(std::string_view name) const {
  const auto it = ids_.find(name);
  return it == ids_.end() ? kNoName : it->second;
}

std::string_view NameTable::text(NameId id) const {
  // Id 0 would wrap around in the subtraction below.
  if (id == kNoName || id > texts_.size()) return {};
  return texts_[id - 1];
}

}  // namespace qv::style
