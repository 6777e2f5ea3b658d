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
  FlexItem out = item;
  out.child = std::move(child);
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
  const std::size_t n = items.size();
  // The parts read runs of this container's items; only an item cut in two
  // is new.
  const auto halves = [&](SharedRun<FlexItem> first, SharedRun<FlexItem> rest) -> std::optional<SplitParts> {
    if (first.empty() || rest.empty()) return std::nullopt;
    return SplitParts{half(std::move(first), false), half(std::move(rest), true)};
  };
  const auto cut_at = [&](std::size_t k, SplitParts& parts) {
    return halves(items.sub(0, k, std::nullopt, with_child(items[k], std::move(parts.first))),
                  items.sub(k + 1, n, with_child(items[k], std::move(parts.rest))));
  };

  if (flex_direction == style::FlexDirection::Column) {
    Pt remaining = avail_height;
    for (std::size_t k = 0; k < n; ++k) {
      const Flowable& child = *items[k].child;
      const Size s = child.wrap(avail_width, remaining);
      if (s.height <= remaining) {
        remaining = flex_max0(remaining.sub(s.height));
        if (k + 1 < n) remaining = flex_max0(remaining.sub(g));
        continue;
      }
      if (auto parts = split_child(child, avail_width, remaining)) return cut_at(k, *parts);
      // An oversized first item that cannot be cut: offer the cut after
      // it, so that the items after it are not forced along with it.
      const std::size_t at = k == 0 ? 1 : k;
      return halves(items.sub(0, at), items.sub(at, n));
    }
    return std::nullopt;
  }

  if (flex_wrap != style::FlexWrap::Wrap) {
    if (n != 1) return std::nullopt;
    auto parts = split_child(*items[0].child, avail_width, avail_height);
    if (!parts) return std::nullopt;
    return cut_at(0, *parts);
  }

  // Wrapping row. The lines are measured unbounded; a gap is counted
  // between lines while deciding, although lines stack without one. A part
  // of a long row reads them from the lines shared with its whole.
  const auto shared = shared_lines(avail_width, kUnboundedHeight);
  std::vector<std::vector<std::size_t>> own_lines;
  if (!shared) own_lines = build_lines(avail_width, kUnboundedHeight);
  const std::size_t line_count = shared ? shared->first->starts.size() - 1 - shared->second : own_lines.size();
  const auto line_end = [&](std::size_t i) {
    if (!shared) return own_lines[i].back() + 1;
    return shared->first->starts[shared->second + i + 1] - items.list_begin();
  };
  const auto line_cross = [&](std::size_t i) {
    if (!shared) return place_line(own_lines[i], avail_width, kUnboundedHeight).cross_size;
    const std::vector<std::int64_t>& before = shared->first->before;
    return Pt::from_milli(before[shared->second + i + 1] - before[shared->second + i]);
  };
  Pt remaining = avail_height;
  std::optional<std::size_t> split_point;
  for (std::size_t i = 0; i < line_count; ++i) {
    const Pt cross = line_cross(i);
    if (cross > remaining) break;
    remaining = flex_max0(remaining.sub(cross));
    if (i + 1 < line_count) remaining = flex_max0(remaining.sub(g));
    split_point = line_end(i);
  }
  if (split_point) {
    if (*split_point >= n) return std::nullopt;
    return halves(items.sub(0, *split_point), items.sub(*split_point, n));
  }
  // The first line starts at item 0.
  const std::size_t after_head = line_end(0);
  if (after_head == 1) {
    if (auto parts = split_child(*items[0].child, avail_width, avail_height)) return cut_at(0, *parts);
  }
  // A first line that neither fits nor splits: the cut after it, when
  // more lines follow, so they are not forced along with it.
  if (after_head >= n) return std::nullopt;
  return halves(items.sub(0, after_head), items.sub(after_head, n));
}

}  // namespace qv::layout
