#include "a11y/report/render_checks.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "image/decode.h"
#include "image/format.h"
#include "util/io_error.h"

namespace qv::a11y {
namespace {

struct ImageMessages {
  std::string_view open;
  std::string_view detect;
  std::string_view decode;
};

constexpr ImageMessages kContrastMessages{"failed to open render preview PNG: ",
                                          "failed to detect render preview image format: ",
                                          "failed to decode render preview image: "};
constexpr ImageMessages kPreviewMessages{"failed to open preview PNG: ", "failed to detect preview image format: ",
                                         "failed to decode preview image: "};

std::optional<image::ImageFormat> format_of_extension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  static constexpr std::pair<std::string_view, image::ImageFormat> kExtensions[] = {
      {"png", image::ImageFormat::Png},   {"apng", image::ImageFormat::Png},  {"jpg", image::ImageFormat::Jpeg},
      {"jpeg", image::ImageFormat::Jpeg}, {"jpe", image::ImageFormat::Jpeg},  {"jfif", image::ImageFormat::Jpeg},
      {"gif", image::ImageFormat::Gif},   {"webp", image::ImageFormat::WebP}, {"tif", image::ImageFormat::Tiff},
      {"tiff", image::ImageFormat::Tiff}, {"bmp", image::ImageFormat::Bmp},   {"ico", image::ImageFormat::Ico},
      {"qoi", image::ImageFormat::Qoi},   {"ff", image::ImageFormat::Farbfeld},
  };
  for (const auto& [name, format] : kExtensions) {
    if (ext == name) return format;
  }
  return std::nullopt;
}

// Longer files are refused: a device such as /dev/zero would otherwise be
// read without end.
constexpr std::size_t kMaxImageFileBytes = std::size_t{1} << 28;

// Opens and reads the whole file.
util::Result<std::vector<std::uint8_t>, std::string> read_image_file(const std::string& path,
                                                                    const ImageMessages& messages) {
  // Non-blocking, so that opening a FIFO cannot wait for a writer. Devices
  // and FIFOs are refused (a device such as /dev/zero never ends); a
  // directory opens and fails at its first read, as a read error.
  // The system would stop reading the name at a NUL and open another file.
  if (path.find('\0') != std::string::npos) {
    return util::unexpected(std::string(messages.open) + "path contains a NUL byte");
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return util::unexpected(std::string(messages.open) + util::os_error_message(errno));
  std::vector<std::uint8_t> bytes;
  struct stat info {};
  const bool stat_failed = ::fstat(fd, &info) != 0;
  if (stat_failed || !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))) {
    const int code = stat_failed ? errno : EINVAL;
    ::close(fd);
    return util::unexpected(std::string(messages.open) + util::os_error_message(code));
  }
  if (info.st_size > 0) bytes.reserve(std::min(static_cast<std::size_t>(info.st_size), kMaxImageFileBytes + 1));
  std::uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return util::unexpected(std::string(messages.detect) + util::os_error_message(err));
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<std::size_t>(n) > kMaxImageFileBytes) {
      ::close(fd);
      return util::unexpected(std::string(messages.decode) + "image file larger than " +
                              std::to_string(kMaxImageFileBytes) + " bytes");
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  ::close(fd);
  return bytes;
}

// Reads the file and decodes it row by row into `receiver`, under the
// decoder's pixel cap, so a header claiming a huge size is refused before
// anything large is made. The format comes from the signature, else from
// the file's extension.
util::Status<std::string> decode_image_file(const std::string& path, const ImageMessages& messages,
                                            const image::RowReceiver& receiver, bool proportional_limit = false) {
  auto bytes = read_image_file(path, messages);
  if (!bytes) return util::unexpected(std::move(bytes.error()));
  const std::span<const std::uint8_t> data(*bytes);
  // Pixels in proportion to the file: a few hundred kilobytes of blank
  // rows cannot ask for hundreds of millions of pixels.
  const image::DecodeLimits limits = proportional_limit ? image::decode_limits_for_input(data.size())
                                                        : image::DecodeLimits{};
  std::optional<image::ImageFormat> format = image::sniff_format(data);
  if (!format) format = format_of_extension(path);
  // The previews carry a CRC-32 on every chunk; the Adler-32 over the whole
  // image data would only check the same bytes a second time.
  image::RowOptions options;
  options.verify_zlib_checksum = false;
  auto decoded = format ? image::decode_image_rows_as(data, *format, receiver, limits, options)
                        : image::decode_image_rows(data, receiver, limits, options);
  if (!decoded) return util::unexpected(std::string(messages.decode) + decoded.error().message);
  return util::Ok{};
}

