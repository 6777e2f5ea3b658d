#pragma once
// The interface of every layout box. A flowable describes one box of the
// story; it never changes after construction except for its caches, which
// each kind guards itself, so the operations are const and a flowable may be
// shared between holders.
//
// Coordinates: (x, y) is the top-left corner of the box in page space, x to
// the right from the left page edge, y downward from the top page edge. An
// available height of 1e9 pt or more means no limit.
//
// `wrap`, `split` and `draw` take the caller's LayoutContext first: what the
// result depends on besides the box's content and the space offered (see
// layout/layout_context.h). The widths (`preferred_width`,
// `min_content_width`) depend on no field of it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "canvas/canvas.h"
#include "canvas/geometry.h"
#include "layout/layout_context.h"
#include "style/record/enums.h"

namespace qv::layout {

using canvas::Pt;
using canvas::Size;

// What the paginator reads of a box's break rules. Line counts are kept in
// 32 bits (larger ones saturate): no box holds that many lines, and every
// box of a story carries one.
struct BreakProps {
  std::uint32_t orphans = 2;
  std::uint32_t widows = 2;
  style::BreakValue break_before = style::BreakValue::Auto;
  style::BreakValue break_after = style::BreakValue::Auto;
  style::BreakInside break_inside = style::BreakInside::Auto;

  friend bool operator==(const BreakProps&, const BreakProps&) = default;
};

// Always, All, Page, Left, Right, Recto and Verso force a page.
bool forces_page(style::BreakValue value);
// Avoid and AvoidPage keep the box whole where it can be moved on.
bool avoids_page_break(style::BreakInside value);

using MetaEntry = std::pair<std::string, std::string>;
using MetaEntries = std::vector<MetaEntry>;

class Flowable;
using FlowablePtr = std::unique_ptr<Flowable>;

struct SplitParts {
  FlowablePtr first;
  FlowablePtr rest;
};

inline constexpr std::string_view kTypeNamePrefix = "quirevane::flowable::";
// The unbounded available height.
inline constexpr Pt kUnboundedHeight = Pt::from_milli(1'000'000'000'000);

class Flowable {
 public:
  virtual ~Flowable() = default;

  // A new flowable of the same kind with equal content; caches and data
  // already shared by reference stay shared with the source.
  virtual FlowablePtr clone_box() const = 0;
  // The size the box needs against the available space; the height may
  // exceed the available height.
  virtual Size wrap(const LayoutContext& ctx, Pt available_width, Pt available_height) const = 0;
  // A first part that fits and the rest, or nothing when the kind cannot
  // be cut there. The flowable asked stays unchanged.
  virtual std::optional<SplitParts> split(const LayoutContext& ctx, Pt available_width, Pt available_height) const;
  // Appends the box's commands; width and height are the space offered.
  virtual void draw(const LayoutContext& ctx, canvas::Canvas& canvas, Pt x, Pt y, Pt width, Pt height) const;
  virtual std::optional<Pt> preferred_width() const;
  // The narrowest width the box takes without its content running over
  // (text: its widest word), when the kind can tell. Table cells size their
  // columns by it. By default the preferred width: a box that cannot wrap
  // is as narrow as it is wide.
  virtual std::optional<Pt> min_content_width() const;
  virtual bool is_absolute() const;
  virtual std::int32_t z_index() const;
  virtual BreakProps pagination() const = 0;
  virtual bool is_relative() const;
  virtual bool is_fixed() const;
  // "quirevane::flowable::" followed by the kind's name.
  virtual std::string_view type_name() const = 0;
  virtual MetaEntries meta_entries() const;
};

}  // namespace qv::layout
