/*
 * Places a picture in a box of fixed size and draws it, tagged, as decoration, or not at all.
 * Construction stores what placing needs only when the fit is not fill, and the with_* steps add
 * tag, language and alternative text to a temporary that is moved along. On drawing, placement()
 * turns box size, natural size and fit into an offset, a drawn size and a clip flag, taking the
 * offsets from object_position(). Rarely set values sit behind one optional record, so readers
 * test for it first and only setters create it.
 */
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

// Stops at the first character that is not white space; empty text, or text of white space alone,
// gives false.
bool has_visible_text(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const util::Utf8Char c = util::decode_utf8(text, pos);
    if (!util::is_unicode_white_space(c.code)) return true;
    pos += c.length;
  }
  return false;
}

// With a box of 100 and a drawn side of 140 the free space is -40: Center gives -20 and End with
// offset 0 gives -40, so the picture spills over the start edge. With 60 free, End with an offset
// of 10 gives 50.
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
    : ImageFlowable(std::make_shared<const std::string>(std::move(image_source)), intrinsic, std::move(px),
                    std::move(py), object_fit, box_width, box_height, font_size_base, root_font_size_base, props,
                    is_visible) {}

ImageFlowable::ImageFlowable(std::shared_ptr<const std::string> image_source, std::optional<Size> intrinsic,
                             ObjectPositionAxis px, ObjectPositionAxis py, style::ObjectFit object_fit, Pt box_width,
                             Pt box_height, Pt font_size_base, Pt root_font_size_base, BreakProps props,
                             bool is_visible)
    : width(std::max(box_width, Pt())),
      height(std::max(box_height, Pt())),
      visible(is_visible),
      fit_(object_fit),
      source_(std::move(image_source)) {
  // Under fill the natural size, positions and font sizes are dropped, which is why
  // intrinsic_size() then reports none.
  if (fit_ != style::ObjectFit::Fill) {
    rare().placing.emplace(Placing{intrinsic, std::move(px), std::move(py), font_size_base, root_font_size_base});
  }
  // Default break properties are not stored, since pagination() returns the same default when
  // there is no record.
  if (!(props == BreakProps{})) rare().break_props = props;
}

// Creates the record on first call, so calling it just to read would allocate for every plain
// picture.
ImageFlowable::Rare& ImageFlowable::rare() {
  if (!rare_) rare_.emplace();
  return *rare_;
}

std::optional<Size> ImageFlowable::intrinsic_size() const {
  return rare_ && rare_->placing ? rare_->placing->intrinsic_size : std::nullopt;
}

std::optional<std::string_view> ImageFlowable::alt() const {
  if (!rare_ || !rare_->alt) return std::nullopt;
  return std::string_view(*rare_->alt);
}

std::shared_ptr<const std::string> ImageFlowable::tag_lang() const { return rare_ ? rare_->tag_lang : nullptr; }

ImageFlowable ImageFlowable::with_lang(std::shared_ptr<const std::string> lang) && {
  // A null language clears one set earlier, but does not create a record merely to hold null.
  if (lang || rare_) rare().tag_lang = std::move(lang);
  return std::move(*this);
}

ImageFlowable ImageFlowable::with_tag(std::string_view tag_role) && {
  role = std::make_shared<const std::string>(tag_role);
  return std::move(*this);
}

ImageFlowable ImageFlowable::with_shared_tag(std::shared_ptr<const std::string> tag_role) && {
  role = std::move(tag_role);
  return std::move(*this);
}

// Call this after with_tag or with_shared_tag: for a decorative picture it clears the role, and a
// tag given later would put one back. A missing text only clears the alternative and leaves the
// role alone.
ImageFlowable ImageFlowable::with_alt(std::optional<std::string_view> text) && {
  if (text && has_visible_text(*text)) {
    rare().alt = std::string(*text);
  } else {
    // An empty alternative marks the picture decorative: drawn untagged,
    // as decoration.
    if (text) {
      role.reset();
      decorative = true;
    }
    if (rare_) rare_->alt.reset();
  }
  return std::move(*this);
}