const std::array<double, 256>& linear_table() {
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    for (int i = 0; i < 256; ++i) {
      const double c = i / 255.0;
      t[static_cast<std::size_t>(i)] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    return t;
  }();
  return table;
}

// (n - 1) * fraction rounded half away from zero, as an index into n items.
std::uint64_t percentile_index(std::uint64_t n, double fraction) {
  const double r = std::round(static_cast<double>(n - 1) * fraction);
  std::uint64_t index = 0;
  if (!(r > 0.0)) {
    index = 0;
  } else if (r >= 18446744073709551615.0) {
    index = std::numeric_limits<std::uint64_t>::max();
  } else {
    index = static_cast<std::uint64_t>(r);
  }
  return std::min(index, n - 1);
}

// Distinct luminances in ascending order with how many pixels have each.
struct LuminanceHistogram {
  std::vector<std::pair<double, std::uint64_t>> bins;

  // The element at `index` of the sorted list of every pixel's luminance.
  double at(std::uint64_t index) const {
    std::uint64_t seen = 0;
    for (const auto& [lum, count] : bins) {
      seen += count;
      if (index < seen) return lum;
    }
    return bins.empty() ? 0.0 : bins.back().first;
  }
  std::uint64_t count_below(double threshold) const {
    std::uint64_t k = 0;
    for (const auto& [lum, count] : bins) {
      if (!(lum < threshold)) break;
      k += count;
    }
    return k;
  }
};

// Pixel counts per 24-bit colour: open addressing over a power-of-two
// table that doubles at half load, so its size follows the colours seen.
class ColourCounts {
 public:
  ColourCounts() : slots_(64) {}

  void add(std::uint32_t colour, std::uint64_t count) {
    std::size_t i = slot_of(colour);
    if (!slots_[i].used) {
      if ((size_ + 1) * 2 > slots_.size()) {
        grow();
        i = slot_of(colour);
      }
      slots_[i] = {colour, 0, true};
      ++size_;
    }
    slots_[i].count += count;
  }
  std::size_t size() const { return size_; }
  std::vector<std::pair<std::uint32_t, std::uint64_t>> entries() const {
    std::vector<std::pair<std::uint32_t, std::uint64_t>> out;
    out.reserve(size_);
    for (const Slot& s : slots_) {
      if (s.used) out.emplace_back(s.colour, s.count);
    }
    return out;
  }

 private:
  struct Slot {
    std::uint32_t colour = 0;
    std::uint64_t count = 0;
    bool used = false;
  };
  std::size_t slot_of(std::uint32_t colour) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = (colour * 2654435761u) & mask;
    while (slots_[i].used && slots_[i].colour != colour) i = (i + 1) & mask;
    return i;
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.size() * 2, Slot{});
    for (const Slot& s : old) {
      if (s.used) slots_[slot_of(s.colour)] = s;
    }
  }
  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

std::string two_decimals(double value) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  if (ec != std::errc()) return "nan";
  return std::string(buffer, end);
}

}  // namespace

double relative_luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const auto& lin = linear_table();
  return 0.2126 * lin[r] + 0.7152 * lin[g] + 0.0722 * lin[b];
}

double ink_threshold(double background) { return background > 0.9 ? background - 0.02 : background - 0.05; }

void apply_contrast_ratio(ContrastSeed& seed, double foreground, double ratio) {
  seed.foreground_luminance = foreground;
  seed.estimated_contrast_ratio = ratio;
  seed.confidence = "medium";
  if (ratio >= 4.5) {
    seed.verdict = "pass";
    seed.message = "Render-based contrast seed estimate is " + two_decimals(ratio) + ":1 (>= 4.5:1).";
  } else {
    seed.verdict = "warn";
    seed.message = "Render-based contrast seed estimate is " + two_decimals(ratio) +
                   ":1 (< 4.5:1); manual confirmation required.";
  }
}

