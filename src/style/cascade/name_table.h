#pragma once
// The names that selectors test (tags, ids, classes), interned once per
// stylesheet build. Selectors compile against the table and every element is
// bound to it once, so that the matcher compares integers instead of texts.
//
// The table is filled while the stylesheet is built and only read afterwards;
// `find` takes no lock and may run on many threads at once.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv::style {

// 0 is no name: what `find` answers for a name no selector uses. A compiled
// selector never holds 0 for a name it tests, so an unknown element name
// never equals one.
using NameId = std::uint32_t;
inline constexpr NameId kNoName = 0;

class NameTable {
 public:
  NameTable() = default;
  NameTable(const NameTable&) = delete;
  NameTable& operator=(const NameTable&) = delete;
  NameTable(NameTable&&) = default;
  NameTable& operator=(NameTable&&) = default;

  // The id of the name, adding it when new. Names are stored as given: the
  // callers lower-case them first.
  NameId intern(std::string_view name);
  // The id of a known name, kNoName otherwise.
  NameId find(std::string_view name) const;
  // The text of an id; empty for kNoName or an id from another table.
  std::string_view text(NameId id) const;
  // Number of interned names.
  std::size_t size() const { return texts_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, NameId, Hash, std::equal_to<>> ids_;
  // texts_[id - 1] views the key in ids_; map nodes never move, so the views
  // stay valid while the table grows.
  std::vector<std::string_view> texts_;
};

}  // namespace qv::style
