#pragma once
// The flex container: lays out its items in one row, in wrapping rows
// (lines) or in a column; grows items by their flex-grow factors, shrinks
// items of a row that overflow by their flex-shrink factors (never below
// their min-content width) and distributes free space by justify-content,
// align-items, align-self and align-content. An item's main size is its
// outer width: a definite basis has the item box's margins (and, for
// content-box sizing, its borders and paddings) added, and wins over the
// box's own width. It paints nothing of its own: the story
// builder makes it the only child of a container that carries the
// element's box.
//
// The record is built once (constructor, then direct field writes) and only
// read afterwards, apart from its one-entry layout cache, which copies made
// by clone_box share and which split halves get anew.
//
// Lengths (gap, definite flex bases) resolve against the available width of
// the layout as percentage base, with the container's own font sizes; a
// negative result counts as 0.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "canvas/canvas.h"
#include "layout/flowable.h"
#include "layout/guarded_cache.h"
#include "layout/layout_key.h"
#include "layout/shared_run.h"
#include "style/record/enums.h"
#include "style/record/values.h"

namespace qv::layout {

// align_self value meaning "as the container's align_items".
inline constexpr std::uint8_t kAlignSelfAuto = 4;

// A row item's own width limits, taken from its box when any of them holds
// a percentage (which the box then leaves auto), so that they resolve once,
// against the container's content width, with the box's font sizes.
struct FlexOwnWidths {
  style::Length width = style::Length::auto_();
  style::Length min_width = style::Length::auto_();
  style::Length max_width = style::Length::auto_();
  Pt font_size;
  Pt root_font_size;
};

// A flex item's basis, read as a std::optional<style::Length>: none, or a
// length on the heap that copies and cut parts of the item share, as do
// items given the same basis (a grid's tracks), so that an item without
// one costs a pointer, not a length.
class FlexBasis {
 public:
  FlexBasis() = default;
  FlexBasis(std::nullopt_t) {}                                                          // NOLINT
  FlexBasis(const style::Length& length) : value_(std::make_shared<const style::Length>(length)) {}  // NOLINT
  FlexBasis(const std::optional<style::Length>& length) {                               // NOLINT
    if (length) value_ = std::make_shared<const style::Length>(*length);
  }

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  const style::Length& operator*() const { return *value_; }
  const style::Length* operator->() const { return value_.get(); }
  operator std::optional<style::Length>() const {  // NOLINT
    return value_ ? std::optional<style::Length>(*value_) : std::nullopt;
  }

  // By value, as optionals compare.
  friend bool operator==(const FlexBasis& a, const FlexBasis& b) {
    return a.value_ == b.value_ || (a && b ? *a == *b : !a && !b);
  }
  friend bool operator==(const FlexBasis& a, const style::Length& b) { return a && *a == b; }
  friend bool operator==(const FlexBasis& a, const std::optional<style::Length>& b) {
    return a && b ? *a == *b : !a && !b;
  }

 private:
  std::shared_ptr<const style::Length> value_;
};

struct FlexItem {
  // Shared, never changed once in a container: copies and cut parts of the
  // container hold the same child.
  std::shared_ptr<const Flowable> child;
  // None, Auto, Inherit, Initial and NotSet mean an automatic basis.
  FlexBasis flex_basis;
  // Shared, never changed: the item's own width limits, none when not
  // taken from its box.
  std::shared_ptr<const FlexOwnWidths> own;
  float flex_grow = 0.0f;    // never negative nor NaN once in a container
  float flex_shrink = 1.0f;  // never negative nor NaN once in a container; rows only
  // A style::AlignItems code, or kAlignSelfAuto.
  std::uint8_t align_self = kAlignSelfAuto;
  // The item is one column track of a grid container (grid_columns): its
  // width is that track's share of the line, not its basis.
  bool grid_track = false;

  bool has_definite_basis() const;
};

// The align-items code an item is placed by: its align-self, or the
// container's align-items when that is auto.
std::uint8_t item_alignment(style::AlignItems align_items, const FlexItem& item);

// `child` as drawn with an outer (margin-box) cross size of `outer_height`
// at width `width`: a box whose height is automatic (and whose vertical
// margins are not) gets that height as its own, less its margins (and its
// borders and paddings when the height measures the content box). Other
// items are returned as they are. `replace_given`: a height of the box's
// own is replaced as well (a column item shrunk below it).
std::shared_ptr<const Flowable> with_outer_height(const std::shared_ptr<const Flowable>& child, Pt width,
                                                  Pt outer_height, bool replace_given = false);

// How many of the box's left and right margins are auto (0 to 2; 0 for
// items without a box of their own).
int auto_main_margins(const Flowable& child);

// One line of a wrapping row.
struct FlexLine {
  std::vector<std::size_t> item_indices;  // ascending and consecutive
  std::vector<Pt> main_sizes;             // the width each item gets
  std::vector<Size> item_sizes;           // each item's final wrap
  Pt cross_size;                          // the tallest item of the line