namespace {

// The seed from the pixel counts per colour.
ContrastSeed seed_of(const ColourCounts& colours, std::uint32_t width, std::uint32_t height) {
  ContrastSeed seed;
  seed.width = width;
  seed.height = height;
  if (colours.size() == 0) {
    seed.verdict = "manual_needed";
    seed.confidence = "low";
    seed.message = "Render preview PNG has no opaque pixels; contrast could not be estimated.";
    return seed;
  }
  LuminanceHistogram histogram;
  histogram.bins.reserve(colours.size());
  std::uint64_t n = 0;
  for (const auto& [colour, count] : colours.entries()) {
    histogram.bins.emplace_back(relative_luminance(static_cast<std::uint8_t>(colour >> 16),
                                                   static_cast<std::uint8_t>(colour >> 8),
                                                   static_cast<std::uint8_t>(colour)),
                                count);
    n += count;
  }
  // Equal luminances from different colours may land in any order: they
  // read as the same value.
  std::sort(histogram.bins.begin(), histogram.bins.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });

  const double background = histogram.at(percentile_index(n, 0.98));
  const double threshold = ink_threshold(background);
  const std::uint64_t k = histogram.count_below(threshold);
  seed.opaque_pixel_count = n;
  seed.ink_pixel_count = k;
  seed.background_luminance = background;
  if (k < 32 || static_cast<double>(k) / static_cast<double>(n) < 0.0001) {
    seed.verdict = "manual_needed";
    seed.confidence = "low";
    seed.message = "Insufficient foreground signal in render preview PNG for contrast estimation.";
    return seed;
  }
  const double foreground = histogram.at(percentile_index(k, 0.05));
  const double ratio = (std::max(background, foreground) + 0.05) / (std::min(background, foreground) + 0.05);
  apply_contrast_ratio(seed, foreground, ratio);
  return seed;
}

// Counts the opaque pixels per colour, fed in runs of equal RGBA values (a
// text page is mostly one colour), and reads the seed from them. A histogram
// of colours rather than a list of every pixel: memory follows the number of
// distinct colours, and the percentiles come out the same.
class ContrastCounter {
 public:
  // `count` pixels of 8-bit RGBA.
  void add(const std::uint8_t* rgba, std::size_t count) {
    std::size_t i = 0;
    while (i < count) {
      const std::uint8_t* p = rgba + 4 * i;
      const std::uint32_t value = load32(p);
      const std::uint64_t two = (std::uint64_t{value} << 32) | value;
      std::size_t j = i + 1;
      while (j + 2 <= count && load64(rgba + 4 * j) == two) j += 2;
      while (j < count && load32(rgba + 4 * j) == value) ++j;
      if (p[3] != 0) add_run((std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2], j - i);
      i = j;
    }
  }

  ContrastSeed seed(std::uint32_t width, std::uint32_t height) {
    if (run_length_ > 0) colours_.add(run_colour_, run_length_);
    run_length_ = 0;
    return seed_of(colours_, width, height);
  }

 private:
  static std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  void add_run(std::uint32_t colour, std::uint64_t length) {
    if (run_length_ > 0 && colour == run_colour_) {
      run_length_ += length;
      return;
    }
    if (run_length_ > 0) colours_.add(run_colour_, run_length_);
    run_colour_ = colour;
    run_length_ = length;
  }

  ColourCounts colours_;
  std::uint32_t run_colour_ = 0;
  std::uint64_t run_length_ = 0;
};

// Integer luma of `count` RGBA pixels: (299 R + 587 G + 114 B + 500) / 1000.
void grey_row(const std::uint8_t* rgba, std::uint8_t* grey, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t v = 299u * rgba[4 * i] + 587u * rgba[4 * i + 1] + 114u * rgba[4 * i + 2] + 500u;
    // v / 1000 exactly for v up to 255500: floor(floor(v / 8) / 125), and
    // below 31938 the multiplier 134218 / 2^24 errs by less than 1 / 125.
    grey[i] = static_cast<std::uint8_t>(((v >> 3) * 134218u) >> 24);
  }
}

}  // namespace

