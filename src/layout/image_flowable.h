#pragma once
// A raster image drawn into a fixed box with object-fit and object-position;
// the box clips where the image may spill out of it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "layout/flowable.h"
#include "style/record/enums.h"
#include "style/record/values.h"
#include "util/heap_optional.h"

namespace qv::layout {

// object-position along one axis: Start with an offset from the left or top
// edge, Center, or End with an offset from the right or bottom edge.
using ObjectPositionAxis = style::PositionComponent;

// The offset of the drawn image from the box's start edge. Percentages are
// of the free space (box − drawn, negative when the image is larger), so
// Start 100% and End 0 both put the image against the end edge.
Pt resolve_object_position_axis(Pt font_size, Pt root_font_size, const ObjectPositionAxis& axis, Pt box_size,
                                Pt drawn_size);

struct ObjectPlacement {
  Pt offset_x;
  Pt offset_y;
  Pt drawn_width;
  Pt drawn_height;
  bool clip = false;
  friend bool operator==(const ObjectPlacement&, const ObjectPlacement&) = default;
};

class ImageFlowable final : public Flowable {
 public:
  static constexpr std::string_view kTypeName = "quirevane::flowable::ImageFlowable";

  ImageFlowable() = default;
  // Width and height below 0 count as 0. `source` is the DrawImage resource
  // id.
  ImageFlowable(std::string source, std::optional<Size> intrinsic_size, ObjectPositionAxis position_x,
                ObjectPositionAxis position_y, style::ObjectFit fit, Pt width, Pt height, Pt font_size,
                Pt root_font_size, BreakProps break_props = {}, bool visible = true);
  // With a resource id shared by the boxes of one source (null reads as
  // empty).
  ImageFlowable(std::shared_ptr<const std::string> source, std::optional<Size> intrinsic_size,
                ObjectPositionAxis position_x, ObjectPositionAxis position_y, style::ObjectFit fit, Pt width,
                Pt height, Pt font_size, Pt root_font_size, BreakProps break_props = {}, bool visible = true);

  ImageFlowable with_tag(std::string_view role) &&;
  // with_tag with a text already shared.
  ImageFlowable with_shared_tag(std::shared_ptr<const std::string> role) &&;
  // Keeps the text (untrimmed) only when it holds a non-white-space
  // character; otherwise clears the alternative text, and a given text
  // without one (a decorative picture) also clears the tag and makes the
  // picture decoration.
  ImageFlowable with_alt(std::optional<std::string_view> alt) &&;
  // The language of the tag and its alternative text; null for the
  // document's.
  ImageFlowable with_lang(std::shared_ptr<const std::string> lang) &&;

  Pt width;
  Pt height;
  std::shared_ptr<const std::string> role;
  bool decorative = false;  // drawn as decoration
  bool visible = true;

  std::string_view source() const { return source_ ? std::string_view(*source_) : std::string_view(); }
  const std::shared_ptr<const std::string>& shared_source() const { return source_; }
  style::ObjectFit fit() const { return fit_; }
  // In points; none when unknown, and under object-fit fill, which
  // stretches the picture to its box whatever its natural size.
  std::optional<Size> intrinsic_size() const;
  std::optional<std::string_view> alt() const;
  std::shared_ptr<const std::string> tag_lang() const;

  // The offsets of a drawn size under the object position.
  ObjectPlacement object_position(Pt drawn_width, Pt drawn_height, bool clip) const;
  // Offset, drawn size and clip of this image in its box.
  ObjectPlacement placement() const;

  FlowablePtr clone_box() const override;
  Size wrap(const LayoutContext& ctx, Pt available_width, Pt available_height) const override;
  void draw(const LayoutContext& ctx, canvas::Canvas& canvas, Pt x, Pt y, Pt width, Pt height) const override;
  std::optional<Pt> preferred_width() const override { return width; }
  BreakProps pagination() const override { return rare_ ? rare_->break_props : BreakProps{}; }
  std::string_view type_name() const override { return kTypeName; }

 private:
  // What object-fit other than fill places the picture by: its natural
  // size and object-position, whose lengths resolve against the font sizes.
  struct Placing {
    std::optional<Size> intrinsic_size;
    ObjectPositionAxis position_x = ObjectPositionAxis::center();
    ObjectPositionAxis position_y = ObjectPositionAxis::center();
    Pt font_size = Pt::from_milli(12000);
    Pt root_font_size = Pt::from_milli(12000);
  };
  // What most pictures leave unset, kept only when a part of it is set: a
  // picture's box is held by the hundred thousand.
  struct Rare {
    std::optional<std::string> alt;
    // The language of the tag and its alternative text, null for the
    // document's.
    std::shared_ptr<const std::string> tag_lang;
    BreakProps break_props;
    util::HeapOptional<Placing> placing;
  };
  Rare& rare();

  // Beside the flags above, in what would be padding.
  style::ObjectFit fit_ = style::ObjectFit::Fill;
  std::shared_ptr<const std::string> source_;
  util::HeapOptional<Rare> rare_;
};

// True when the text holds a character other than Unicode white space.
bool has_visible_text(std::string_view text);

}  // namespace qv::layout
