#pragma once
// Two checks on PNG page previews: the contrast of the ink against the page
// background, and a comparison of the header block of a sparse source page
// with the same page as rendered. Plain records in and out; the Python
// wrappers raise the error texts as ValueError.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "util/result.h"

namespace qv::a11y {

struct ContrastSeed {
  std::string verdict;     // "pass", "warn" or "manual_needed"
  std::string confidence;  // "medium" for pass and warn, "low" otherwise
  std::string message;
  std::uint64_t opaque_pixel_count = 0;
  std::uint64_t ink_pixel_count = 0;
  double background_luminance = 0.0;
  std::optional<double> foreground_luminance;
  std::optional<double> estimated_contrast_ratio;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const ContrastSeed&) const = default;
};

// Relative luminance of an sRGB colour (threshold 0.04045), 0.0 to 1.0.
double relative_luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// Estimates over 8-bit RGBA pixels (width * height * 4 bytes).
ContrastSeed estimate_contrast_rgba(std::uint32_t width, std::uint32_t height,
                                    std::span<const std::uint8_t> rgba);

// Ink is what lies strictly below this: 0.05 under the background, 0.02
// when the background is above 0.9 (a light page admits paler ink).
double ink_threshold(double background);

// Sets the foreground, the ratio and the pass (ratio >= 4.5) or warn
// verdict with its message; the ratio is compared unrounded.
void apply_contrast_ratio(ContrastSeed& seed, double foreground, double ratio);

// Reads, decodes and estimates the image file. Errors: "failed to open
// render preview PNG: ...", "failed to detect render preview image format:
// ...", "failed to decode render preview image: ...".
util::Result<ContrastSeed, std::string> estimate_render_contrast(const std::string& png_path);

// An 8-bit grey image, rows top to bottom.
struct GreyImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height bytes

  bool operator==(const GreyImage&) const = default;
};

inline constexpr std::uint32_t kPreviewWidth = 240;
inline constexpr std::uint32_t kPreviewHeight = 320;
inline constexpr std::uint32_t kGridRows = 16;
inline constexpr std::uint32_t kGridColumns = 12;
inline constexpr std::size_t kHeaderCellCount = 36;
inline constexpr std::uint32_t kHeaderBandRows = 58;

// Errors: "failed to open preview PNG: ...", "failed to detect preview image
// format: ...", "failed to decode preview image: ...".
util::Result<GreyImage, std::string> load_preview_png(const std::string& path);

// Integer luma of RGBA pixels; alpha is ignored.
GreyImage grey_from_rgba(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);

// Stretches to the given size with a triangle filter of support 1, edges
// clamped. A source without pixels gives a white (blank) image.
GreyImage resample_grey(const GreyImage& image, std::uint32_t width, std::uint32_t height);

// 192 flags in row order (16 row bands by 12 column bands); empty for an
// image of zero width or height.
std::vector<bool> compute_occupancy_grid(const GreyImage& image);

struct SparsePagePair {
  bool sparse_source_page = false;
  bool header_omission_detected = false;
  double source_ink_ratio = 0.0;
  double render_ink_ratio = 0.0;
  double source_header_ink_ratio = 0.0;
  double render_header_ink_ratio = 0.0;
  std::uint64_t source_header_occupied_cells = 0;
  std::uint64_t render_header_occupied_cells = 0;
  std::uint64_t missing_header_cell_count = 0;
  double header_omission_ratio = 0.0;
  std::string verdict;
  std::string confidence;
  std::string message;

  bool operator==(const SparsePagePair&) const = default;
};

// Compares two previews of any size (each is normalised to 240 x 320).
SparsePagePair compare_sparse_page_pair(const GreyImage& source, const GreyImage& render);

// Loads the source, then the render, and compares them.
util::Result<SparsePagePair, std::string> sparse_page_visual_pair(const std::string& source_png_path,
                                                                  const std::string& render_png_path);

}  // namespace qv::a11y