ContrastSeed estimate_contrast_rgba(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  ContrastCounter counter;
  const std::size_t pixels = std::min<std::size_t>(rgba.size() / 4, std::size_t{width} * height);
  counter.add(rgba.data(), pixels);
  return counter.seed(width, height);
}

util::Result<ContrastSeed, std::string> estimate_render_contrast(const std::string& png_path) {
  ContrastCounter counter;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  const image::RowReceiver receiver{[&](std::uint32_t w, std::uint32_t h) {
                                      width = w;
                                      height = h;
                                      counter = ContrastCounter();
                                    },
                                    [&](std::uint32_t, std::span<const std::uint8_t> row) {
                                      counter.add(row.data(), row.size() / 4);
                                    }};
  auto decoded = decode_image_file(png_path, kContrastMessages, receiver);
  if (!decoded) return util::unexpected(std::move(decoded.error()));
  return counter.seed(width, height);
}

GreyImage grey_from_rgba(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  GreyImage grey;
  const std::size_t pixels = std::size_t{width} * height;
  if (rgba.size() / 4 < pixels) return grey;
  grey.width = width;
  grey.height = height;
  grey.pixels.resize(pixels);
  grey_row(rgba.data(), grey.pixels.data(), pixels);
  return grey;
}

util::Result<GreyImage, std::string> load_preview_png(const std::string& path) {
  GreyImage grey;
  // Rows append to storage reserved up front, so memory follows the rows
  // that actually decode.
  const image::RowReceiver receiver{[&](std::uint32_t w, std::uint32_t h) {
                                      grey.width = w;
                                      grey.height = h;
                                      grey.pixels.clear();
                                      grey.pixels.reserve(std::size_t{w} * h);
                                    },
                                    [&](std::uint32_t, std::span<const std::uint8_t> row) {
                                      const std::size_t n = row.size() / 4;
                                      const std::size_t at = grey.pixels.size();
                                      grey.pixels.resize(at + n);
                                      grey_row(row.data(), grey.pixels.data() + at, n);
                                    }};
  auto decoded = decode_image_file(path, kPreviewMessages, receiver);
  if (!decoded) return util::unexpected(std::move(decoded.error()));
  return grey;
}

namespace {

// The taps of one output coordinate: the first source index and normalised
// weights of the source samples it reads.
struct Taps {
  std::size_t first = 0;
  std::vector<float> weights;
};

// One output row filtered across from a row of source sums. Weights are
// non-negative and sum to 1, so each sum lies in 0..255 up to rounding error.
void filter_row_across(const float* src, const std::vector<Taps>& across, std::uint8_t* dst) {
  for (std::size_t x = 0; x < across.size(); ++x) {
    const Taps& taps = across[x];
    float acc = 0.0f;
    for (std::size_t i = 0; i < taps.weights.size(); ++i) acc += taps.weights[i] * src[taps.first + i];
    dst[x] = static_cast<std::uint8_t>(std::clamp(acc + 0.5f, 0.0f, 255.0f));
  }
}

// A triangle of support 1, widened by the ratio when shrinking so that every
// source sample contributes; windows are cut at the edges and renormalised.
std::vector<Taps> triangle_taps(std::uint32_t source, std::uint32_t target) {
  std::vector<Taps> out(target);
  const double ratio = static_cast<double>(source) / static_cast<double>(target);
  const double scale = std::max(ratio, 1.0);
  const double support = scale;
  for (std::uint32_t x = 0; x < target; ++x) {
    const double centre = (x + 0.5) * ratio;
    const auto lo = static_cast<std::int64_t>(std::floor(centre - support));
    const auto hi = static_cast<std::int64_t>(std::ceil(centre + support));
    const std::int64_t left = std::clamp<std::int64_t>(lo, 0, std::int64_t{source} - 1);
    const std::int64_t right = std::clamp<std::int64_t>(hi, left + 1, std::int64_t{source});
    Taps& taps = out[x];
    taps.first = static_cast<std::size_t>(left);
    double sum = 0.0;
    std::vector<double> raw;
    for (std::int64_t i = left; i < right; ++i) {
      const double t = std::abs((static_cast<double>(i) + 0.5 - centre) / scale);
      const double w = t < 1.0 ? 1.0 - t : 0.0;
      raw.push_back(w);
      sum += w;
    }
    if (sum <= 0.0) {
      // Only when a window holds no weight at all: take the nearest sample.
      raw.assign(raw.size(), 0.0);
      const auto nearest = std::clamp<std::int64_t>(static_cast<std::int64_t>(centre), left, right - 1);
      raw[static_cast<std::size_t>(nearest - left)] = 1.0;
      sum = 1.0;
    }
    taps.weights.reserve(raw.size());
    for (double w : raw) taps.weights.push_back(static_cast<float>(w / sum));
  }
  return out;
}

}  // namespace

