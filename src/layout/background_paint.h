#pragma once
// A fixed-size box filled with one background layer (an image or a
// gradient) through the background painter.

#include <memory>
#include <string>
#include <string_view>

#include "canvas/command.h"
#include "layout/flowable.h"

namespace qv::layout {

class BackgroundPaintFlowable final : public Flowable {
 public:
  static constexpr std::string_view kTypeName = "quirevane::flowable::BackgroundPaintFlowable";

  BackgroundPaintFlowable() = default;
  // Width and height below 0 count as 0.
  BackgroundPaintFlowable(canvas::BackgroundPaint paint, Pt width, Pt height, BreakProps break_props = {},
                          bool visible = true);

  // Replaces any earlier role.
  BackgroundPaintFlowable with_tag(std::string_view role) &&;

  canvas::BackgroundPaint paint;
  BreakProps break_props;
  Pt width;
  Pt height;
  std::shared_ptr<const std::string> role;
  bool visible = true;

  FlowablePtr clone_box() const override;
  // The stored size, whatever is offered.
  Size wrap(const LayoutContext& ctx, Pt available_width, Pt available_height) const override;
  // Paints the stored size at (x, y); the offered size is not used.
  void draw(const LayoutContext& ctx, canvas::Canvas& canvas, Pt x, Pt y, Pt width, Pt height) const override;
  std::optional<Pt> preferred_width() const override { return width; }
  BreakProps pagination() const override { return break_props; }
  std::string_view type_name() const override { return kTypeName; }
};

}  // namespace qv::layout
