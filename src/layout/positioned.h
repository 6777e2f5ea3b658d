#pragma once
// CSS positioning of one child. An absolute (or fixed) box takes no room
// in the flow and, when drawn, is sized and placed against the containing
// box (the canvas's last pushed region, else the context's page area, else
// the page) by its insets, width and height. A relative box keeps its child's place and size and only
// shifts its drawing.
//
// An inset is given when it is anything but Auto; a given length that does
// not resolve counts as 0.

#include <cstdint>
#include <optional>
#include <vector>

#include "layout/flowable.h"
#include "style/record/values.h"

namespace qv::layout {

// Absolutely positioned content taller than the room below it on its page
// goes on over the following pages instead of being cut off at the page's
// edge. While the context a box is drawn with points at a sink (a run of
// the paginator gives one), an absolute box drawn on a page draws what fits
// above the sink's bottom (the page area's) and leaves the rest there; the
// paginator draws each rest at the top of the next page's area, in the same
// column, where it may be cut again. Without a sink (a fragment laid out on
// its own, a test) a box is drawn whole.
struct AbsoluteOverflow {
  FlowablePtr content;
  Pt x;
  Pt width;
};

struct AbsoluteOverflowSink {
  Pt bottom;  // page space
  std::vector<AbsoluteOverflow> pieces;
};

// Draws positioned content with its top-left corner at (x, y) in a box of
// that size; with a sink in `ctx`, only what fits above its bottom when
// the content reaches further and can be split there, the rest going to
// the sink.
void draw_positioned_content(const LayoutContext& ctx, canvas::Canvas& canvas, const Flowable& content, Pt x, Pt y,
                             Pt width, Pt height);

class AbsolutePositionedFlowable final : public Flowable {
 public:
  static constexpr std::string_view kTypeName = "quirevane::flowable::AbsolutePositionedFlowable";

  AbsolutePositionedFlowable() = default;
  explicit AbsolutePositionedFlowable(FlowablePtr child) : child(std::move(child)) {}

  // Built field by field by the story builder.
  style::Length left = style::Length::auto_();
  style::Length top = style::Length::auto_();
  style::Length right = style::Length::auto_();
  style::Length bottom = style::Length::auto_();
  style::Length width = style::Length::auto_();
  style::Length height = style::Length::auto_();
  BreakProps break_props;
  FlowablePtr child;  // null draws nothing
  Pt font_size = Pt::from_milli(12000);
  Pt root_font_size = Pt::from_milli(12000);
  std::int32_t z = 0;  // the z-index
  bool fixed = false;  // position: fixed

  struct Placement {
    Pt x, y, width, height;
    friend bool operator==(const Placement&, const Placement&) = default;
  };
  // Where the child goes when drawn at the static position (x, y).
  Placement place(const LayoutContext& ctx, const canvas::Canvas& canvas, Pt x, Pt y) const;

  FlowablePtr clone_box() const override;
  // (0, 0): the box takes no room where it stands.
  Size wrap(const LayoutContext& ctx, Pt available_width, Pt available_height) const override;
  void draw(const LayoutContext& ctx, canvas::Canvas& canvas, Pt x, Pt y, Pt width, Pt height) const override;
  bool is_absolute() const override { return true; }
  std::int32_t z_index() const override { return z; }
  BreakProps pagination() const override { return break_props; }
  bool is_fixed() const override { return fixed; }
  std::string_view type_name() const override { return kTypeName; }

 private:
  // The placement of `content` (the child, or a copy of it sized against
  // the containing box `cb`).
  Placement place_in(const LayoutContext& ctx, const canvas::Region& cb, const Flowable* content, Pt x,
                     Pt y) const;
};

class RelativePositionedFlowable final : public Flowable {
 public:
  static constexpr std::string_view kTypeName = "quirevane::flowable::RelativePositionedFlowable";

  RelativePositionedFlowable() = default;
  explicit RelativePositionedFlowable(FlowablePtr child) : child(std::move(child)) {}

  style::Length left = style::Length::auto_();
  style::Length top = style::Length::auto_();
  style::Length right = style::Length::auto_();
  style::Length bottom = style::Length::auto_();
  BreakProps break_props;  // its own, not the child's
  FlowablePtr child;       // null takes no room and draws nothing
  Pt font_size = Pt::from_milli(12000);
  Pt root_font_size = Pt::from_milli(12000);

  // The shift of the drawing in a box of that size: left wins over right,
  // top over bottom; percentages of the box.
  std::pair<Pt, Pt> shift(Pt width, Pt height) const;

  FlowablePtr clone_box() const override;
  Size wrap(const LayoutContext& ctx, Pt available_width, Pt available_height) const override;
  // Both parts keep the insets, so every piece is shifted.
  std::optional<SplitParts> split(const LayoutContext& ctx, Pt available_width, Pt available_height) const override;
  void draw(const LayoutContext& ctx, canvas::Canvas& canvas, Pt x, Pt y, Pt width, Pt height) const override;
  std::optional<Pt> preferred_width() const override;
  std::optional<Pt> min_content_width() const override;
  bool is_absolute() const override;
  std::int32_t z_index() const override;
  BreakProps pagination() const override { return break_props; }
  bool is_relative() const override { return true; }
  std::string_view type_name() const override { return kTypeName; }
};

}  // namespace qv::layout