GreyImage resample_grey(const GreyImage& image, std::uint32_t width, std::uint32_t height) {
  GreyImage out;
  out.width = width;
  out.height = height;
  if (image.width == 0 || image.height == 0 ||
      image.pixels.size() != std::size_t{image.width} * image.height) {
    out.pixels.assign(std::size_t{width} * height, 255);
    return out;
  }
  if (width == 0 || height == 0) return out;
  const std::vector<Taps> across = triangle_taps(image.width, width);
  const std::vector<Taps> down = triangle_taps(image.height, height);
  // Vertical pass first: its inner loop runs along contiguous rows.
  const std::size_t source_width = image.width;
  std::vector<float> rows(source_width * height, 0.0f);
  for (std::uint32_t y = 0; y < height; ++y) {
    const Taps& taps = down[y];
    float* dst = rows.data() + std::size_t{y} * source_width;
    for (std::size_t i = 0; i < taps.weights.size(); ++i) {
      const float w = taps.weights[i];
      const std::uint8_t* src = image.pixels.data() + (taps.first + i) * source_width;
      for (std::size_t x = 0; x < source_width; ++x) dst[x] += w * static_cast<float>(src[x]);
    }
  }
  out.pixels.resize(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    const float* src = rows.data() + std::size_t{y} * source_width;
    filter_row_across(src, across, out.pixels.data() + std::size_t{y} * width);
  }
  return out;
}

