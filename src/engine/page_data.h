#pragma once
// Page data: named values that a document carries in Meta commands of its
// pages, collected per page and over the whole document by the operation
// configured for each key, and the placeholders of headers, footers and
// watermarks that read them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "canvas/command.h"
#include "engine/settings.h"

namespace qv::engine {

// An aggregated value; its variant always matches the key's operation.
struct PageValue {
  struct Every {
    std::vector<std::string> values;  // in the order found
    bool operator==(const Every&) const = default;
  };
  struct Count {
    std::uint64_t count = 0;
    bool operator==(const Count&) const = default;
  };
  struct Sum {
    std::int64_t total = 0;  // in units of 10^-scale
    std::uint32_t scale = 0;
    bool operator==(const Sum&) const = default;
  };

  std::variant<Every, Count, Sum> v;

  // The empty value of an operation: no values, 0, or a total of 0.
  static PageValue empty_for(const PaginatedContextOp& op);

  bool operator==(const PageValue&) const = default;
};

using PageValueMap = std::map<std::string, PageValue>;

struct PageData {
  std::vector<PageValueMap> pages;  // one per page; every configured key present
  PageValueMap totals;              // every configured key
  std::uint64_t page_count = 0;
  bool operator==(const PageData&) const = default;
};

// Collects the configured keys from the top-level Meta commands of every page
// (form definitions are not entered). Never fails: sums and counts saturate,
// values without a digit are left out of sums.
PageData aggregate_page_data(const canvas::Document& document, const PaginatedContext& context);

// One value read as a fixed-point decimal with `scale` places: signs, dots
// and digits count, every other character is ignored, fraction digits beyond
// the scale are cut off; nothing when the text holds no digit. Saturates at
// the signed 64-bit range.
std::optional<std::int64_t> parse_scaled_decimal(std::string_view text, std::uint32_t scale);

// The decimal text of a value in units of 10^-scale ("3.50" for 350 at scale
// 2, "-0.05" for -5).
std::string format_scaled_value(std::int64_t value, std::uint32_t scale);

// Replaces "{page}" and "{pages}", then the page-data tokens "{sum:key}",
// "{count:key}", "{every:key}", "{total:key}", "{total_count:key}" and
// "{total_every:key}"; a token that does not resolve stays as written.
std::string substitute_page_placeholders(std::string_view text, std::uint64_t page,
                                         std::uint64_t page_count, const PageData* page_data);

}  // namespace qv::engine
