// Element info and owner-path steps.
#include <charconv>

#include "html/story/walk.h"
#include "util/utf8.h"

namespace qv::html {

// A missing or blank value changes nothing, so it cannot clear a pair set earlier.
void ElementInfo::set(std::string_view key, std::optional<std::string> value) {
  if (!value) return;
  const std::string_view trimmed = util::trim_unicode_white_space(*value);
  if (trimmed.empty()) return;
  // A repeated key is overwritten in place, keeping its first position.
  for (auto& pair : pairs) {
    if (pair.first == key) {
      pair.second.assign(trimmed);
      return;
    }
  }
  pairs.emplace_back(std::string(key), std::string(trimmed));
}

// Tag li, id a, classes x y z w and position 2 give li#a.x.y.z:nth-child(2).
std::string element_selector(const style::MatchElement& element) {
  std::string step(element.tag);
  if (element.id) {
    step += '#';
    step += *element.id;
  }
  const std::size_t shown = element.classes.size() < 3 ? element.classes.size() : 3;
  for (std::size_t i = 0; i < shown; ++i) {
    step += '.';
    step += element.classes[i];
  }
  step += ":nth-child(";
  // Fits any 64-bit integer (at most 20 characters); to_chars writes no terminator, so result.ptr
  // ends the append.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, element.position);
  step.append(digits, result.ptr);
  step += ')';
  return step;
}

}  // namespace qv::html
