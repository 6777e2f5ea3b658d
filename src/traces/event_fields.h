#pragma once
// Typed reading of the pagination markers: the "|"-separated event fields,
// their base64url owner fields, and the placed-box markers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "traces/owner.h"

namespace qv::traces {

// Name -> value, both slices of the marker value (which must outlive it);
// of fields with one name the last counts.
class EventFields {
 public:
  // From (name, value) pairs in marker order.
  explicit EventFields(std::vector<std::pair<std::string_view, std::string_view>> fields);
  const std::string_view* find(std::string_view name) const;

 private:
  std::vector<std::pair<std::string_view, std::string_view>> fields_;  // by name, one each
};

EventFields parse_event_fields(std::string_view value);
std::optional<std::string_view> event_field(const EventFields& fields, std::string_view name);
std::optional<std::string> decode_b64_field(const EventFields& fields, std::string_view name);
OwnerRecord decode_owner_b64_fields(const EventFields& fields);
std::optional<std::int64_t> event_int_field(const EventFields& fields, std::string_view name);
bool event_flag_field(const EventFields& fields, std::string_view name);

// Optional sign, then digits only, within the signed 64-bit range.
std::optional<std::int64_t> parse_strict_int(std::string_view text);

struct Box {
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
};
std::optional<Box> parse_bbox_marker(std::string_view value);
std::uint64_t count_box_overlaps(const std::vector<Box>& boxes);

}  // namespace qv::traces
