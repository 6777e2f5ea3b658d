#pragma once
// The owner of rendered content (the HTML element that produced it), its
// label and grouping key, and totals per owner key.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qv::traces {

// White_Space characters (Unicode property) removed at both ends.
std::string_view trim_white_space(std::string_view text);
bool is_white_space(char32_t c);

struct OwnerRecord {
  std::optional<std::string> selector, dom_path, role, component, tag, id, classes;

  // The field for owner-field index i (kOwnerKeys order).
  std::optional<std::string>& field(std::size_t i);
  const std::optional<std::string>& field(std::size_t i) const;

  // Sets the field of one of the seven owner keys from a trimmed value
  // (empty after trimming: absent); any other key changes nothing.
  void apply_meta(std::string_view key, std::string_view value);
  // component, selector, dom_path, role, tag: the first present.
  std::optional<std::string> label() const;
  // selector, dom_path, component, role, id, tag: the first present.
  std::optional<std::string> key() const;
  // True when a dictionary would be built (any of the first six present).
  bool has_identity() const;
  OwnerRecord clone() const { return *this; }

  friend bool operator==(const OwnerRecord&, const OwnerRecord&) = default;
};

template <class N>
struct OwnerTallyEntry {
  OwnerRecord owner;
  N value{};
};

// Sum tally (double) and count tally (uint64), ordered by owner key bytes.
class OwnerSumTally {
 public:
  void add_value(const OwnerRecord& owner, double x);
  // The entry of the owner's key, made with this owner when new; null when
  // the owner has no key. Entries stay where they are while the tally lives,
  // so a caller adding for one owner many times may keep it.
  OwnerTallyEntry<double>* entry(const OwnerRecord& owner);
  // What add_value adds to the entry.
  static void add_to(OwnerTallyEntry<double>& entry, double x) {
    // NaN and negative amounts add nothing.
    if (x > 0.0) entry.value += x;
  }
  const std::map<std::string, OwnerTallyEntry<double>>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

 private:
  std::map<std::string, OwnerTallyEntry<double>> entries_;
};

class OwnerCountTally {
 public:
  void increment(const OwnerRecord& owner);
  const std::map<std::string, OwnerTallyEntry<std::uint64_t>>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

 private:
  std::map<std::string, OwnerTallyEntry<std::uint64_t>> entries_;
};

inline std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t s = a + b;
  return s < a ? UINT64_MAX : s;
}

}  // namespace qv::traces
