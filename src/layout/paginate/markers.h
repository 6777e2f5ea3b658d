#pragma once
// The pagination markers: Meta commands that record layout decisions inside
// the command stream, read later by traces, plans and template binding.
// Lengths are written in whole thousandths of a point, counts as unsigned
// decimals and flags as 1 or 0.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "canvas/canvas.h"
#include "diag/diag_log.h"
#include "layout/flowable.h"

namespace qv::layout {

inline constexpr std::string_view kPageTemplateKey = "qv.page_template";
inline constexpr std::string_view kPaginationEventKey = "__qv_pagination_event";
inline constexpr std::string_view kPageBreakCounter = "jit.page_break.trigger";

enum class PlacementResult : std::uint8_t { Placed, Split, Overflow };

std::string_view placement_result_name(PlacementResult result);

struct BoxRect {
  Pt x, y, width, height;
  friend bool operator==(const BoxRect&, const BoxRect&) = default;
};

// The record of one placement decision.
struct PlacementTrace {
  std::optional<BoxRect> bbox;
  std::string_view reason;
  Pt avail_width;
  Pt avail_height;
  Pt frame_x, frame_y, frame_width, frame_height;
  Pt used_before;
  Pt wrapped_width;
  Pt wrapped_height;
  PlacementResult result = PlacementResult::Placed;
};

// "|field=value" pieces for the seven owner fields (first matching entry
// each, value in unpadded base64url); empty without owner entries.
std::string owner_fields_suffix(const MetaEntries& entries);

void push_layout_event(canvas::Canvas& canvas, std::uint64_t source_order, std::uint64_t segment_index,
                       std::string_view type_name, const MetaEntries& entries, std::uint64_t frame_index,
                       bool is_last_frame, bool placed_on_page_before, const PlacementTrace& trace,
                       std::optional<std::string_view> decision);

struct TransitionEvent {
  std::uint64_t from_page = 1;
  std::uint64_t to_page = 1;
  std::uint64_t from_frame_index = 0;
  std::uint64_t to_frame_index = 0;
  std::string_view reason;
  std::string_view type_name;
  std::uint64_t source_order = 0;
  std::uint64_t segment_index = 0;
};

// Pushes the transition marker and, with a debug log, writes the
// "jit.page_break" record and counts it.
void push_transition_event(canvas::Canvas& canvas, const diag::DiagLog& debug_log,
                           std::optional<std::uint64_t> doc_id, const TransitionEvent& event,
                           const MetaEntries& entries);

}  // namespace qv::layout
