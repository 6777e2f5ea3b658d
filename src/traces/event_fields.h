#pragma once
// Typed reading of the pagination markers: the "|"-separated event fields,
// their base64url owner fields, and the placed-box markers.

#include <array>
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

// The fields of a pagination event that the pagination trace reads.
enum class EventField : std::uint8_t {
  Event, SourceOrder, SegmentIndex, Flowable, FrameIndex, IsLastFrame, PlacedOnPageBefore, Result, Reason,
  OverflowSeverity, CursorYBefore, AvailW, AvailH, FrameX, FrameY, FrameW, FrameH, WrappedW, WrappedH, PlacedX,
  PlacedY, PlacedW, PlacedH, FromPage, ToPage, FromFrameIndex, ToFrameIndex,
  // The owner fields, in kOwnerEventFields order.
  OwnerSelector, OwnerDomPath, OwnerRole, OwnerComponent, OwnerTag, OwnerId, OwnerClasses,
};
inline constexpr std::size_t kEventFieldCount = static_cast<std::size_t>(EventField::OwnerClasses) + 1;
// The marker name of each EventField.
extern const std::array<std::string_view, kEventFieldCount> kEventFieldNames;

// Only the EventField fields of one marker value (which must outlive it),
// split as parse_event_fields splits, last of one name counting; one pass
// and no allocation, for the trace that reads every event of a document.
class KnownEventFields {
 public:
  explicit KnownEventFields(std::string_view value);
  std::optional<std::string_view> text(EventField f) const {
    const auto i = static_cast<std::size_t>(f);
    if (!present_[i]) return std::nullopt;
    return values_[i];
  }
  std::optional<std::int64_t> int_value(EventField f) const;
  bool flag(EventField f) const;
  OwnerRecord owner() const;

 private:
  std::array<std::string_view, kEventFieldCount> values_{};
  std::array<bool, kEventFieldCount> present_{};
};

// Optional sign, then digits only, within the signed 64-bit range.
std::optional<std::int64_t> parse_strict_int(std::string_view text);

struct Box {
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
};
std::optional<Box> parse_bbox_marker(std::string_view value);
std::uint64_t count_box_overlaps(const std::vector<Box>& boxes);

}  // namespace qv::traces
