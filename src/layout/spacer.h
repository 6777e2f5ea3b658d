#pragma once
// A block of fixed height that takes vertical room and draws nothing.

#include "layout/flowable.h"

namespace qv::layout {

class Spacer final : public Flowable {
 public:
  static constexpr std::string_view kTypeName = "quirevane::flowable::Spacer";

  Spacer() = default;
  explicit Spacer(Pt height, BreakProps break_props = {}) : height(height), break_props(break_props) {}

  Pt height;  // a negative height takes no room
  BreakProps break_props;

  FlowablePtr clone_box() const override;
  // (available width, max(height, 0)).
  Size wrap(const LayoutContext& ctx, Pt available_width, Pt available_height) const override;
  void draw(const LayoutContext& ctx, canvas::Canvas& canvas, Pt x, Pt y, Pt width, Pt height) const override;
  // Present and 0, so shrink-to-fit sums count it as nothing.
  std::optional<Pt> preferred_width() const override;
  BreakProps pagination() const override { return break_props; }
  std::string_view type_name() const override { return kTypeName; }
};

}  // namespace qv::layout