ObjectPlacement ImageFlowable::object_position(Pt drawn_width, Pt drawn_height, bool clip) const {
  // Without a placing both axes are centred, which reads no font size.
  const Placing centred;
  const Placing& p = rare_ && rare_->placing ? *rare_->placing : centred;
  return ObjectPlacement{resolve_object_position_axis(p.font_size, p.root_font_size, p.position_x, width, drawn_width),
                         resolve_object_position_axis(p.font_size, p.root_font_size, p.position_y, height,
                                                      drawn_height),
                         drawn_width, drawn_height, clip};
}

// Take a 200 by 100 box and a 100 by 100 picture, so sx is 2 and sy is 1. Contain draws 100 by 100
// at x offset 50 when centred; Cover draws 200 by 200 at y offset -50 and clips; None keeps 100 by
// 100 and sets the clip as well.
ObjectPlacement ImageFlowable::placement() const {
  const ObjectPlacement stretch{Pt(), Pt(), width, height, false};
  const std::optional<Size> intrinsic = intrinsic_size();
  // Box and natural sides must all be above zero before the divisions below; otherwise the picture
  // simply fills the box.
  if (!intrinsic || width <= Pt() || height <= Pt()) return stretch;
  const Pt iw = intrinsic->width;
  const Pt ih = intrinsic->height;
  if (iw <= Pt() || ih <= Pt()) return stretch;
  const float sx = width.to_f32() / iw.to_f32();
  if (!std::isfinite(sx) || sx <= 0.0f) return stretch;
  const float sy = height.to_f32() / ih.to_f32();
  if (!std::isfinite(sy) || sy <= 0.0f) return stretch;
  const auto contain = [&] {
    // The smaller ratio keeps both sides within the box, so no clip is asked for. ScaleDown shares
    // this path when the natural size is too large.
    const float s = sx < sy ? sx : sy;
    return object_position(scale_side(iw, s), scale_side(ih, s), false);
  };
  switch (fit_) {
    case style::ObjectFit::Fill: return stretch;
    case style::ObjectFit::Contain: return contain();
    case style::ObjectFit::Cover: {
      const float s = sx > sy ? sx : sy;
      return object_position(scale_side(iw, s), scale_side(ih, s), true);
    }
    case style::ObjectFit::None: return object_position(iw, ih, true);
    case style::ObjectFit::ScaleDown:
      // A side equal to the box still counts as fitting, so ScaleDown enlarges nothing: it draws
      // at natural size or shrinks.
      if (iw <= width && ih <= height) return object_position(iw, ih, true);
      return contain();
  }
  return stretch;
}

FlowablePtr ImageFlowable::clone_box() const { return std::make_unique<ImageFlowable>(*this); }

// The size is fixed at construction, whatever space is offered, and an invisible picture still
// takes up its box.
Size ImageFlowable::wrap(const LayoutContext&, Pt, Pt) const { return Size{width, height}; }

void ImageFlowable::draw(const LayoutContext&, canvas::Canvas& canvas, Pt x, Pt y, Pt, Pt) const {
  // Leaves before a decoration or tag is opened, so a hidden picture puts nothing on the canvas.
  if (!visible) return;
  // Declared at function level so that the decoration lasts until the method returns, around the
  // tag and the image.
  std::optional<canvas::ScopedDecoration> decoration;
  if (decorative) decoration.emplace(canvas);
  if (role) {
    const std::string* lang = rare_ && rare_->tag_lang ? rare_->tag_lang.get() : nullptr;
    canvas.begin_tag(*role, rare_ ? rare_->alt : std::nullopt, std::nullopt, std::nullopt, std::nullopt, false,
                     lang ? std::optional<std::string>(*lang) : std::nullopt);
  }
  const ObjectPlacement p = placement();
  if (p.clip) {
    // The inner block ends the save right after the image, so the clip does not reach what is
    // drawn next, and the tag is closed outside it.
    canvas::ScopedSave save(canvas);
    canvas.clip_rect(x, y, width, height);
    canvas.append(canvas::cmd::DrawImage{x.add(p.offset_x), y.add(p.offset_y), p.drawn_width, p.drawn_height, source()});
  } else {
    canvas.append(canvas::cmd::DrawImage{x.add(p.offset_x), y.add(p.offset_y), p.drawn_width, p.drawn_height, source()});
  }
  if (role) canvas.end_tag();
}

}  // namespace qv::layout
