#pragma once
// The block container: the box of an element that needs one of its own
// (margins, borders, padding, backgrounds, a size, a clip, a transform, an
// effect or a break rule), holding the element's content as children.
//
// A container is built once (constructor, direct field writes, then the
// with_* setters in the order the story builder uses) and only read
// afterwards, apart from its caches. The box's style fields live in a
// ContainerBox that containers with equal boxes share; edit_box copies it
// before a write. Children are immutable flowables held by shared pointer in
// one shared list: copies and split parts read runs of it, so copying a
// container or cutting a long one never copies the children it keeps.
//
// Every Length of the box resolves with the record's own font_size and
// root_font_size as em and rem bases; sides are top, right, bottom, left.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/canvas.h"
#include "canvas/command.h"
#include "image/probe.h"
#include "layout/container/box_style.h"
#include "layout/flowable.h"
#include "layout/guarded_cache.h"
#include "layout/layout_key.h"
#include "layout/lazy_shared.h"
#include "layout/shared_run.h"
#include "style/record/enums.h"
#include "style/record/values.h"
#include "util/heap_optional.h"

namespace qv::layout {

using ChildList = SharedRun<std::shared_ptr<const Flowable>>;

// The resolved box of a container for one available width.
struct BoxMetrics {
  Pt margin_top, margin_right, margin_bottom, margin_left;
  Pt border_top, border_right, border_bottom, border_left;
  Pt padding_top, padding_right, padding_bottom, padding_left;
  Pt content_width;
  Pt border_box_width;
  friend bool operator==(const BoxMetrics&, const BoxMetrics&) = default;
};

// One child's place in a layout; width and height mean nothing when the
// child is out of flow (absolutely positioned).
struct ChildSlot {
  bool in_flow = true;
  Pt width, height;
  friend bool operator==(const ChildSlot&, const ChildSlot&) = default;
};

// A container laid out for one available size and context (the key).
struct ContainerLayout {
  SharedRun<ChildSlot> child_slots;  // one per child, in order
  LayoutKey key;
  Pt margin_top, margin_right, margin_bottom, margin_left;
  Pt border_top, border_right, border_bottom, border_left;
  Pt padding_top, padding_right, padding_bottom, padding_left;
  Pt content_width;
  Pt border_box_width;
  Pt content_height;
  Pt border_box_height;
  Pt margin_box_width;
  Pt margin_box_height;
  Pt child_avail_height;
  // The height was given: the children's percentage heights resolve
  // against child_avail_height, and they are drawn with it.
  bool children_definite = false;
  friend bool operator==(const ContainerLayout&, const ContainerLayout&) = default;
};

// The last layout computed; shared by a record and its copies. The layout
// is immutable and on the heap, made on first store: every container of a
// story holds a cache from the start, and most are laid out only once they
// are placed, after which they are dropped. A hit hands out the pointer.
using ContainerLayoutSlot = std::shared_ptr<const ContainerLayout>;
using ContainerLayoutCache = GuardedCache<ContainerLayoutSlot>;

// Sizes of children already measured by the record a split came from,
// shared by every part cut from it (and the parts of those) that reads a run
// of the same child list: children never change, so a size measured against
// the same width and height holds in the part as well, and a long container
// cut page by page does not measure what it keeps again.
struct ChildSizeHint {
  // What the children [i, n) of the list add up to.
  struct Tail {
    std::int64_t height = 0;   // in-flow heights, thousandths of a point
    std::uint64_t forced = 0;  // forced breaks between their in-flow neighbours
    // 1 when the first in-flow one forces a break before it, else 0; -1:
    // none is in flow.
    std::int8_t first_before = -1;
  };
  std::int64_t content_width = 0;  // thousandths of a point
  std::int64_t child_avail = 0;    // thousandths of a point
  bool children_definite = false;  // the children's percent_heights_definite
  ChildList children;             // the whole list measured
  SharedRun<ChildSlot> slots;     // per child of that list
  // n + 1 entries; empty when some sum of heights could saturate, where
  // adding in another order might give another total.
  std::vector<Tail> tails;
  std::int64_t magnitude = 0;  // the sum of the heights' magnitudes, thousandths of a point
};

// Pixel sizes of background image sources, probed once per source and kept
// for the life of the records that share the table (a record, its copies
// and its split parts; the story builder may share one table for a whole
// story). Nothing stands for a source without a usable size. The background
// setters make one for a box with layers; without one, sizes are probed on
// every use.
using BackgroundImageSizes = GuardedCache<std::map<std::string, std::optional<image::ImageSize>, std::less<>>>;

// The SVG texts of a box's background layers that are drawings, by source,
// taken while the story was built. A box without one reads its drawings
// when painted.
using BackgroundDrawings = std::map<std::string, std::shared_ptr<const std::string>, std::less<>>;

// Effect groups nest as forms; below this many enclosing groups a container
// draws without further groups (its effects are dropped, its content is
// kept), so documents stay within the form nesting writers accept.
inline constexpr int kMaxEffectGroupDepth = 32;

class ContainerFlowable final : public Flowable {
 public:
  static constexpr std::string_view kTypeName = "quirevane::flowable::ContainerFlowable";

