#pragma once
// What a box's size, cut and drawing depend on besides its own content and
// the width and height it is offered. A small value, passed down the tree:
// every `Flowable::wrap`, `split` and `draw` takes the caller's context as its
// first argument, and a box hands its children either that same context or a
// copy with the fields it decides for them changed (`with_*` below). Nothing
// of it lives on the thread, so a box measured on a worker thread gets the
// answer it gets on the caller's, provided the caller hands the workers its
// context with the work.
//
// How a flowable takes part:
//   - its own operations read the fields they depend on from `ctx`, never
//     from anywhere else;
//   - a call on a child passes `ctx`, or a changed copy where the box
//     decides for its children (a container with a given height makes their
//     percentage heights definite, an effect group counts one level deeper);
//   - a cache of results keys on every field its result reads.
// A paginator makes one per page (page area, overflow sink) and the default
// value stands for a box laid out on its own: percentages of heights auto,
// orphans and widows kept, no page area, absolute content drawn whole.

#include <optional>

#include "canvas/geometry.h"

namespace qv::layout {

struct AbsoluteOverflowSink;

struct LayoutContext {
  // Whether percentage heights resolve against the available height they
  // are offered (their containing block's height being definite) or
  // compute to auto. Set by a container for its children when its own
  // height is given, and by an absolutely placed box for its content.
  bool percent_heights_definite = false;
  // A paragraph that cannot keep its orphans and widows where it is cut
  // keeps fewer instead of refusing the cut: the paginator's last resort on
  // an empty frame, where the box has nowhere better to go.
  bool relaxed_line_rules = false;
  // How many effect groups (opacity, filter, blend, mask ...) are being drawn
  // around the box; past a limit a box draws plainly.
  int group_depth = 0;
  // The page area of the page being laid out (page space), when known: the
  // containing box of absolute and fixed boxes without a positioned
  // ancestor, and the height a page offers its content.
  std::optional<canvas::Region> page_area;
  // Where absolutely positioned content drawn past the page's bottom leaves
  // the rest it continues with on later pages; null draws such content
  // whole. The sink is the paginator's; the context only points at it.
  AbsoluteOverflowSink* overflow = nullptr;

  LayoutContext with_percent_heights(bool definite) const {
    LayoutContext c = *this;
    c.percent_heights_definite = definite;
    return c;
  }
  LayoutContext with_relaxed_line_rules() const {
    LayoutContext c = *this;
    c.relaxed_line_rules = true;
    return c;
  }
  LayoutContext in_group() const {
    LayoutContext c = *this;
    ++c.group_depth;
    return c;
  }
};

}  // namespace qv::layout
