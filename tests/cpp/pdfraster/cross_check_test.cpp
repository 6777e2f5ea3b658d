/*
 * Drawing commands are written to a PDF by the program's own writer, then the file is drawn twice,
 * by pdftoppm and by the renderer under test, and the two results are compared page by page. Each
 * case passes through written_pdf and then expect_close_to_reference, so a mismatch can come from
 * the writer as well as from the renderer. Both sides draw at 150, which keeps their pages
 * comparable. Without pdftoppm the comparison is skipped.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "font/font_registry.h"
#include "pdf/document.h"
#include "pdfraster_support.h"
#include "image/encode.h"
#include "raster/raster.h"
#include "util/base64.h"

namespace qv::raster::pdftest {
namespace {

using canvas::Command;
using canvas::Pt;
namespace cmd = canvas::cmd;
namespace shading = canvas::shading;

// Adds half a unit away from zero because the cast alone cuts towards zero: -1.2346 becomes
// -1234.6, then -1235.1, and is stored as -1235 thousandths.
Pt pt(double v) { return Pt::from_milli(static_cast<__int128>(v * 1000.0 + (v < 0 ? -0.5 : 0.5))); }
Command rect(double x, double y, double w, double h) { return cmd::DrawRect{pt(x), pt(y), pt(w), pt(h)}; }
Command fill(float r, float g, float b) { return cmd::SetFillColor{{r, g, b}}; }

const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Pages must select the font as "TestFace", the name it is registered under here. A failed write
// is recorded by EXPECT but does not stop the test: the caller then gets an empty string.
std::string written_pdf(const std::vector<std::vector<Command>>& pages, double w = 400, double h = 500) {
  auto fonts = std::make_shared<font::FontRegistry>();
  const std::string face = qv::testing::read_all(kDejaVu);
  EXPECT_TRUE(fonts->register_bytes(std::vector<std::uint8_t>(face.begin(), face.end()), "TestFace",
                                    font::FontSourceKind::Bytes));
  canvas::Document doc;
  doc.page_size = {pt(w), pt(h)};
  for (const auto& p : pages) doc.pages.push_back({p});
  auto bytes = pdf::write_pdf(doc, fonts, pdf::PdfOptions{});
  EXPECT_TRUE(bytes.has_value());
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// GTEST_SKIP and the ASSERT below return from this helper only, so a loop in the calling test
// still goes on to its next case.
void expect_close_to_reference(const std::string& pdf, const std::string& what) {
  auto ref = reference_pages(pdf, 150);
  if (!ref) GTEST_SKIP() << "pdftoppm is not installed";
  auto ours = render_pdf(pdf, 150);
  // This must be fatal: the loop below uses one index for both page lists.
  ASSERT_EQ(ours.size(), ref->size()) << what;
  // Set the variable to an existing directory to keep each PDF and a PNG of its first page. `what`
  // becomes the file name, so it has to be unique among the cases and free of slashes.
  if (const char* dir = std::getenv("QV_PDFRASTER_DUMP")) {
    qv::testing::run_command("true");
    std::ofstream(std::string(dir) + "/" + what + ".pdf", std::ios::binary) << pdf;
    auto pngs = rasterize_pdf_bytes_png_pages(qv::testing::bytes_of(pdf), 150, nullptr, true);
    if (pngs && !pngs->empty()) {
      std::ofstream(std::string(dir) + "/" + what + ".png", std::ios::binary)
          .write(reinterpret_cast<const char*>(pngs->front().data()), static_cast<std::streamsize>(pngs->front().size()));
    }
  }
  for (std::size_t i = 0; i < ours.size(); ++i) {
    const Difference d = compare(ours[i], (*ref)[i]);
    EXPECT_LT(d.mean, 3.0) << what << " page " << i;
    // A small missing shape hardly moves the mean of a mostly blank page, so the worst block has
    // its own limit.
    EXPECT_LT(d.worst_block, 64.0) << what << " page " << i;
  }
}

// Our own files, read back and drawn, agree with an independent reader:
// nothing missing or moved, only anti-aliasing differences.
TEST(PdfRasterCrossCheck, OurFilesAgreeWithAnIndependentReader) {
  const Command text_font = cmd::SetFontName{"TestFace"};
  struct Case {
    const char* what;
    std::vector<Command> page;
  } cases[] = {
      {"rectangles and text",
       {fill(0.9f, 0.2f, 0.1f), rect(20, 20, 200, 80), fill(0, 0, 0), text_font, cmd::SetFontSize{pt(24)},
        cmd::DrawString{pt(30), pt(140), "Quirevane raster"}, cmd::SetFontSize{pt(10)},
        cmd::DrawString{pt(30), pt(200), "small text, second line"}}},
      {"dashes and curves",
       {cmd::SetStrokeColor{{0, 0, 0}}, cmd::SetLineWidth{pt(4)}, cmd::SetDash{{pt(10), pt(5)}, pt(0)},
        cmd::MoveTo{pt(20), pt(300)}, cmd::LineTo{pt(380), pt(330)}, cmd::Stroke{}, cmd::SetDash{{}, pt(0)},
        cmd::MoveTo{pt(100), pt(360)}, cmd::CurveTo{pt(150), pt(300), pt(250), pt(420), pt(300), pt(360)},
        cmd::ClosePath{}, cmd::SetFillColor{{0.2f, 0.6f, 0.3f}}, cmd::FillStroke{}}},
      {"shadings",
       {cmd::SaveState{}, cmd::ClipRect{pt(40), pt(40), pt(300), pt(100)},
        cmd::ShadingFill{shading::Axial{40, 40, 340, 40, {{0, {0, 0.5f, 1}}, {0.5f, {1, 0, 0}}, {1, {1, 1, 0}}}}},
        cmd::RestoreState{}, cmd::SaveState{}, cmd::ClipRect{pt(40), pt(200), pt(200), pt(200)},
        cmd::ShadingFill{shading::Radial{140, 300, 0, 140, 300, 100, {{0, {1, 1, 1}}, {1, {0, 0, 0.6f}}}}},
        cmd::RestoreState{}}},
      {"opacity and transforms",
       {cmd::SetOpacity{0.5f, 0.5f}, fill(0, 0, 1), rect(150, 50, 100, 100), cmd::SetOpacity{1, 1},
        cmd::Translate{pt(200), pt(100)}, cmd::Rotate{0.3f}, fill(0, 0, 0), text_font, cmd::SetFontSize{pt(18)},
        cmd::DrawString{pt(0), pt(250), "turned"}, cmd::Scale{1.5f, 0.75f}, fill(0.5f, 0, 0.5f),
        rect(0, 300, 40, 40)}},
      {"forms",
       {cmd::DefineForm{"f1", pt(100), pt(60), {fill(0, 0.6f, 0), rect(0, 0, 100, 60), fill(1, 1, 1), rect(10, 10, 30, 30)}},
        cmd::DrawForm{pt(20), pt(20), pt(100), pt(60), "f1"}, cmd::DrawForm{pt(200), pt(300), pt(150), pt(90), "f1"},
        cmd::DefineIsolatedForm{"f2", pt(80), pt(80), {fill(1, 0, 0), rect(0, 0, 80, 80)}},
        cmd::SetOpacity{0.5f, 0.5f}, cmd::DrawForm{pt(250), pt(40), pt(80), pt(80), "f2"}}},
  };
  // Each case becomes a document of one page, so graphics state set by one case cannot reach the
  // next.
  for (const Case& c : cases) expect_close_to_reference(written_pdf({c.page}), c.what);
}

TEST(PdfRasterCrossCheck, ImagesWithAlphaAgreeWithAnIndependentReader) {
  // Four quadrants of an RGBA image: our writer stores the colours with a
  // soft mask. Large enough that smoothing differences stay at the seams.
  image::RgbaImage img;
  img.width = 32;
  img.height = 32;
  // In the order top left, top right, bottom left, bottom right. The last one is yellow with alpha
  // 0: if its colour shows up, the mask was lost.
  const std::uint8_t quadrant[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 255}, {255, 255, 0, 0}};
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      // Integer division picks the quadrant: x 20, y 5 gives 0 * 2 + 1, the half-transparent
      // green.
      const auto& q = quadrant[(y / 16) * 2 + x / 16];
      img.pixels.insert(img.pixels.end(), q, q + 4);
    }
  }
  auto png = image::encode_png(img);
  ASSERT_TRUE(png.has_value());
  const std::string uri = "data:image/png;base64," + util::base64_encode(*png);
  // The grey bar is drawn first and lies under the upper part of the image's bottom half. It must
  // be hidden by the opaque blue and show through the transparent quadrant.
  const std::vector<Command> page{fill(0.2f, 0.2f, 0.2f), rect(0, 200, 400, 40),
                                  cmd::DrawImage{pt(50), pt(100), pt(200), pt(200), uri}};
  expect_close_to_reference(written_pdf({page}), "soft-masked image");
}

}  // namespace
}  // namespace qv::raster::pdftest
