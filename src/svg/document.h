#pragma once
// An SVG document reduced to its drawing: the items in paint order, in
// points of a box whose top-left corner is (0, 0). Parsed once; the item
// list is immutable and shared, never copied, between copies.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/geometry.h"
#include "svg/records.h"

namespace qv::svg {

class SvgDocument {
 public:
  SvgDocument();

  // Never fails: malformed XML, a DOCTYPE, or no svg element give an empty
  // drawing. The viewBox, when usable, is fitted into the box (uniform
  // scale, centred); otherwise one user unit is one CSS pixel (0.75 pt),
  // as the box itself is measured.
  static SvgDocument parse(std::string_view text, canvas::Pt box_width, canvas::Pt box_height);
  // As parse, keeping the shared text (null reads as empty) as the source.
  static SvgDocument parse(std::shared_ptr<const std::string> text, canvas::Pt box_width, canvas::Pt box_height);
  // The same drawing with `text` as its source.
  SvgDocument with_source(std::shared_ptr<const std::string> text) const;

  const std::vector<SvgItem>& items() const { return *items_; }
  std::shared_ptr<const std::vector<SvgItem>> shared_items() const { return items_; }
  bool empty() const { return items_->empty(); }
  // Set when a cap on nesting, visits, path segments or rule matching cut
  // the drawing short.
  bool truncated() const { return truncated_; }
  // The text the drawing was read from, when it was kept; null otherwise.
  // A drawing and its text travel together: whoever holds one holds both.
  const std::shared_ptr<const std::string>& source() const { return source_; }

 private:
  std::shared_ptr<const std::vector<SvgItem>> items_;
  std::shared_ptr<const std::string> source_;
  bool truncated_ = false;
};

// User units as CSS pixels, in points: the root transform without a viewBox.
inline constexpr SvgTransform kSvgPixelTransform{0.75f, 0.0f, 0.0f, 0.75f, 0.0f, 0.0f};

// A preserveAspectRatio value: `none` stretches the viewBox over the box;
// otherwise it is scaled uniformly to fit (meet) or to cover (slice, the
// box clips it) and placed at the fractions x, y (0 min, 0.5 mid, 1 max) of
// the room left. An unreadable value is the default, xMidYMid meet.
struct SvgAspect {
  bool none = false;
  bool slice = false;
  float x = 0.5f;
  float y = 0.5f;
  friend bool operator==(const SvgAspect&, const SvgAspect&) = default;
};
SvgAspect parse_svg_aspect(std::string_view text);

// The natural size of a drawing as an image: its root's width and height
// in CSS absolute units (a number alone is pixels; percentages and relative
// units give none), in points, and the ratio width / height of its viewBox,
// else of that size. A side given alone is completed by the ratio.
struct SvgIntrinsicSize {
  std::optional<float> width;   // points
  std::optional<float> height;  // points
  std::optional<float> ratio;
  friend bool operator==(const SvgIntrinsicSize&, const SvgIntrinsicSize&) = default;
};
SvgIntrinsicSize svg_intrinsic_size(std::string_view text);

// The transform that fits a viewBox text into the box; kSvgPixelTransform
// when it does not hold four numbers with a positive width and height.
SvgTransform svg_viewbox_transform(std::string_view view_box, float box_width, float box_height,
                                   const SvgAspect& aspect = {});

}  // namespace qv::svg