  // Every other field takes its default below; a layout cache of its own,
  // made on first use (the image-size table comes with the background
  // setters).
  ContainerFlowable(std::vector<FlowablePtr> children, Pt font_size, Pt root_font_size);
  ContainerFlowable(ChildList children, Pt font_size, Pt root_font_size);

  // --- Setters: each consumes the record and returns it. -----------------
  // background_paint becomes `paint`, background_paints a one-entry list of
  // it (empty without a paint); the other layer lists are left alone.
  ContainerFlowable with_background_paint(std::optional<canvas::BackgroundPaint> paint) &&;
  // Stores the six lists; background_paint becomes the first paint (none
  // for an empty list). background_blend_modes is written directly.
  ContainerFlowable with_background_layers(std::vector<canvas::BackgroundPaint> paints,
                                           std::vector<style::BackgroundSize> sizes,
                                           std::vector<style::BackgroundPosition> positions,
                                           std::vector<style::BackgroundRepeat> repeats,
                                           std::vector<std::uint8_t> origins,
                                           std::vector<std::uint8_t> clips) &&;
  ContainerFlowable with_clip_path(std::optional<style::ClipPathShape> clip) &&;
  ContainerFlowable with_box_shadows(std::vector<BoxShadow> shadows) &&;
  // An identity filter (see is_identity_filter) is stored as none.
  ContainerFlowable with_filter(std::optional<canvas::PaintFilterSpec> filter) &&;
  ContainerFlowable with_backdrop_filter(std::optional<canvas::PaintFilterSpec> filter) &&;
  // A new shared copy of the text replaces any earlier role.
  ContainerFlowable with_tag_role(std::string_view role) &&;

  // An equal record sharing children, role and caches with this one.
  ContainerFlowable clone() const { return *this; }
  // An equal record sharing children and role, with a layout cache of its
  // own made on first use. Unlike clone, it makes no cache record for this
  // one: a box copied only to be laid out apart keeps costing nothing.
  ContainerFlowable clone_with_own_cache() const;

  // --- Geometry ----------------------------------------------------------
  // The box for an available width; asks no child.
  BoxMetrics resolve_box_metrics(Pt available_width) const;
  // The box and the stacked children for an available size, through the
  // one-entry layout cache.
  std::shared_ptr<const ContainerLayout> layout_children(const LayoutContext& ctx, Pt available_width, Pt available_height) const;
  // What the box adds beside a width it is given as flex basis: its left
  // and right margins (automatic ones count 0) and, when its width measures
  // the content box, its left and right borders and paddings; percentages
  // of `base`.
  Pt main_axis_edges(Pt base) const;

