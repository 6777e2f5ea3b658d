/*
 * Draws one background layer as a box whose size is fixed at construction, so layout offers change
 * neither what it reports nor what it paints. Drawing wraps the painter's output in a decoration
 * scope and, when a role is set, in a tag around that scope.
 */
#include "layout/background_paint.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "canvas/decoration.h"
#include "paint/background.h"

namespace qv::layout {

BackgroundPaintFlowable::BackgroundPaintFlowable(canvas::BackgroundPaint paint_layer, Pt box_width,
                                                 Pt box_height, BreakProps props, bool is_visible)
    : paint(std::move(paint_layer)),
      break_props(props),
      width(std::max(box_width, Pt())),
      height(std::max(box_height, Pt())),
      visible(is_visible) {}

// Consumes the object it is called on. The role is a shared constant string, so clones point to
// the same text.
BackgroundPaintFlowable BackgroundPaintFlowable::with_tag(std::string_view tag_role) && {
  role = std::make_shared<const std::string>(tag_role);
  return std::move(*this);
}

FlowablePtr BackgroundPaintFlowable::clone_box() const { return std::make_unique<BackgroundPaintFlowable>(*this); }

Size BackgroundPaintFlowable::wrap(const LayoutContext&, Pt, Pt) const { return Size{width, height}; }

void BackgroundPaintFlowable::draw(const LayoutContext&, canvas::Canvas& canvas, Pt x, Pt y, Pt, Pt) const {
  if (!visible) return;
  // A painted marker (a bullet drawn as a shape) is decoration: its tag
  // only groups, holding no content of its own.
  if (role) canvas.begin_tag(*role, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true);
  {
    // The inner block ends the decoration before end_tag runs, keeping the two properly nested.
    const canvas::ScopedDecoration decoration(canvas);
    paint::paint_background(canvas, x, y, width, height, paint);
  }
  if (role) canvas.end_tag();
}

}  // namespace qv::layout
