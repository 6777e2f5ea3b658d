#include "layout/list_item.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace qv::layout {
namespace {

constexpr Pt kOnePt = Pt::from_milli(1000);

}  // namespace

ListItemFlowable::ListItemFlowable(Paragraph marker_paragraph, FlowablePtr body_flowable, Pt indent_gap)
    : marker(std::make_unique<Paragraph>(std::move(marker_paragraph))),
      body(std::move(body_flowable)),
      indent(indent_gap) {}

ListItemFlowable::ListItemFlowable(FlowablePtr marker_flowable, FlowablePtr body_flowable, Pt indent_gap)
    : marker(std::move(marker_flowable)), body(std::move(body_flowable)), indent(indent_gap) {}

Pt ListItemFlowable::body_width(Pt available_width, Pt marker_width) const {
  return std::max(available_width.sub(marker_width).sub(indent), kOnePt);
}

Size ListItemFlowable::marker_size(Pt available_width) const {
  return marker ? marker->wrap(available_width, kUnboundedHeight) : Size{};
}

std::optional<Pt> ListItemFlowable::min_content_width() const {
  const Pt m = marker ? marker->preferred_width().value_or(Pt()) : Pt();
  const Pt b = body ? body->min_content_width().value_or(Pt()) : Pt();
  return m.add(indent).add(b);
}

FlowablePtr ListItemFlowable::clone_box() const {
  auto copy = std::make_unique<ListItemFlowable>();
  copy->marker = marker ? marker->clone_box() : nullptr;
  copy->body = body ? body->clone_box() : nullptr;
  copy->indent = indent;
  copy->break_props = break_props;
  return copy;
}

Size ListItemFlowable::wrap(Pt available_width, Pt available_height) const {
  const Size m = marker_size(available_width);
  const Pt bw = body_width(available_width, m.width);
  const Pt body_height = body ? body->wrap(bw, available_height).height : Pt();
  return Size{available_width, std::max(m.height, body_height)};
}

// The body is split at its own width; the rest keeps the body where it was
// by indenting past the (now empty) marker.
std::optional<SplitParts> ListItemFlowable::split(Pt available_width, Pt available_height) const {
  if (!body) return std::nullopt;
  const Size m = marker_size(available_width);
  // The first part keeps the marker, so it fits only where the marker does.
  if (m.height > available_height) return std::nullopt;
  std::optional<SplitParts> parts = body->split(body_width(available_width, m.width), available_height);
  if (!parts || !parts->first || !parts->rest) return std::nullopt;
  auto first = std::make_unique<ListItemFlowable>();
  first->marker = marker ? marker->clone_box() : nullptr;
  first->body = std::move(parts->first);
  first->indent = indent;
  first->break_props = break_props;
  auto rest = std::make_unique<ListItemFlowable>();
  rest->body = std::move(parts->rest);
  rest->indent = m.width.add(indent);
  rest->break_props = break_props;
  return SplitParts{std::move(first), std::move(rest)};
}

void ListItemFlowable::draw(canvas::Canvas& canvas, Pt x, Pt y, Pt width, Pt height) const {
  const Pt marker_width = marker_size(width).width;
  if (marker) marker->draw(canvas, x, y, marker_width, height);
  if (body) body->draw(canvas, x.add(marker_width).add(indent), y, body_width(width, marker_width), height);
}

}  // namespace qv::layout
