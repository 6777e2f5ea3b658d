#pragma once
// A list item: a marker (a paragraph with the bullet or number, or an image
// marker) at the left edge and the item's body beside it after a fixed
// indent. Both start at the same top edge.
//
// An item taller than the space left splits its body: the first part keeps
// the marker beside the body's first part; the rest has no marker and is
// indented by the marker's width plus the indent, so the body continues at
// the same x on the next page.

#include "layout/flowable.h"
#include "layout/paragraph/paragraph.h"

namespace qv::layout {

class ListItemFlowable final : public Flowable {
 public:
  static constexpr std::string_view kTypeName = "quirevane::flowable::ListItemFlowable";

  ListItemFlowable() = default;
  ListItemFlowable(Paragraph marker, FlowablePtr body, Pt indent);
  ListItemFlowable(FlowablePtr marker, FlowablePtr body, Pt indent);

  // Built field by field by the list builders. A null marker is an empty
  // one (0 × 0 pt), as on the continuation of a split item; a null body
  // takes no room.
  FlowablePtr marker;
  FlowablePtr body;
  Pt indent;  // between the marker's right edge and the body
  BreakProps break_props;

  // The body's width for an available width and marker width: at least 1 pt.
  Pt body_width(Pt available_width, Pt marker_width) const;
  // The marker's size at the available width with an unbounded height.
  Size marker_size(Pt available_width) const;

  FlowablePtr clone_box() const override;
  // (available width, max(marker height, body height)).
  Size wrap(Pt available_width, Pt available_height) const override;
  std::optional<SplitParts> split(Pt available_width, Pt available_height) const override;
  void draw(canvas::Canvas& canvas, Pt x, Pt y, Pt width, Pt height) const override;
  // The marker's width, the indent and the body's min-content width.
  std::optional<Pt> min_content_width() const override;
  BreakProps pagination() const override { return break_props; }
  std::string_view type_name() const override { return kTypeName; }
};

}  // namespace qv::layout
