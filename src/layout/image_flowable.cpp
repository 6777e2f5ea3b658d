#include "layout/image_flowable.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "canvas/decoration.h"
#include "util/utf8.h"

namespace qv::layout {
namespace {

using Anchor = style::PositionComponent::Anchor;

// The size times a scale in single precision; a non-finite product gives 0.
Pt scale_side(Pt side, float s) { return Pt::from_f32(side.to_f32() * s); }

}  // namespace

bool has_visible_text(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const util::Utf8Char c = util::decode_utf8(text, pos);
    if (!util::is_unicode_white_space(c.code)) return true;
    pos += c.length;
  }
  return false;
}

Pt resolve_object_position_axis(Pt font_size, Pt root_font_size, const ObjectPositionAxis& axis, Pt box_size,
                                Pt drawn_size) {
  const Pt free_space = box_size.sub(drawn_size);
  switch (axis.anchor) {
    case Anchor::Start: return axis.offset.resolve(free_space, font_size, root_font_size);
    case Anchor::End: return free_space.sub(axis.offset.resolve(free_space, font_size, root_font_size));
    case Anchor::Center: break;
  }
  return Pt::from_f32(free_space.to_f32() * 0.5f);
}

ImageFlowable::ImageFlowable(std::string image_source, std::optional<Size> intrinsic, ObjectPositionAxis px,
                             ObjectPositionAxis py, style::ObjectFit object_fit, Pt box_width, Pt box_height,
                             Pt font_size_base, Pt root_font_size_base, BreakProps props, bool is_visible)
    : intrinsic_size(intrinsic),
      position_x(std::move(px)),
      position_y(std::move(py)),
      source(std::move(image_source)),
      break_props(props),
      width(std::max(box_width, Pt())),
      height(std::max(box_height, Pt())),
      font_size(font_size_base),
      root_font_size(root_font_size_base),
      visible(is_visible),
      fit(object_fit) {}

ImageFlowable ImageFlowable::with_tag(std::string_view tag_role) && {
  role = std::make_shared<const std::string>(tag_role);
  return std::move(*this);
}

ImageFlowable ImageFlowable::with_shared_tag(std::shared_ptr<const std::string> tag_role) && {
  role = std::move(tag_role);
  return std::move(*this);
}

ImageFlowable ImageFlowable::with_alt(std::optional<std::string_view> text) && {
  if (text && has_visible_text(*text)) {
    alt = std::string(*text);
  } else {
    // An empty alternative marks the picture decorative: drawn untagged,
    // as decoration.
    if (text) {
      role.reset();
      decorative = true;
    }
    alt.reset();
  }
  return std::move(*this);
}

ObjectPlacement ImageFlowable::object_position(Pt drawn_width, Pt drawn_height, bool clip) const {
  return ObjectPlacement{resolve_object_position_axis(font_size, root_font_size, position_x, width, drawn_width),
                         resolve_object_position_axis(font_size, root_font_size, position_y, height, drawn_height),
                         drawn_width, drawn_height, clip};
}

ObjectPlacement ImageFlowable::placement() const {
  const ObjectPlacement stretch{Pt(), Pt(), width, height, false};
  if (!intrinsic_size || width <= Pt() || height <= Pt()) return stretch;
  const Pt iw = intrinsic_size->width;
  const Pt ih = intrinsic_size->height;
  if (iw <= Pt() || ih <= Pt()) return stretch;
  const float sx = width.to_f32() / iw.to_f32();
  if (!std::isfinite(sx) || sx <= 0.0f) return stretch;
  const float sy = height.to_f32() / ih.to_f32();
  if (!std::isfinite(sy) || sy <= 0.0f) return stretch;
  const auto contain = [&] {
    const float s = sx < sy ? sx : sy;
    return object_position(scale_side(iw, s), scale_side(ih, s), false);
  };
  switch (fit) {
    case style::ObjectFit::Fill: return stretch;
    case style::ObjectFit::Contain: return contain();
    case style::ObjectFit::Cover: {
      const float s = sx > sy ? sx : sy;
      return object_position(scale_side(iw, s), scale_side(ih, s), true);
    }
    case style::ObjectFit::None: return object_position(iw, ih, true);
    case style::ObjectFit::ScaleDown:
      if (iw <= width && ih <= height) return object_position(iw, ih, true);
      return contain();
  }
  return stretch;
}

FlowablePtr ImageFlowable::clone_box() const { return std::make_unique<ImageFlowable>(*this); }

Size ImageFlowable::wrap(const LayoutContext&, Pt, Pt) const { return Size{width, height}; }

void ImageFlowable::draw(const LayoutContext&, canvas::Canvas& canvas, Pt x, Pt y, Pt, Pt) const {
  if (!visible) return;
  std::optional<canvas::ScopedDecoration> decoration;
  if (decorative) decoration.emplace(canvas);
  if (role) {
    canvas.begin_tag(*role, alt, std::nullopt, std::nullopt, std::nullopt, false,
                     tag_lang ? std::optional<std::string>(*tag_lang) : std::nullopt);
  }
  const ObjectPlacement p = placement();
  if (p.clip) {
    canvas::ScopedSave save(canvas);
    canvas.clip_rect(x, y, width, height);
    canvas.append(canvas::cmd::DrawImage{x.add(p.offset_x), y.add(p.offset_y), p.drawn_width, p.drawn_height, source});
  } else {
    canvas.append(canvas::cmd::DrawImage{x.add(p.offset_x), y.add(p.offset_y), p.drawn_width, p.drawn_height, source});
  }
  if (role) canvas.end_tag();
}

}  // namespace qv::layout
