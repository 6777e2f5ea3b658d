// Transformed boxes written to PDF and rendered by an independent reader land
// where a browser puts them.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "container_support.h"
#include "image/decode.h"
#include "pdf/document.h"
#include "test_paths.h"

namespace qv::layout::testing {
namespace {

// The page is square, so this one value serves as width and height, and the rendered image is
// expected to be 200 pixels wide.
constexpr double kPage = 200;  // pt; rendered at 72 dpi, one pixel per point

enum class Paint { White, Red, Blue, Other };

struct Pixels {
  image::RgbaImage rgba;
  // Pixels are stored row by row with four bytes each: (25, 40) in an image 200 wide starts at
  // byte (40 * 200 + 25) * 4 = 32100. The coordinates must lie inside the image. The thresholds
  // leave room for small colour shifts, and a blend of two paints falls through to Other.
  Paint at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * rgba.width + static_cast<std::size_t>(x)) * 4;
    const int r = rgba.pixels[i], g = rgba.pixels[i + 1], b = rgba.pixels[i + 2];
    if (r > 230 && g > 230 && b > 230) return Paint::White;
    if (r > 200 && g < 60 && b < 60) return Paint::Red;
    if (r < 60 && g < 60 && b > 200) return Paint::Blue;
    return Paint::Other;
  }
};

std::optional<Pixels> render(const canvas::Document& doc) {
  auto bytes = pdf::write_pdf(doc, nullptr, pdf::PdfOptions{});
  // EXPECT plus an early return, since the fatal ASSERT macros cannot be used in a function that
  // returns a value.
  EXPECT_TRUE(bytes.has_value());
  if (!bytes) return std::nullopt;
  // The process id keeps test processes that run at the same time out of each other's directory.
  const auto dir = std::filesystem::path(QV_BINARY_DIR) / ("container-transform-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // The inner scope closes the stream, so the whole PDF is on disk before pdftoppm opens it.
    std::ofstream out(dir / "doc.pdf", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
  // With -singlefile the output is named exactly page.png, without a page number, which is the
  // name read back below.
  const std::string command =
      "pdftoppm -r 72 -png -singlefile '" + (dir / "doc.pdf").string() + "' '" + (dir / "page").string() + "'";
  const int rc = std::system(command.c_str());
  EXPECT_EQ(rc, 0);
  std::ifstream in(dir / "page.png", std::ios::binary);
  const std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)), {});
  // The PNG bytes are already in memory, so the directory can go before decoding, and it goes even
  // when decoding fails.
  std::filesystem::remove_all(dir);
  auto decoded = image::decode_image(png);
  EXPECT_TRUE(decoded.has_value());
  if (!decoded) return std::nullopt;
  EXPECT_EQ(decoded->rgba.width, static_cast<std::uint32_t>(kPage));
  return Pixels{decoded->rgba};
}

// A red box at (20, 20), 80 x 40 pt, whose left 10 pt are a blue border:
// the blue band shows which way the box turned.
canvas::Document page_with(std::vector<style::Transform> transforms) {
  ContainerFlowable c = container();
  // 70 pt of width plus the 10 pt left border give the 80 pt box. It covers x 20 to 100 and y 20
  // to 60, with blue up to x = 30, so its centre is (60, 40).
  c.edit_box().width = len(70);
  c.edit_box().height = len(40);
  c.edit_box().background = canvas::Color{1, 0, 0};
  c.edit_box().border_width[3] = len(10);
  c.edit_box().border_color[3] = canvas::Color{0, 0, 1};
  c.edit_box().transforms = std::move(transforms);
  Canvas canvas(pt(kPage), pt(kPage));
  c.draw(LayoutContext{}, canvas, pt(20), pt(20), pt(160), pt(160));
  return std::move(canvas).finish();
}

TEST(ContainerTransformPdf, BoxesLandAsInABrowser) {
  // A missing tool skips the test instead of failing it, as the renderer is an outside program.
  if (std::system("command -v pdftoppm > /dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm not available";
  using T = style::Transform;
  const float quarter = std::numbers::pi_v<float> / 2;
  struct Probe {
    int x, y;
    Paint paint;
  };
  struct Case {
    const char* what;
    std::vector<T> transforms;
    std::vector<Probe> probes;
  };
  // Probes stay at least 5 pixels away from any edge, so smoothing there cannot change the result.
  // In the last case the turned box covers y 0 to 80 and the shift takes it to 50 to 130, with
  // blue from 50 to 60. Translate stands first in the list, so its shift follows the page's axes
  // and not the turned ones.
  const Case cases[] = {
      {"untransformed", {}, {{25, 40, Paint::Blue}, {60, 40, Paint::Red}, {60, 10, Paint::White}}},
      // Clockwise about the centre (60, 40): 40 wide, 80 tall, blue on top.
      {"rotate 90deg",
       {T{T::Rotate{quarter}}},
       {{60, 5, Paint::Blue}, {60, 50, Paint::Red}, {60, 75, Paint::Red}, {25, 40, Paint::White},
        {60, 95, Paint::White}}},
      {"rotate 180deg",
       {T{T::Rotate{2 * quarter}}},
       {{95, 40, Paint::Blue}, {25, 40, Paint::Red}, {60, 40, Paint::Red}, {60, 70, Paint::White}}},
      {"translate",
       {T{T::Translate{len(30), len(50)}}},
       {{55, 90, Paint::Blue}, {100, 90, Paint::Red}, {25, 40, Paint::White}, {60, 40, Paint::White}}},
      // translate then rotate: the turned box moved 50 pt down.
      {"translate and rotate",
       {T{T::Translate{len(0), len(50)}}, T{T::Rotate{quarter}}},
       {{60, 55, Paint::Blue}, {60, 120, Paint::Red}, {60, 30, Paint::White}}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    const auto pixels = render(page_with(t.transforms));
    // Has to be fatal: the probes below dereference the optional. A failed render therefore ends
    // the test and leaves the remaining cases unrun.
    ASSERT_TRUE(pixels);
    for (const Probe& p : t.probes) {
      SCOPED_TRACE(::testing::Message() << "pixel " << p.x << "," << p.y);
      EXPECT_EQ(pixels->at(p.x, p.y), p.paint);
    }
  }
}

}  // namespace
}  // namespace qv::layout::testing
