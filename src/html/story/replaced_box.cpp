#include "html/story/replaced_box.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv::html {

namespace {

using canvas::Pt;
using canvas::Size;

constexpr Pt kMinSide = Pt::from_milli(1000);

bool is_limit(const style::Length& length) {
  return length.is_value() && length.kind != style::Length::Kind::Auto;
}

bool has_percent(const style::Length& length) {
  return length.kind == style::Length::Kind::Percent || length.kind == style::Length::Kind::Calc;
}

// A limit resolved against its base; none when it is no limit or needs a
// base that is not known.
// `base` is negative when it is not known.
std::optional<float> limit_of(const style::Length& length, Pt base, const ReplacedSizing& s) {
  if (!is_limit(length)) return std::nullopt;
  if (has_percent(length) && base < Pt()) return std::nullopt;
  return std::max(0.0f, length.resolve(std::max(base, Pt()), s.font_size, s.root_font_size).to_f32());
}

constexpr Pt kUnknown = Pt::from_milli(-1);

bool usable(float v) { return std::isfinite(v) && v > 0.0f; }

}  // namespace

bool ReplacedSizing::depends_on_container() const {
  return width.kind == ReplacedSide::Kind::Relative || height.kind == ReplacedSide::Kind::Relative ||
         fit_to_width || is_limit(min_width) || is_limit(max_width) || is_limit(min_height) ||
         is_limit(max_height);
}

Size ReplacedSizing::resolve(Size base, Pt available_width, Pt available_height) const {
  // The containing block's sides, kUnknown where they are not known.
  const Pt cb_width = available_width > Pt() ? available_width : kUnknown;
  const Pt cb_height =
      definite_height && available_height > Pt() && available_height < layout::kUnboundedHeight ? available_height
                                                                                                 : kUnknown;
  const auto side = [&](const ReplacedSide& given, Pt base_side, Pt cb) -> std::optional<float> {
    switch (given.kind) {
      case ReplacedSide::Kind::Fixed:
        return base_side.to_f32();
      case ReplacedSide::Kind::Relative:
        if (has_percent(given.length) && cb < Pt()) return std::nullopt;
        return std::max(0.0f, given.length.resolve(std::max(cb, Pt()), font_size, root_font_size).to_f32());
      case ReplacedSide::Kind::Auto:
        return std::nullopt;
    }
    return std::nullopt;
  };
  std::optional<float> w = side(width, base.width, cb_width);
  std::optional<float> h = side(height, base.height, cb_height);
  // A side given outright is not bent to keep the ratio; a derived one is.
  const bool keeps_ratio = !(w && h) && ratio && usable(*ratio);
  if (!w && !h) {
    w = base.width.to_f32();
    h = base.height.to_f32();
  } else if (!h) {
    h = keeps_ratio ? *w / *ratio : base.height.to_f32();
  } else if (!w) {
    w = keeps_ratio ? *h * *ratio : base.width.to_f32();
  }
  float fw = *w;
  float fh = *h;
  const auto scale_to_width = [&](float target) {
    if (keeps_ratio && fw > 0.0f) fh = fh * (target / fw);
    fw = target;
  };
  const auto scale_to_height = [&](float target) {
    if (keeps_ratio && fh > 0.0f) fw = fw * (target / fh);
    fh = target;
  };
  if (fit_to_width && cb_width > Pt() && fw > cb_width.to_f32()) scale_to_width(cb_width.to_f32());
  const std::optional<float> max_w = limit_of(max_width, cb_width, *this);
  const std::optional<float> max_h = limit_of(max_height, cb_height, *this);
  const std::optional<float> min_w = limit_of(min_width, cb_width, *this);
  const std::optional<float> min_h = limit_of(min_height, cb_height, *this);
  if (max_w && fw > *max_w) scale_to_width(*max_w);
  if (max_h && fh > *max_h) scale_to_height(*max_h);
  // Minimums win over maximums, as in CSS.
  if (min_w && fw < *min_w) scale_to_width(*min_w);
  if (min_h && fh < *min_h) scale_to_height(*min_h);
  if (!std::isfinite(fw) || !std::isfinite(fh)) return Size{std::max(base.width, kMinSide), std::max(base.height, kMinSide)};
  return Size{std::max(Pt::from_f32(fw), kMinSide), std::max(Pt::from_f32(fh), kMinSide)};
}

ReplacedBoxFlowable::ReplacedBoxFlowable(layout::FlowablePtr content, ReplacedSizing sizing)
    : content_(std::move(content)), sizing_(std::make_shared<const ReplacedSizing>(std::move(sizing))) {}

