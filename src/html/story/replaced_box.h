#pragma once
// An image or drawing whose size depends on the box it is laid out in:
// percentages of the containing block, min/max limits, or a natural size
// that must not run past the containing block. The story knows only the
// box the element would have on its own; the size is settled at each wrap
// against the space offered, and the content is drawn at that size.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "layout/flowable.h"
#include "layout/guarded_cache.h"
#include "layout/image_flowable.h"
#include "layout/svg_flowable.h"
#include "style/record/values.h"

namespace qv::html {

// How one side of a replaced box is given.
struct ReplacedSide {
  enum class Kind : std::uint8_t {
    Fixed,     // the story's box side
    Relative,  // `length`, whose percentages are of the containing block's side
    Auto,      // from the other side through the ratio, else the story's side
  };
  Kind kind = Kind::Fixed;
  style::Length length = style::Length::auto_();
  friend bool operator==(const ReplacedSide&, const ReplacedSide&) = default;
};

struct ReplacedSizing {
  ReplacedSide width;
  ReplacedSide height;
  // Width over height of the content, when it has one.
  std::optional<float> ratio;
  // No author size: a natural size wider than the containing block is
  // scaled down to its width.
  bool fit_to_width = false;
  // min-width, max-width, min-height, max-height (None and Auto: no limit).
  style::Length min_width = style::Length::auto_();
  style::Length max_width = style::Length::auto_();
  style::Length min_height = style::Length::auto_();
  style::Length max_height = style::Length::auto_();
  // Whether the offered height is the containing block's (an absolutely
  // placed box); otherwise percentages of heights do not resolve.
  bool definite_height = false;
  canvas::Pt font_size = canvas::Pt::from_milli(12000);
  canvas::Pt root_font_size = canvas::Pt::from_milli(12000);

  // Whether anything here depends on the containing block.
  bool depends_on_container() const;
  friend bool operator==(const ReplacedSizing&, const ReplacedSizing&) = default;
  // The box for the offered space; `base` is the story's box. Never below
  // 1 pt a side; NaN and infinite intermediate values give the story's box.
  canvas::Size resolve(canvas::Size base, canvas::Pt available_width, canvas::Pt available_height) const;
};

class ReplacedBoxFlowable final : public layout::Flowable {
 public:
  // `content` is an ImageFlowable or an SvgFlowable sized to the story's
  // box.
  ReplacedBoxFlowable(layout::FlowablePtr content, ReplacedSizing sizing);
  // With a sizing record shared by the boxes of equal sizing (never null).
  ReplacedBoxFlowable(layout::FlowablePtr content, std::shared_ptr<const ReplacedSizing> sizing);

  const layout::Flowable& content() const { return *content_; }
  const ReplacedSizing& sizing() const { return *sizing_; }
  const std::shared_ptr<const ReplacedSizing>& shared_sizing() const { return sizing_; }

  layout::FlowablePtr clone_box() const override;
  canvas::Size wrap(const layout::LayoutContext& ctx, canvas::Pt available_width, canvas::Pt available_height) const override;
  // Drawn at the size of the last wrap (the story's box before any); an
  // absolutely placed box at its size in the space offered.
  void draw(const layout::LayoutContext& ctx, canvas::Canvas& canvas, canvas::Pt x, canvas::Pt y, canvas::Pt width, canvas::Pt height) const override;
  std::optional<canvas::Pt> preferred_width() const override;
  std::optional<canvas::Pt> min_content_width() const override;
  layout::BreakProps pagination() const override { return content_->pagination(); }
  // The content's kind: traces and reports see the image or the drawing.
  std::string_view type_name() const override { return content_->type_name(); }
  layout::MetaEntries meta_entries() const override { return content_->meta_entries(); }

 private:
  canvas::Size base() const;

  layout::FlowablePtr content_;
  std::shared_ptr<const ReplacedSizing> sizing_;  // never null; shared, never changed
  mutable layout::WordLock mutex_;
  mutable std::optional<canvas::Size> last_;
  // The drawing made again for the last size drawn, when that is not the
  // story's box (a drawing is compiled for its box).
  mutable std::unique_ptr<layout::SvgFlowable> resized_svg_;
};

}  // namespace qv::html