  friend bool operator==(const FlexLine&, const FlexLine&) = default;
};

enum class FlexLayoutKind : std::uint8_t { SingleLine, Lines, Column };

// One layout of a container for one pair of available sizes.
struct FlexLayout {
  LayoutKey key;  // what it was made for
  // Absent for a column, 1 for a single-line row, else the line count.
  std::optional<std::uint64_t> line_count;
  // The height the container reports: the bounded available height, or the
  // content extent when that is larger or the height is unbounded.
  Pt height;
  FlexLayoutKind kind = FlexLayoutKind::SingleLine;
  // SingleLine: one per item (per live item of a band).
  std::vector<Pt> main_sizes;
  std::vector<Size> item_sizes;  // SingleLine and Column: one per item
  // Lines. With a band, the first line is the band's (its item_indices
  // empty, its sizes those of the live items).
  std::vector<FlexLine> lines;

  friend bool operator==(const FlexLayout&, const FlexLayout&) = default;
};

// The newest layout, immutable and shared: a hit hands out the pointer, so a
// wrap, draw or cut reads the layout without copying it.
using FlexLayoutCache = GuardedCache<std::shared_ptr<const FlexLayout>>;

// The heights of the items of one shared item list, measured once for one
// pair of available sizes, as running totals: the parts a column is cut into
// page by page read the height of their run of it without measuring it
// again.
struct FlexColumnHeights {
  std::shared_ptr<const FlexItem[]> items;  // the list measured
  LayoutKey key;                            // what it was measured for
  // n + 1 entries: what the items [0, i) add up to, thousandths of a point.
  std::vector<std::int64_t> before;
};

// A few measures, for the parts and copies of one container; the newest
// last.
using FlexColumnHeightsCache = GuardedCache<std::vector<std::shared_ptr<const FlexColumnHeights>>>;

// The lines of a wrapping row over the items [first line start, end) of one
// shared item list, for one pair of available sizes. Lines are filled from
// their first item on alone, so a part that starts at one of these lines
// has the lines that follow it.
struct FlexLineTable {
  std::shared_ptr<const FlexItem[]> items;  // the list measured
  LayoutKey key;                            // what it was measured for
  // Where each line starts in the list, ascending, then where the last ends.
  std::vector<std::size_t> starts;
  // One more entry than lines: the cross sizes of the lines [0, i) added
  // up, thousandths of a point.
  std::vector<std::int64_t> before;
};

using FlexLineTableCache = GuardedCache<std::vector<std::shared_ptr<const FlexLineTable>>>;

// The slots of a row line cut across its items: each slot keeps the width
// its item had in the whole row, in every part the line is cut into. Made
// once per cut line and shared by all those parts.
struct FlexBandSlots {
  std::vector<Pt> main_sizes;  // one per slot
  // main_sizes[0, i) added up: one more entry than slots.
  std::vector<Pt> before;
};

// The share of a cut line one part holds: only the slots whose item still
// has content in it. Slots left out are empty and draw nothing, but keep
// their room, so each item stands where it stood in the whole row; a cut
// costs what the items with content cost, however many the line holds.
struct FlexBand {
  std::shared_ptr<const FlexBandSlots> slots;
  // The items with content here, in slot order: the whole item or the
  // piece of it, with flex-grow and flex-shrink 0.
  std::vector<FlexItem> live;
  std::vector<std::size_t> live_slots;  // ascending, one per live item
};

class FlexFlowable final : public Flowable {
 public:
  static constexpr std::string_view kTypeName = "quirevane::flowable::FlexFlowable";

  // Takes the items over (a negative or NaN flex-grow or flex-shrink
  // becomes 0; items without a child are dropped); default break rules; a
  // new empty cache.
  FlexFlowable(std::vector<FlexItem> items, style::FlexDirection flex_direction,
               style::JustifyContent justify_content, style::AlignItems align_items,
               style::JustifyContent align_content, style::Length gap, style::FlexWrap flex_wrap, Pt font_size,
               Pt root_font_size);

  // The layout for an available size, through the one-entry cache.
  std::shared_ptr<const FlexLayout> layout(const LayoutContext& ctx, Pt available_width, Pt available_height) const;
  // The lines of a wrapping row: item positions, ascending, never empty.
  std::vector<std::vector<std::size_t>> build_lines(const LayoutContext& ctx, Pt available_width, Pt available_height) const;
  // Sizes the items of one line.
  FlexLine place_line(const LayoutContext& ctx, const std::vector<std::size_t>& positions, Pt available_width, Pt available_height) const;
  // Sizes the live items of the band at their slots' widths (nothing
  // without a band); its item_indices stay empty.
  FlexLine band_line(const LayoutContext& ctx, Pt available_height) const;
  // gap against the available width, raised to 0.
  Pt resolved_gap(Pt available_width) const;
  // Items laid out, counting every slot of a band.
  std::size_t item_count() const;
  // The items a part reads as a plain list: the band's slots (an empty
  // spacer for each slot without content) ahead of `items`.
  std::vector<FlexItem> listed_items(Pt available_width) const;
  // The width of column track `column` (taken modulo grid_columns) of a
  // grid: the line less its gaps, in thousandths of a point, shared out
  // evenly with the remainder going one each to the first tracks, so the
  // tracks and gaps of a full line add up to the line exactly.
  Pt grid_track_width(std::size_t column, Pt available_width) const;

