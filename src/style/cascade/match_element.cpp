/*
 * Resolves an element's names to table ids; binding again replaces the earlier ids, and unknown
 * classes are dropped.
 */
#include "style/cascade/match_element.h"

namespace qv::style {

void MatchElement::bind(const NameTable& names) {
  tag_name_ = names.find(tag);
  id_name_ = id ? names.find(*id) : kNoName;
  class_names_.clear();
  for (const std::string& c : classes) {
    if (const NameId n = names.find(c); n != kNoName) class_names_.push_back(n);
  }
}

}  // namespace qv::style
