#pragma once
// The style fields of a block container's box (margins, borders, padding,
// sizes, outline, backgrounds, shadows, transforms, filters, clip and
// compositing), kept apart from the container so that every container whose
// box is equal can hold one immutable copy by shared pointer: a document has
// one container per block element, and most of them look alike.
//
// Every Length resolves with the container's own font_size and
// root_font_size as em and rem bases; sides are top, right, bottom, left.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "canvas/command.h"
#include "canvas/geometry.h"
#include "style/record/enums.h"
#include "style/record/values.h"
#include "util/heap_optional.h"

namespace qv::assets {
struct AssetBundle;
struct ImageSourceCache;
}  // namespace qv::assets

namespace qv::layout {

using BoxShadow = style::ShadowSpec;

// The reference box of the clip path.
using ClipPathBox = style::GeometryBox;

struct ContainerBox {
  // --- Box geometry ------------------------------------------------------
  // Auto is allowed on the left and right margins.
  std::array<style::Length, 4> margin{style::Length::zero(), style::Length::zero(), style::Length::zero(),
                                      style::Length::zero()};
  std::array<style::Length, 4> border_width{style::Length::zero(), style::Length::zero(), style::Length::zero(),
                                            style::Length::zero()};
  std::array<style::Length, 4> padding{style::Length::zero(), style::Length::zero(), style::Length::zero(),
                                       style::Length::zero()};
  // Of the content box, or of the border box under BorderBox. Only Auto
  // means "not given" for width; for the limits and height Inherit and
  // Initial do too.
  style::Length width = style::Length::auto_();
  style::Length min_width = style::Length::auto_();
  style::Length max_width = style::Length::auto_();
  style::Length height = style::Length::auto_();
  style::Length min_height = style::Length::auto_();
  style::Length max_height = style::Length::auto_();
  style::BoxSizing box_sizing = style::BoxSizing::ContentBox;

  // --- Borders and outline -----------------------------------------------
  // A side declared none or hidden holds Solid; its width decides.
  std::array<style::LineStyle, 4> border_style{style::LineStyle::Solid, style::LineStyle::Solid,
                                               style::LineStyle::Solid, style::LineStyle::Solid};
  std::array<canvas::Color, 4> border_color{};
  // Horizontal radii of the top-left, top-right, bottom-right and
  // bottom-left corners, then the vertical radii of the same corners.
  std::array<style::Length, 8> border_radius{style::Length::zero(), style::Length::zero(), style::Length::zero(),
                                             style::Length::zero(), style::Length::zero(), style::Length::zero(),
                                             style::Length::zero(), style::Length::zero()};
  bool outline_visible = false;
  style::Length outline_width = style::Length::zero();
  style::Length outline_offset = style::Length::zero();
  style::LineStyle outline_style = style::LineStyle::Solid;
  canvas::Color outline_color{};

  // --- Background --------------------------------------------------------
  // Entry i of each list belongs to layer i (lists repeat cyclically when
  // shorter than the paint list); entry 0 of background_clips also clips
  // the colour. Origins and clips are style::background_box codes.
  std::optional<canvas::Color> background;
  util::HeapOptional<canvas::BackgroundPaint> background_paint;
  std::vector<canvas::BackgroundPaint> background_paints;
  std::vector<style::BackgroundSize> background_sizes;
  std::vector<style::BackgroundPosition> background_positions;
  std::vector<style::BackgroundRepeat> background_repeats;
  std::vector<canvas::BlendMode> background_blend_modes;
  std::vector<std::uint8_t> background_origins;
  std::vector<std::uint8_t> background_clips;

  // --- Shadows, transforms, filters and clipping -------------------------
  std::vector<BoxShadow> box_shadows;  // declaration order, outer and inset
  std::vector<style::Transform> transforms;
  std::array<style::Length, 2> transform_origin{style::Length::percent(0.5f), style::Length::percent(0.5f)};
  // Rarely set and large: on the heap.
  util::HeapOptional<canvas::PaintFilterSpec> paint_filter;     // never an identity filter
  util::HeapOptional<canvas::PaintFilterSpec> backdrop_filter;  // never an identity filter
  util::HeapOptional<style::ClipPathShape> clip_path;
  ClipPathBox clip_path_box = ClipPathBox::BorderBox;
  style::Overflow overflow = style::Overflow::Visible;  // Hidden clips children to the padding box

  // --- Compositing -------------------------------------------------------
  float opacity = 1.0f;
  canvas::BlendMode mix_blend_mode = canvas::BlendMode::Normal;
  bool isolation = false;
  bool will_change_backdrop_root = false;
  bool mask_backdrop_root = false;

  friend bool operator==(const ContainerBox&, const ContainerBox&) = default;
};

// The box of a new container: every field at its default. One immutable
// record for the process, shared by every container that keeps it.
const std::shared_ptr<const ContainerBox>& default_container_box();

// Equal boxes met while building one story, so that each distinct box is
// held once. A record equal to the default box is the default record. Only
// a few records are kept per hash: past that a box is held on its own,
// which costs memory but never time.
struct ContainerBoxTable {
  std::unordered_map<std::uint64_t, std::vector<std::shared_ptr<const ContainerBox>>> by_hash;
  // The story's image sources, so that a drawing a background names is read
  // once with the story's images (null: the painter reads it itself).
  assets::ImageSourceCache* image_sources = nullptr;
  const assets::AssetBundle* bundle = nullptr;
};

// The shared record equal to `box`: the default one, one the table holds
// already, or a new one the table then holds (table null: the default one
// or a new one). The records are made writable so that a container holding
// the only reference may edit it in place (ContainerFlowable::edit_box).
std::shared_ptr<const ContainerBox> share_container_box(ContainerBoxTable* table, ContainerBox box);

}  // namespace qv::layout