namespace {

constexpr std::uint8_t kInkBelow = 245;

struct Band {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

Band band_of(std::uint64_t index, std::uint64_t bands, std::uint64_t size) {
  const std::uint64_t start = index * size / bands;
  const std::uint64_t end = std::min(std::max((index + 1) * size / bands, start + 1), size);
  return {start, end};
}

double ink_ratio(const GreyImage& image, std::uint32_t rows) {
  const std::size_t count = std::size_t{std::min(rows, image.height)} * image.width;
  if (count == 0) return 0.0;
  std::uint64_t ink = 0;
  for (std::size_t i = 0; i < count; ++i) ink += image.pixels[i] < kInkBelow ? 1 : 0;
  return static_cast<double>(ink) / static_cast<double>(count);
}

GreyImage normalised(const GreyImage& image) {
  if (image.width == kPreviewWidth && image.height == kPreviewHeight &&
      image.pixels.size() == std::size_t{kPreviewWidth} * kPreviewHeight) {
    return image;
  }
  return resample_grey(image, kPreviewWidth, kPreviewHeight);
}

}  // namespace

std::vector<bool> compute_occupancy_grid(const GreyImage& image) {
  std::vector<bool> grid;
  if (image.width == 0 || image.height == 0 || image.pixels.size() != std::size_t{image.width} * image.height) {
    return grid;
  }
  grid.reserve(std::size_t{kGridRows} * kGridColumns);
  for (std::uint64_t d = 0; d < kGridRows; ++d) {
    const Band rows = band_of(d, kGridRows, image.height);
    for (std::uint64_t c = 0; c < kGridColumns; ++c) {
      const Band cols = band_of(c, kGridColumns, image.width);
      std::uint64_t pixels = 0;
      std::uint64_t ink = 0;
      for (std::uint64_t y = rows.start; y < rows.end; ++y) {
        const std::uint8_t* row = image.pixels.data() + y * image.width;
        for (std::uint64_t x = cols.start; x < cols.end; ++x) {
          ++pixels;
          ink += row[x] < kInkBelow ? 1 : 0;
        }
      }
      grid.push_back(pixels > 0 && static_cast<double>(ink) / static_cast<double>(pixels) >= 0.01);
    }
  }
  return grid;
}

SparsePagePair compare_sparse_page_pair(const GreyImage& source_image, const GreyImage& render_image) {
  const GreyImage source = normalised(source_image);
  const GreyImage render = normalised(render_image);
  SparsePagePair out;
  out.source_ink_ratio = ink_ratio(source, source.height);
  out.render_ink_ratio = ink_ratio(render, render.height);
  out.source_header_ink_ratio = ink_ratio(source, kHeaderBandRows);
  out.render_header_ink_ratio = ink_ratio(render, kHeaderBandRows);
  out.sparse_source_page = out.source_ink_ratio <= 0.12;

  const std::vector<bool> source_grid = compute_occupancy_grid(source);
  const std::vector<bool> render_grid = compute_occupancy_grid(render);
  for (std::size_t i = 0; i < kHeaderCellCount; ++i) {
    const bool in_source = i < source_grid.size() && source_grid[i];
    const bool in_render = i < render_grid.size() && render_grid[i];
    out.source_header_occupied_cells += in_source ? 1 : 0;
    out.render_header_occupied_cells += in_render ? 1 : 0;
    out.missing_header_cell_count += in_source && !in_render ? 1 : 0;
  }
  const std::uint64_t s = out.source_header_occupied_cells;
  const std::uint64_t m = out.missing_header_cell_count;
  out.header_omission_ratio = s == 0 ? 0.0 : static_cast<double>(m) / static_cast<double>(s);
  const std::string counts = std::to_string(m) + " of " + std::to_string(s);

  out.confidence = "medium";
  if (!out.sparse_source_page) {
    out.verdict = "not_applicable";
    out.message = "Source page is not sparse enough for sparse-page header omission diagnostics.";
  } else if (s < 4 && out.source_header_ink_ratio < 0.01) {
    out.verdict = "not_applicable";
    out.message = "Sparse-page source does not contain a prominent header cluster to compare.";
  } else if (m >= 4 && out.header_omission_ratio >= 0.5 &&
             out.render_header_ink_ratio <= std::max(0.65 * out.source_header_ink_ratio, 0.0025)) {
    out.verdict = "fail";
    out.confidence = "high";
    out.header_omission_detected = true;
    out.message = "Sparse-page header omission detected: " + counts + " source header cells are missing in the render.";
  } else if (out.header_omission_ratio >= 0.3) {
    out.verdict = "warn";
    out.message = "Sparse-page header drift detected: " + counts + " source header cells are missing in the render.";
  } else {
    out.verdict = "pass";
    out.message = "Sparse-page header cluster is materially preserved in the render preview.";
  }
  return out;
}

namespace {

// Memory the row folding below may hold for one image: the filter taps
// and the output rows still being summed.
constexpr std::uint64_t kMaxFoldBytes = std::uint64_t{64} << 20;

// A preview decoded straight into its normalised 240 x 320 form, with the
// result resample_grey gives for the whole image: each arriving row is
// added to the output rows whose vertical taps read it (in source order,
// as the whole-image pass adds them), and an output row is filtered across
// and its sums dropped once its last source row has arrived. Memory follows
// the output rows still open, not the image.
class PreviewFolder {
 public:
  util::Status<std::string> start(std::uint32_t width, std::uint32_t height) {
    *this = PreviewFolder();
    width_ = width;
    height_ = height;
    direct_ = width == kPreviewWidth && height == kPreviewHeight;
    if (direct_ || width == 0 || height == 0) {
      if (direct_) out_.pixels.reserve(std::size_t{width} * height);
      return util::Ok{};
    }
    // The most output rows open at once: those whose taps began at or
    // before a source row and end after it.
    std::vector<std::int64_t> opens(std::size_t{height} + 1, 0);
    const std::vector<Taps> down = triangle_taps(height, kPreviewHeight);
    for (const Taps& t : down) {
      opens[t.first] += 1;
      opens[std::min<std::size_t>(t.first + t.weights.size(), height)] -= 1;
    }
    std::int64_t open = 0, most = 0;
    for (std::int64_t d : opens) most = std::max(most, open += d);
    const std::uint64_t need = (std::uint64_t{width} * 2 + std::uint64_t{height} * 2 + 4096) * sizeof(float) +
                               static_cast<std::uint64_t>(most) * width * sizeof(float);
    if (need > kMaxFoldBytes) {
      return util::unexpected("image of " + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels needs more than " + std::to_string(kMaxFoldBytes) + " bytes to compare");
    }
    down_ = down;
    across_ = triangle_taps(width, kPreviewWidth);
    sums_.resize(kPreviewHeight);
    out_.pixels.assign(std::size_t{kPreviewWidth} * kPreviewHeight, 0);
    grey_.resize(width);
    return util::Ok{};
  }

  void row(std::uint32_t y, std::span<const std::uint8_t> rgba) {
    if (y != rows_ || rgba.size() / 4 < width_) return;
    ++rows_;
    if (direct_) {
      const std::size_t at = out_.pixels.size();
      out_.pixels.resize(at + width_);
      grey_row(rgba.data(), out_.pixels.data() + at, width_);
      return;
    }
    if (width_ == 0 || height_ == 0) return;
    grey_row(rgba.data(), grey_.data(), width_);
    // The output rows reading source row y form one run, as the taps'
    // first rows only grow.
    while (next_open_ < kPreviewHeight && down_[next_open_].first + down_[next_open_].weights.size() <= y) {
      ++next_open_;
    }
    for (std::uint32_t o = next_open_; o < kPreviewHeight && down_[o].first <= y; ++o) {
      const Taps& taps = down_[o];
      const std::size_t i = y - taps.first;
      if (i >= taps.weights.size()) continue;
      std::vector<float>& acc = sums_[o];
      if (acc.empty()) acc.assign(width_, 0.0f);
      const float w = taps.weights[i];
      for (std::size_t x = 0; x < width_; ++x) acc[x] += w * static_cast<float>(grey_[x]);
      if (i + 1 == taps.weights.size()) finish_row(o);
    }
  }

  GreyImage take() {
    if (direct_ && out_.pixels.size() == std::size_t{width_} * height_) {
      out_.width = width_;
      out_.height = height_;
      return std::move(out_);
    }
    if (direct_ || width_ == 0 || height_ == 0 || rows_ != height_) {
      // As the whole-image pass treats an image without all its pixels.
      GreyImage blank;
      blank.width = kPreviewWidth;
      blank.height = kPreviewHeight;
      blank.pixels.assign(std::size_t{kPreviewWidth} * kPreviewHeight, 255);
      return blank;
    }
    out_.width = kPreviewWidth;
    out_.height = kPreviewHeight;
    return std::move(out_);
  }

 private:
  void finish_row(std::uint32_t o) {
    const float* src = sums_[o].data();
    filter_row_across(src, across_, out_.pixels.data() + std::size_t{o} * kPreviewWidth);
    std::vector<float>().swap(sums_[o]);
  }

  std::uint32_t width_ = 0, height_ = 0, rows_ = 0, next_open_ = 0;
  bool direct_ = false;
  std::vector<Taps> down_, across_;
  std::vector<std::vector<float>> sums_;
  std::vector<std::uint8_t> grey_;
  GreyImage out_;
};

util::Result<GreyImage, std::string> load_normalised_preview(const std::string& path) {
  PreviewFolder folder;
  std::optional<std::string> refused;
  const image::RowReceiver receiver{[&](std::uint32_t w, std::uint32_t h) {
                                      if (auto r = folder.start(w, h); !r) refused = std::move(r.error());
                                    },
                                    [&](std::uint32_t y, std::span<const std::uint8_t> row) {
                                      if (!refused) folder.row(y, row);
                                    }};
  auto decoded = decode_image_file(path, kPreviewMessages, receiver, true);
  if (refused) return util::unexpected(std::string(kPreviewMessages.decode) + *refused);
  if (!decoded) return util::unexpected(std::move(decoded.error()));
  return folder.take();
}

}  // namespace

util::Result<SparsePagePair, std::string> sparse_page_visual_pair(const std::string& source_png_path,
                                                                  const std::string& render_png_path) {
  auto source = load_normalised_preview(source_png_path);
  if (!source) return util::unexpected(std::move(source.error()));
  auto render = load_normalised_preview(render_png_path);
  if (!render) return util::unexpected(std::move(render.error()));
  return compare_sparse_page_pair(*source, *render);
}

}  // namespace qv::a11y
