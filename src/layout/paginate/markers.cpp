/*
 * Turns the paginator's decisions into text records of the form "event=...|name=value|..." and
 * puts them on the canvas as metadata under one shared key. The small helpers append one field
 * each, and both kinds of event end with the owner fields taken from the box's entries. A
 * transition is also written as a JSON line to the debug log when there is one. Field names and
 * their order are the format that readers of the stream see.
 */
#include "layout/paginate/markers.h"

#include <array>
#include <utility>

#include "util/base64.h"

namespace qv::layout {
namespace {

// A length of 12.5 pt is written as 12500.
void append_length(std::string& out, Pt value) { out += std::to_string(value.to_milli()); }

// Puts the separator before the field, so a record must start with its event piece. The value goes
// out unescaped: text that may hold '|' or '=' has to be encoded first, as the owner values are.
void field(std::string& out, std::string_view name, std::string_view value) {
  out += '|';
  out += name;
  out += '=';
  out += value;
}

void field_u64(std::string& out, std::string_view name, std::uint64_t value) {
  field(out, name, std::to_string(value));
}

void field_len(std::string& out, std::string_view name, Pt value) {
  out += '|';
  out += name;
  out += '=';
  append_length(out, value);
}

// The order here is the order of the fields in the output.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kOwnerFields = {{
    {"owner_selector_b64", "qv.owner.selector"},
    {"owner_dom_path_b64", "qv.owner.dom_path"},
    {"owner_role_b64", "qv.owner.role"},
    {"owner_component_b64", "qv.owner.component"},
    {"owner_tag_b64", "qv.owner.tag"},
    {"owner_id_b64", "qv.owner.id"},
    {"owner_classes_b64", "qv.owner.classes"},
}};

}  // namespace

std::string_view placement_result_name(PlacementResult result) {
  switch (result) {
    case PlacementResult::Placed:
      return "placed";
    case PlacementResult::Split:
      return "split";
    case PlacementResult::Overflow:
      return "overflow";
  }
  // Reached only by a value outside the enumeration.
  return "placed";
}

std::string owner_fields_suffix(const MetaEntries& entries) {
  std::string out;
  // Going by the table rather than by the entries keeps the field order fixed. A missing key
  // leaves its field out, while an empty value still writes the name. An entry qv.owner.id with
  // the value "a" gives "|owner_id_b64=YQ".
  for (const auto& [name, key] : kOwnerFields) {
    for (const MetaEntry& entry : entries) {
      if (entry.first != key) continue;
      field(out, name, util::base64url_encode(std::string_view(entry.second)));
      break;
    }
  }
  return out;
}

void push_layout_event(canvas::Canvas& canvas, std::uint64_t source_order, std::uint64_t segment_index,
                       std::string_view type_name, const MetaEntries& entries, std::uint64_t frame_index,
                       bool is_last_frame, bool placed_on_page_before, const PlacementTrace& trace,
                       std::optional<std::string_view> decision) {
  std::string v = "event=layout";
  v.reserve(512);
  field_u64(v, "source_order", source_order);
  field_u64(v, "segment_index", segment_index);
  field(v, "flowable", type_name);
  field_u64(v, "frame_index", frame_index);
  field(v, "is_last_frame", is_last_frame ? "1" : "0");
  field(v, "placed_on_page_before", placed_on_page_before ? "1" : "0");
  field(v, "result", placement_result_name(trace.result));
  field(v, "reason", trace.reason);
  // The paginator passes a decision only for an overflow; placed and split boxes get "none".
  field(v, "overflow_severity", decision.value_or("none"));
  field_len(v, "cursor_y_before", trace.used_before);
  field_len(v, "avail_w", trace.avail_width);
  field_len(v, "avail_h", trace.avail_height);
  field_len(v, "frame_x", trace.frame_x);
  field_len(v, "frame_y", trace.frame_y);
  field_len(v, "frame_w", trace.frame_width);
  field_len(v, "frame_h", trace.frame_height);
  field_len(v, "wrapped_w", trace.wrapped_width);
  field_len(v, "wrapped_h", trace.wrapped_height);
  // Without a drawn box, as on an overflow, the four placed fields are still written, as zeros.
  const BoxRect box = trace.bbox.value_or(BoxRect{});
  field_len(v, "placed_x", box.x);
  field_len(v, "placed_y", box.y);
  field_len(v, "placed_w", box.width);
  field_len(v, "placed_h", box.height);
  v += owner_fields_suffix(entries);
  // One event per placement stays on its page until the document is
  // written: keep no growth slack.
  v.shrink_to_fit();
  canvas.meta(kPaginationEventKey, std::move(v));
}

void push_transition_event(canvas::Canvas& canvas, const diag::DiagLog& debug_log,
                           std::optional<std::uint64_t> doc_id, const TransitionEvent& event,
                           const MetaEntries& entries) {
  // For a move between frames of one page, from_page and to_page are equal.
  std::string v = "event=transition";
  field_u64(v, "from_page", event.from_page);
  field_u64(v, "to_page", event.to_page);
  field_u64(v, "from_frame_index", event.from_frame_index);
  field_u64(v, "to_frame_index", event.to_frame_index);
  field(v, "reason", event.reason);
  field(v, "flowable", event.type_name);
  field_u64(v, "source_order", event.source_order);
  field_u64(v, "segment_index", event.segment_index);
  v += owner_fields_suffix(entries);
  // Stays on its page until the document is written, as a layout event does.
  v.shrink_to_fit();
  canvas.meta(kPaginationEventKey, std::move(v));

  // The marker is on the canvas by now, so the command stream is the same with or without a log.
  if (!debug_log) return;
  std::string rec = "{\"type\":\"jit.page_break\",\"doc_id\":";
  // A missing id becomes a bare JSON null, not a quoted string.
  rec += doc_id ? std::to_string(*doc_id) : std::string("null");
  rec += ",\"code\":\"PAGE_BREAK_TRIGGER\",\"reason\":\"";
  rec += diag::json_escape(event.reason);
  rec += "\",\"from_page\":";
  rec += std::to_string(event.from_page);
  rec += ",\"to_page\":";
  rec += std::to_string(event.to_page);
  // Holds the frame being left; the target frame is only in the marker.
  rec += ",\"frame_index\":";
  rec += std::to_string(event.from_frame_index);
  rec += ",\"flowable\":\"";
  rec += diag::json_escape(event.type_name);
  rec += "\"}";
  debug_log.write_line(rec);
  // Counts once per record written, so the counter stays in step with the log lines, moves within
  // a page included.
  debug_log.add_count(kPageBreakCounter, 1);
}

}  // namespace qv::layout
