/*
 * Keeps the owner of rendered content and totals amounts per owner. apply_meta finds a key's index
 * in kOwnerKeys and stores the trimmed value through field(), so both lists must keep the same
 * order. The tallies group by key(): records that share a key share one entry, which keeps the
 * first owner seen for it.
 */
#include "traces/owner.h"

#include <cmath>

#include "traces/marker_keys.h"
#include "util/utf8.h"

namespace qv::traces {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  // Leading: decode forwards.
  while (begin < end) {
    const auto c = util::decode_utf8(text, begin);
    if (!is_white_space(c.code)) break;
    begin += c.length;
  }
  // Trailing: step back over continuation bytes to find each character start.
  while (end > begin) {
    // Stepping back stops after three bytes, enough for a four-byte character. U+3000 is E3 80 80,
    // so start lands on E3.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    const auto c = util::decode_utf8(text, start);
    // The decoded character must end exactly at end; stray continuation bytes fail this and stop
    // the trimming.
    if (start + c.length != end || !is_white_space(c.code)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::optional<std::string>& OwnerRecord::field(std::size_t i) {
  std::optional<std::string>* fields[] = {&selector, &dom_path, &role, &component, &tag, &id, &classes};
  return *fields[i];
}

const std::optional<std::string>& OwnerRecord::field(std::size_t i) const {
  // The cast only reuses the lookup above; nothing is written and the caller gets a const
  // reference.
  return const_cast<OwnerRecord*>(this)->field(i);
}

void OwnerRecord::apply_meta(std::string_view key, std::string_view value) {
  for (std::size_t i = 0; i < kOwnerKeys.size(); ++i) {
    if (key != kOwnerKeys[i]) continue;
    const std::string_view trimmed = trim_white_space(value);
    if (trimmed.empty()) {
      field(i).reset();
    } else {
      field(i) = std::string(trimmed);
    }
    return;
  }
}

std::optional<std::string> OwnerRecord::label() const {
  for (const auto* f : {&component, &selector, &dom_path, &role, &tag}) {
    if (*f) return *f;
  }
  return std::nullopt;
}

std::optional<std::string> OwnerRecord::key() const {
  for (const auto* f : {&selector, &dom_path, &component, &role, &id, &tag}) {
    if (*f) return *f;
  }
  return std::nullopt;
}

bool OwnerRecord::has_identity() const {
  // These are the six fields key() tries, so this is true exactly when key() has a value. classes
  // alone does not count.
  return selector || dom_path || role || component || tag || id;
}

OwnerTallyEntry<double>* OwnerSumTally::entry(const OwnerRecord& owner) {
  auto k = owner.key();
  if (!k) return nullptr;
  auto [it, inserted] = entries_.try_emplace(std::move(*k));
  if (inserted) it->second.owner = owner;
  return &it->second;
}

void OwnerSumTally::add_value(const OwnerRecord& owner, double x) {
  if (auto* e = entry(owner)) add_to(*e, x);
}

void OwnerCountTally::increment(const OwnerRecord& owner) {
  auto k = owner.key();
  if (!k) return;
  auto [it, inserted] = entries_.try_emplace(std::move(*k));
  if (inserted) it->second.owner = owner;
  it->second.value = sat_add(it->second.value, 1);
}

}  // namespace qv::traces
