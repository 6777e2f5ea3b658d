#pragma once
// The background image and gradient layers of a container, painted last
// layer first so that the first ends on top.

#include <array>
#include <optional>
#include <string_view>

#include "canvas/canvas.h"
#include "layout/container/container.h"

namespace qv::layout::detail {

// The boxes a layer is positioned and clipped in, from the painting step.
struct BackgroundBoxes {
  Pt bx, by, bw, bh;            // border box
  std::array<Pt, 4> borders{};  // top, right, bottom, left
  Pt padding_top, padding_left;
  Pt content_width, content_height;
  Pt min_radius;
};

// Nothing unless the container is visible; the caller checks.
void paint_background_layers(const ContainerFlowable& c, canvas::Canvas& canvas, const BackgroundBoxes& boxes);

// An image source's intrinsic size in points (pixels × 0.75), through the
// container's table of probed sources.
struct IntrinsicSize {
  Pt width, height;
  float ratio = 0.0f;  // width / height
  bool ratio_usable = false;
};
std::optional<IntrinsicSize> background_image_size(const ContainerFlowable& c, std::string_view source);

}  // namespace qv::layout::detail