  // --- Flowable ----------------------------------------------------------
  FlowablePtr clone_box() const override;
  Size wrap(const LayoutContext& ctx, Pt available_width, Pt available_height) const override;
  std::optional<SplitParts> split(const LayoutContext& ctx, Pt available_width, Pt available_height) const override;
  void draw(const LayoutContext& ctx, canvas::Canvas& canvas, Pt x, Pt y, Pt width, Pt height) const override;
  // The items' min-content widths side by side in a single-line row (and
  // per track of a grid), the widest of them when lines wrap or in a column.
  std::optional<Pt> min_content_width() const override;
  // The items' max-content widths side by side in a row (gaps added), the
  // widest of them in a column; nothing for a grid or when an item cannot
  // tell.
  std::optional<Pt> preferred_width() const override;
  BreakProps pagination() const override { return break_props; }
  std::string_view type_name() const override { return kTypeName; }

  // --- Fields ------------------------------------------------------------
  // Laid out and drawn in this order (the story builder sorts by `order`).
  SharedRun<FlexItem> items;
  style::Length gap = style::Length::zero();
  BreakProps break_props;
  std::shared_ptr<FlexLayoutCache> layout_cache;
  // Columns: shared by copies and cut parts.
  std::shared_ptr<FlexColumnHeightsCache> column_heights;
  // Wrapping rows: shared by copies and cut parts.
  std::shared_ptr<FlexLineTableCache> line_tables;
  // A part of a row cut across a line: that line, ahead of `items` (which
  // then start a line of their own); rows only.
  std::shared_ptr<const FlexBand> band;
  Pt font_size;
  Pt root_font_size;
  style::FlexDirection flex_direction = style::FlexDirection::Row;
  style::FlexWrap flex_wrap = style::FlexWrap::NoWrap;  // rows only
  style::JustifyContent justify_content = style::JustifyContent::FlexStart;
  style::AlignItems align_items = style::AlignItems::Stretch;
  // Places the lines of a wrapping row; the justify-content codes.
  style::JustifyContent align_content = style::JustifyContent::FlexStart;
  // Grids only: the column count; 0 for a flex container.
  std::uint64_t grid_columns = 0;
  // A grid that reports its tracks at their content's width as its
  // preferred width (an inline grid), instead of sharing out the line.
  bool shrink_to_fit = false;

 private:
  // A half of a split: the same settings over other items, a new layout
  // cache, the same column heights.
  std::unique_ptr<FlexFlowable> half(SharedRun<FlexItem> part_items, bool is_rest,
                                     std::shared_ptr<const FlexBand> part_band = nullptr) const;
  // Splits a part that starts with a band.
  std::optional<SplitParts> split_banded(const LayoutContext& ctx, Pt available_width, Pt available_height) const;
  // Cuts the items of one line across: the line's slots (the band's when
  // cutting it), the items with content, the slot of each and their
  // unbounded sizes. `before`: the items the first part lists ahead of the
  // line (none: the first part is the line's band alone); `after`: those
  // the second part holds behind it.
  struct LineCut {
    std::shared_ptr<const FlexBandSlots> slots;
    std::vector<FlexItem> live;
    std::vector<std::size_t> live_slots;
    std::vector<Size> sizes;
  };
  std::optional<SplitParts> cut_line(const LayoutContext& ctx, Pt available_width, Pt available_height,
                                     LineCut line, std::vector<FlexItem> before, SharedRun<FlexItem> after) const;
  // A single-line row of several items cut across them: each item keeps
  // what fits in the first row and goes on in the second, both rows keeping
  // the whole row's item widths. Nothing when the row is no taller than the
  // page area (it moves on whole) or when the cut would not progress.
  // Cuts the items of the line that starts at item `line_start` (`line_items`
  // of them; all when 0) across: the lines before it stay whole in the first
  // part, the lines after it go on whole in the second.
  std::optional<SplitParts> split_row(const LayoutContext& ctx, Pt available_width, Pt available_height,
                                      std::size_t line_items = 0, std::size_t line_start = 0) const;
  // The heights of a column's items added up (gaps not counted), from the
  // shared running totals; nothing when they cannot be had.
  std::optional<Pt> column_content_height(const LayoutContext& ctx, Pt available_width, Pt available_height) const;
  // The shared lines of a wrapping row and the one this container's items
  // start at; nothing when they cannot be had.
  std::optional<std::pair<std::shared_ptr<const FlexLineTable>, std::size_t>> shared_lines(const LayoutContext& ctx,
      Pt available_width, Pt available_height) const;
};

}  // namespace qv::layout