  // --- Painting ----------------------------------------------------------
  // One command per transform function, in list order, written for the
  // bottom-up space writers apply transforms in (y and the sense of
  // rotation flipped); draw brackets them with translations to the origin.
  void push_transform(canvas::Canvas& canvas, Pt box_width, Pt box_height) const;
  // The four sides with square corners, in the order top, bottom, left,
  // right; widths, colours and styles in side order.
  static void paint_border(canvas::Canvas& canvas, Pt x, Pt y, Pt width, Pt height, const std::array<Pt, 4>& widths,
                           const std::array<canvas::Color, 4>& colors, const std::array<style::LineStyle, 4>& styles);

  // --- Flowable ----------------------------------------------------------
  FlowablePtr clone_box() const override;
  Size wrap(const LayoutContext& ctx, Pt available_width, Pt available_height) const override;
  std::optional<SplitParts> split(const LayoutContext& ctx, Pt available_width, Pt available_height) const override;
  void draw(const LayoutContext& ctx, canvas::Canvas& canvas, Pt x, Pt y, Pt width, Pt height) const override;
  std::optional<Pt> preferred_width() const override;
  // With an automatic width: the widest in-flow child's minimum (a child
  // that cannot tell counts 0) within the box's own edges.
  std::optional<Pt> min_content_width() const override;
  std::int32_t z_index() const override { return 0; }
  BreakProps pagination() const override { return break_props; }
  std::string_view type_name() const override { return kTypeName; }

  // --- Content and units -------------------------------------------------
  ChildList children;
  Pt font_size;
  Pt root_font_size;

  // --- Box style --------------------------------------------------------
  // The box's style fields, shared with every container built from an
  // equal box (see box_style.h).
  const ContainerBox& box() const { return *box_; }
  // The box's fields for writing: a record of this container's own first,
  // copied from the shared one when others hold it too.
  ContainerBox& edit_box();
  // Holds `box` (share_container_box gives one shared by equal boxes).
  void set_box(std::shared_ptr<const ContainerBox> box) { box_ = std::move(box); }
  const std::shared_ptr<const ContainerBox>& shared_box() const { return box_; }

  // --- Other flags ---------------------------------------------------------
  // Set only on the working copies drawn inside the matching groups.
  bool clip_root_applied = false;
  bool will_change_root_applied = false;
  bool mask_root_applied = false;
  // False: the box itself is not painted; children still draw.
  bool visible = true;
  // Position not static or a transform: the padding box is recorded as a
  // canvas region around the children.
  bool containing_block = false;
  // Next to the flags, so that the two share their padding.
  BreakProps break_props;
  std::shared_ptr<const std::string> role;
  // The language the role's tag declares (where it differs from its parent's).
  std::shared_ptr<const std::string> tag_lang;

  // --- Caches ------------------------------------------------------------
  // Made on first store (copies made after share it); clone_with_own_cache,
  // assigning a new cache, or fresh(), gives a copy one of its own.
  LazyShared<ContainerLayoutCache> layout_cache;
  // The image-size table and the drawings of the background layers (null:
  // none); one record, as only boxes with background layers have either.
  BackgroundImageSizes* image_sizes() const { return assets_ ? assets_->image_sizes.get() : nullptr; }
  const BackgroundDrawings* background_drawings() const { return assets_ ? assets_->drawings.get() : nullptr; }
  void set_background_drawings(std::shared_ptr<const BackgroundDrawings> drawings);
  // Set by split on the parts it makes; nothing to set by hand.
  std::shared_ptr<const ChildSizeHint> size_hint;

 private:
  struct BackgroundAssets {
    std::shared_ptr<BackgroundImageSizes> image_sizes;
    std::shared_ptr<const BackgroundDrawings> drawings;
  };
  // Gives the box an image-size table when it has none.
  void keep_image_sizes();

  std::shared_ptr<const ContainerBox> box_ = default_container_box();
  // Copies hold the same table and drawings; most boxes have neither, and
  // pay one pointer.
  util::HeapOptional<BackgroundAssets> assets_;
};

// All seven factors within 1e-6 of neutral (NaN never is), no blur above 0
// and no drop shadow.
bool is_identity_filter(const canvas::PaintFilterSpec& filter);

}  // namespace qv::layout