ReplacedBoxFlowable::ReplacedBoxFlowable(layout::FlowablePtr content, std::shared_ptr<const ReplacedSizing> sizing)
    : content_(std::move(content)),
      sizing_(sizing ? std::move(sizing) : std::make_shared<const ReplacedSizing>()) {}

Size ReplacedBoxFlowable::base() const {
  if (const auto* image = dynamic_cast<const layout::ImageFlowable*>(content_.get())) {
    return Size{image->width, image->height};
  }
  if (const auto* drawing = dynamic_cast<const layout::SvgFlowable*>(content_.get())) {
    return Size{drawing->width(), drawing->height()};
  }
  // The natural size of other content, which no context field changes.
  return content_->wrap(layout::LayoutContext{}, Pt(), layout::kUnboundedHeight);
}

// The lock is held wherever the content is read: a draw gives an image its
// settled box for the time it draws.
layout::FlowablePtr ReplacedBoxFlowable::clone_box() const {
  const std::lock_guard lock(mutex_);
  return std::make_unique<ReplacedBoxFlowable>(content_->clone_box(), sizing_);
}

Size ReplacedBoxFlowable::wrap(const layout::LayoutContext&, Pt available_width, Pt available_height) const {
  const std::lock_guard lock(mutex_);
  const Size size = sizing_->resolve(base(), available_width, available_height);
  last_ = size;
  return size;
}

void ReplacedBoxFlowable::draw(const layout::LayoutContext& ctx, canvas::Canvas& canvas, Pt x, Pt y, Pt width, Pt height) const {
  const std::lock_guard lock(mutex_);
  const Size base_size = base();
  // An absolutely placed box is drawn in the box its placement resolved
  // (its wraps may be asked against the room left on the page); in the
  // flow the offered space is the parent's, and the last wrap settled it.
  Size size = sizing_->definite_height ? sizing_->resolve(base_size, width, height) : last_.value_or(base_size);
  // Some parents measure with more room than they then offer (a table
  // column): a box settled wider than the space offered settles again in
  // it. A size given outright stays as it is.
  if (!sizing_->definite_height && width > Pt() && width < size.width) size = sizing_->resolve(base_size, width, height);
  if (size == base_size) {
    content_->draw(ctx, canvas, x, y, size.width, size.height);
    return;
  }
  if (auto* image = dynamic_cast<layout::ImageFlowable*>(content_.get())) {
    // Its box is all an image's placement reads: drawn with the settled box
    // (under the lock) and given its own back, rather than copying the
    // source text, which may be a whole data URI.
    layout::ImageFlowable& mutable_image = *image;
    const Pt keep_width = mutable_image.width;
    const Pt keep_height = mutable_image.height;
    mutable_image.width = size.width;
    mutable_image.height = size.height;
    mutable_image.draw(ctx, canvas, x, y, size.width, size.height);
    mutable_image.width = keep_width;
    mutable_image.height = keep_height;
    return;
  }
  if (const auto* drawing = dynamic_cast<const layout::SvgFlowable*>(content_.get())) {
    if (!resized_svg_ || !(resized_svg_->width() == size.width) || !(resized_svg_->height() == size.height)) {
      layout::SvgFlowable made(size.width, size.height, drawing->svg());
      made.break_props = drawing->break_props;
      made.as_form = drawing->as_form;
      made.visible = drawing->visible;
      if (drawing->role()) made = std::move(made).with_shared_tag(drawing->role());
      made = std::move(made).with_alt(drawing->alt());
      // A decorative drawing stays decoration and a figure keeps its
      // language at any size.
      made.decorative = drawing->decorative;
      made.tag_lang = drawing->tag_lang;
      resized_svg_ = std::make_unique<layout::SvgFlowable>(std::move(made));
    }
    resized_svg_->draw(ctx, canvas, x, y, size.width, size.height);
    return;
  }
  content_->draw(ctx, canvas, x, y, size.width, size.height);
}

std::optional<Pt> ReplacedBoxFlowable::preferred_width() const {
  // A share of the containing block has no width of its own to offer.
  if (sizing_->width.kind == ReplacedSide::Kind::Relative && has_percent(sizing_->width.length)) return std::nullopt;
  if (has_percent(sizing_->max_width) || has_percent(sizing_->min_width)) return std::nullopt;
  const std::lock_guard lock(mutex_);
  return sizing_->resolve(base(), Pt(), layout::kUnboundedHeight).width;
}

std::optional<Pt> ReplacedBoxFlowable::min_content_width() const {
  // A share of its containing block asks no room of its own. A box sized
  // by its content asks for that size; a table column too narrow for it
  // still scales it down (it wraps to any width), so the column stays
  // within the page.
  if (sizing_->width.kind == ReplacedSide::Kind::Relative || has_percent(sizing_->max_width)) return kMinSide;
  return preferred_width();
}

}  // namespace qv::html
