/*
 * Draws one page twice, once with the raster code and once by writing a PDF and letting pdftoppm
 * render it, then compares the pixels. The page mixes fills, a clipped gradient, dashes, curves,
 * opacity, text and transforms, so a disagreement in any of them raises the mean difference. Both
 * paths use the same font registry and the same resolution.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "font/font_registry.h"
#include "pdf/document.h"
#include "raster_support.h"
#include "test_paths.h"

namespace qv::raster::test {
namespace {

namespace shading = canvas::shading;

// Pages drawn by us and by an independent reader of our PDF for the same
// document agree up to anti-aliasing differences.
TEST(RasterCrossCheck, AgreesWithTheRenderedPdf) {
  // The one registry serves both the PDF writer and the raster code, so the text is set in the
  // same face on either side.
  auto fonts = std::make_shared<font::FontRegistry>();
  ASSERT_TRUE(fonts->register_bytes(read_bytes(kDejaVuSans), "TestFace", font::FontSourceKind::Bytes));
  const std::vector<Command> page{
      fill_color(0.9f, 0.2f, 0.1f), rect(20, 20, 200, 80),
      cmd::SaveState{}, cmd::ClipRect{pt(40), pt(140), pt(300), pt(100)},
      cmd::ShadingFill{shading::Axial{40, 140, 340, 140, {{0, {0, 0.5f, 1}}, {1, {1, 1, 0}}}}},
      cmd::RestoreState{},
      cmd::SetStrokeColor{{0, 0, 0}}, cmd::SetLineWidth{pt(4)}, cmd::SetDash{{pt(10), pt(5)}, pt(0)},
      cmd::MoveTo{pt(20), pt(300)}, cmd::LineTo{pt(380), pt(330)}, cmd::Stroke{},
      cmd::SetDash{{}, pt(0)},
      cmd::MoveTo{pt(100), pt(360)}, cmd::CurveTo{pt(150), pt(300), pt(250), pt(420), pt(300), pt(360)},
      cmd::ClosePath{}, cmd::SetFillColor{{0.2f, 0.6f, 0.3f}}, cmd::FillStroke{},
      cmd::SetOpacity{0.5f, 0.5f}, fill_color(0, 0, 1), rect(150, 50, 100, 100),
      cmd::SetOpacity{1, 1}, fill_color(0, 0, 0), cmd::SetFontName{"TestFace"}, cmd::SetFontSize{pt(24)},
      cmd::DrawString{pt(30), pt(440), "Quirevane raster"},
      cmd::Translate{pt(300), pt(100)}, cmd::Rotate{0.3f}, cmd::Scale{1.5f, 0.75f},
      fill_color(0.5f, 0, 0.5f), rect(0, 400, 40, 40),
  };
  const canvas::Document doc = document(400, 500, {page});

  pdf::PdfOptions options;
  auto bytes = pdf::write_pdf(doc, fonts, options);
  ASSERT_TRUE(bytes.has_value());
  const auto dir = std::filesystem::path(QV_BINARY_DIR) / ("raster-cross-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // The stream must be closed before pdftoppm opens the file, hence the inner block.
    std::ofstream out(dir / "doc.pdf", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
  // The resolution has to match the 150 passed to render below, and -singlefile keeps the page
  // number out of the name, giving ref.png.
  const std::string command = "pdftoppm -r 150 -png -singlefile '" + (dir / "doc.pdf").string() + "' '" +
                              (dir / "ref").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto ref_png = read_bytes(dir / "ref.png");
  std::filesystem::remove_all(dir);
  auto ref = image::decode_image(ref_png);
  ASSERT_TRUE(ref.has_value());

  auto ours = render(doc, 150, fonts.get());
  ASSERT_EQ(ours.size(), 1u);
  const image::RgbaImage& a = ours[0].rgba;
  const image::RgbaImage& b = ref->rgba;
  // The reader rounds partial pixels up: compare the common area.
  ASSERT_LE(b.width - a.width, 1u);
  ASSERT_LE(b.height - a.height, 1u);
  double total = 0;
  for (std::uint32_t y = 0; y < a.height; ++y) {
    for (std::uint32_t x = 0; x < a.width; ++x) {
      // The images may differ in width, so each needs its own row length in the index.
      const std::size_t i = (std::size_t{y} * a.width + x) * 4, j = (std::size_t{y} * b.width + x) * 4;
      for (int c = 0; c < 3; ++c) total += std::abs(int{a.pixels[i + c]} - int{b.pixels[j + c]});
    }
  }
  // The mean is taken over the three colour channels on their 0 to 255 scale; alpha is left out.
  const double mean = total / (static_cast<double>(a.width) * a.height * 3);
  EXPECT_LT(mean, 2.0);
}

}  // namespace
}  // namespace qv::raster::test
