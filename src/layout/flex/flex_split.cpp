// Splitting a flex container: a column between items (or inside the first
// item that does not fit), a wrapping row between lines, a single-line row
// only through its one item.

#include <utility>

#include "layout/flex/detail/flex_math.h"
#include "layout/flex/flex.h"

namespace qv::layout {
namespace {

using detail::flex_max0;

FlexItem with_child(const FlexItem& item, FlowablePtr child) {
  FlexItem out;
  out.flex_basis = item.flex_basis;
  out.child = std::move(child);
  out.flex_grow = item.flex_grow;
  out.flex_shrink = item.flex_shrink;
  out.align_self = item.align_self;
  out.grid_track = item.grid_track;
  return out;
}

std::optional<SplitParts> split_child(const Flowable& child, Pt avail_width, Pt avail_height) {
  auto parts = child.split(avail_width, avail_height);
  if (!parts || !parts->first || !parts->rest) return std::nullopt;
  return parts;
}

}  // namespace

std::optional<SplitParts> FlexFlowable::split(Pt avail_width, Pt avail_height) const {
  if (avail_height <= Pt() || items.empty()) return std::nullopt;
  const Pt g = resolved_gap(avail_width);
  std::vector<FlexItem> first, rest;
  const auto halves = [&]() -> std::optional<SplitParts> {
    if (first.empty() || rest.empty()) return std::nullopt;
    return SplitParts{half(std::move(first), false), half(std::move(rest), true)};
  };
  const auto rest_from = [&](std::size_t k) {
    for (; k < items.size(); ++k) rest.push_back(items[k].clone());
  };

  if (flex_direction == style::FlexDirection::Column) {
    Pt remaining = avail_height;
    for (std::size_t k = 0; k < items.size(); ++k) {
      FlowablePtr copy = items[k].child->clone_box();
      const Size s = copy->wrap(avail_width, remaining);
      if (s.height <= remaining) {
        first.push_back(with_child(items[k], std::move(copy)));
        remaining = flex_max0(remaining.sub(s.height));
        if (k + 1 < items.size()) remaining = flex_max0(remaining.sub(g));
        continue;
      }
      if (auto parts = split_child(*copy, avail_width, remaining)) {
        first.push_back(with_child(items[k], std::move(parts->first)));
        rest.push_back(with_child(items[k], std::move(parts->rest)));
      } else if (first.empty()) {
        // An oversized first item that cannot be cut: offer the cut after
        // it, so that the items after it are not forced along with it.
        first.push_back(with_child(items[k], std::move(copy)));
      } else {
        rest.push_back(with_child(items[k], std::move(copy)));
      }
      rest_from(k + 1);
      break;
    }
    return halves();
  }

  if (flex_wrap != style::FlexWrap::Wrap) {
    if (items.size() != 1) return std::nullopt;
    FlowablePtr copy = items[0].child->clone_box();
    auto parts = split_child(*copy, avail_width, avail_height);
    if (!parts) return std::nullopt;
    first.push_back(with_child(items[0], std::move(parts->first)));
    rest.push_back(with_child(items[0], std::move(parts->rest)));
    return halves();
  }

  // Wrapping row. The lines are measured unbounded; a gap is counted
  // between lines while deciding, although lines stack without one.
  const auto lines = build_lines(avail_width, kUnboundedHeight);
  Pt remaining = avail_height;
  std::optional<std::size_t> split_point;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Pt cross = place_line(lines[i], avail_width, kUnboundedHeight).cross_size;
    if (cross > remaining) break;
    remaining = flex_max0(remaining.sub(cross));
    if (i + 1 < lines.size()) remaining = flex_max0(remaining.sub(g));
    split_point = lines[i].back() + 1;
  }
  if (split_point) {
    if (*split_point >= items.size()) return std::nullopt;
    for (std::size_t k = 0; k < *split_point; ++k) first.push_back(items[k].clone());
    rest_from(*split_point);
    return halves();
  }
  const std::vector<std::size_t>& head = lines.front();
  const std::size_t after_head = head.back() + 1;
  if (head.size() == 1) {
    FlowablePtr copy = items[head[0]].child->clone_box();
    if (auto parts = split_child(*copy, avail_width, avail_height)) {
      first.push_back(with_child(items[head[0]], std::move(parts->first)));
      rest.push_back(with_child(items[head[0]], std::move(parts->rest)));
      rest_from(after_head);
      return halves();
    }
  }
  // A first line that neither fits nor splits: the cut after it, when
  // more lines follow, so they are not forced along with it.
  if (after_head >= items.size()) return std::nullopt;
  for (std::size_t k = 0; k < after_head; ++k) first.push_back(items[k].clone());
  rest_from(after_head);
  return halves();
}

}  // namespace qv::layout
