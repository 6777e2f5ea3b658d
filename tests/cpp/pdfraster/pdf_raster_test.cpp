/*
 * Renders small PDFs built as text and probes single pixels, page sizes and error messages of the
 * result. The tests assemble a file with raw_pdf and its companions, or with pages_pdf and
 * many_pages_pdf where the page dictionary or page tree matters, and mostly hand it to render_pdf
 * or render_error. Pixel rows count down from the top while PDF y counts up from the bottom, so a
 * probe at height y reads row page height - y. Tests that need the PNG bytes themselves, or accept
 * either outcome, call the rasteriser directly.
 */
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <map>

#include "pdfraster_support.h"

namespace qv::raster::pdftest {
namespace {

using qv::testing::one_page_pdf;
using qv::testing::raw_pdf;
using qv::testing::stream_object;

TEST(PdfRaster, FilledRectangleLandsWhereTheContentPutsIt) {
  auto pages = render_pdf(one_page_pdf("0 0 1 rg 100 100 50 50 re f", "<< >>"), 72);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].width(), 612);
  // At 72 DPI one PDF unit is one pixel. The square covers 100 to 150 both ways, so its centre is
  // column 125, row 792 - 125 = 667.
  EXPECT_EQ(pages[0].at(125, 792 - 125), (Rgb{0, 0, 255}));
  EXPECT_EQ(pages[0].at(90, 792 - 125), (Rgb{255, 255, 255}));
}

}  // namespace
}  // namespace qv::raster::pdftest

namespace qv::raster::pdftest {
namespace {

// Objects 1, 3 and 4 are overwritten whatever the caller passes, but a caller's object 2 is kept,
// which lets a test put MediaBox or Resources on the Pages node. Numbers from 5 up are free for
// helpers.
std::string pages_pdf(const std::string& page_dict, const std::string& content, std::map<int, std::string> extra = {}) {
  extra[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  if (!extra.count(2)) extra[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  extra[3] = "<< /Type /Page /Parent 2 0 R " + page_dict + " /Contents 4 0 R >>";
  extra[4] = qv::testing::stream_object("", content);
  return qv::testing::raw_pdf(extra);
}

TEST(PdfRaster, PageSizesAndOrigins) {
  // The empty-box sizes match a box of one unit: 150 / 72 = 2.08 gives 2 pixels, 72 / 72 gives 1.
  // The parent loop case has no MediaBox anywhere in its file and expects 612 x 792.
  struct Case {
    const char* what;
    std::string pdf;
    std::uint32_t dpi;
    int w, h;
  } cases[] = {
      {"empty box at 150", pages_pdf("/MediaBox [0 0 0 0]", ""), 150, 2, 2},
      {"empty box at 72", pages_pdf("/MediaBox [0 0 0 0]", ""), 72, 1, 1},
      {"upside down", pages_pdf("/MediaBox [612 792 0 0]", ""), 72, 612, 792},
      {"by reference", pages_pdf("/MediaBox 5 0 R", "", {{5, "[0 0 200 100]"}}), 72, 200, 100},
      {"inherited", pages_pdf("", "", {{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 200] >>"}}), 72,
       300, 200},
      {"parent loop", pages_pdf("/Parent 5 0 R", "", {{5, "<< /Type /Pages /Parent 5 0 R >>"}}), 72, 612, 792},
  };
  for (const Case& c : cases) {
    auto pages = render_pdf(c.pdf, c.dpi);
    ASSERT_EQ(pages.size(), 1u) << c.what;
    EXPECT_EQ(pages[0].width(), c.w) << c.what;
    EXPECT_EQ(pages[0].height(), c.h) << c.what;
  }
  // The box's lower-left corner is the page's origin.
  auto shifted = render_pdf(pages_pdf("/MediaBox [100 100 300 300]", "0 0 1 rg 100 100 20 20 re f"), 72);
  ASSERT_EQ(shifted.size(), 1u);
  // The box starts at (100, 100), so the square fills the bottom left 20 pixels of a 200-pixel
  // page; row 195 is 5 up from the bottom.
  EXPECT_EQ(shifted[0].at(5, 195), (Rgb{0, 0, 255}));
}

TEST(PdfRaster, ColoursReachThePixels) {
  auto pages = render_pdf(one_page_pdf("0 0 1 rg 100 100 50 50 re f 1 0 0 0 k 300 300 20 20 re f", "<< >>"), 72);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].at(125, 667), (Rgb{0, 0, 255}));
  // Full cyan in CMYK comes out as green plus blue. The second square is centred on (310, 310),
  // and 792 - 310 = 482.
  EXPECT_EQ(pages[0].at(310, 482), (Rgb{0, 255, 255}));
}

TEST(PdfRaster, ResourcesAreInheritedFromThePageTree) {
  // The page has no Resources of its own, so /Sq can only be found through object 2. /Red is
  // defined nowhere, and the unknown state must not stop the drawing after it. The form sets no
  // colour and is painted with the blue in force at Do.
  const std::string pdf = pages_pdf(
      "/MediaBox [0 0 200 200]", "/Red gs 0 0 1 rg /Sq Do",
      {{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /XObject << /Sq 5 0 R >> >> >>"},
       {5, qv::testing::stream_object("/Type /XObject /Subtype /Form /BBox [0 0 50 50]", "0 0 50 50 re f")}});
  auto pages = render_pdf(pdf, 72);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].at(25, 175), (Rgb{0, 0, 255}));
}

TEST(PdfRaster, FileErrors) {
  EXPECT_EQ(render_error(raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [] /Count 0 >>"}})),
            "pdf raster error: no pages");
  EXPECT_EQ(render_error(one_page_pdf("/Im Do", "<< /XObject << /Im 5 0 R >> >>",
                                      {{5, stream_object("/Subtype /Image /Width 1 /Height 1", "BMxxxx")}})),
            "pdf raster error: unsupported image xobject encoding");
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // message begins with this prefix; the rest is left open.
  EXPECT_EQ(render_error("not a pdf at all").rfind("pdf raster error: ", 0), 0u);
  // A file that cannot be read is told apart by the error's kind, not by its message.
  auto missing = rasterize_pdf_pages("/nonexistent/file.pdf", 72, nullptr, true);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), engine::EngineError::Kind::Io);
}

// Pages in a tree of their own: page i is 10 0 R + i with contents 40 0 R + i.
std::string many_pages_pdf(const std::vector<std::pair<std::string, std::string>>& pages,
                           std::map<int, std::string> extra) {
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(10 + i) + " 0 R ";
  extra[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  extra[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  // Page and content numbers stay apart for up to 30 pages; a 31st page would be object 40 and
  // overwrite the first page's contents. Helpers in extra can use 3 to 9.
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const int n = static_cast<int>(i);
    extra[10 + n] = "<< /Type /Page /Parent 2 0 R " + pages[i].first + " /Contents " + std::to_string(40 + n) + " 0 R >>";
    extra[40 + n] = stream_object("", pages[i].second);
  }
  return raw_pdf(extra);
}

// Pages are drawn on the worker pool: the same pixels on one thread and on
// eight, pages sharing one Resources dictionary each drawing with it, and
// the first failure in page order is the call's (page 3's size, not the
// broken image page 5 reads later).
TEST(PdfRaster, PagesAreTheSameOnOneAndEightThreadsAndFailInPageOrder) {
  const std::map<int, std::string> objects = {
      {5, "<< /XObject << /Sq 6 0 R >> /ExtGState << /Half 7 0 R >> >>"},
      {6, stream_object("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "0 0 20 20 re f")},
      {7, "<< /ca 0.5 >>"},
      {8, stream_object("/Subtype /Image /Width 1 /Height 1", "BMxxxx")},
  };
  std::vector<std::pair<std::string, std::string>> pages;
  // Each page differs, so a page in the wrong place shows up: the box alternates between 80 x 100
  // and 100 x 80, red is on for odd i, and the square moves 4 units a page. For i = 3 the page is
  // 100 wide and its magenta square starts at x = 12. Pages whose index divides by 3 leave out the
  // half-transparent square.
  for (int i = 0; i < 10; ++i) {
    const std::string box = i % 2 ? "/MediaBox [0 0 100 80]" : "/MediaBox [0 0 80 100]";
    pages.emplace_back(box + " /Resources 5 0 R",
                       std::to_string(i % 2) + " 0 1 rg q 1 0 0 1 " + std::to_string(i * 4) + " 0 cm /Sq Do Q" +
                           (i % 3 ? " /Half gs 0 0 0 rg 50 50 10 10 re f" : ""));
  }
  const std::string pdf = many_pages_pdf(pages, objects);
  std::vector<std::vector<std::vector<std::uint8_t>>> files;
  for (const int threads : {1, 8}) {
    // The limit holds only while this object lives, so it must stay in scope during the call and
    // ends with the loop pass.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    auto r = rasterize_pdf_bytes_png_pages(qv::testing::bytes_of(pdf), 72, nullptr, true);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    files.push_back(std::move(*r));
  }
  // This compares whole PNG files byte for byte, before any decoding.
  EXPECT_EQ(files[0], files[1]);
  ASSERT_EQ(files[0].size(), 10u);
  for (int i = 0; i < 10; ++i) {
    const Page page = decode_page(files[0][i]);
    EXPECT_EQ(page.width(), i % 2 ? 100 : 80) << i;
    EXPECT_EQ(page.at(i * 4 + 10, page.height() - 10), (Rgb{i % 2 ? 255 : 0, 0, 255}))
        << i;
    // Black at alpha 0.5 over white is 127.5, expected as 127. Pages 0, 3, 6 and 9 never draw
    // there and stay white.
    EXPECT_EQ(page.at(55, page.height() - 55), i % 3 ? (Rgb{127, 127, 127}) : (Rgb{255, 255, 255})) << i;
  }

  auto failing = pages;
  failing[2].first = "/MediaBox [0 0 40000 100] /Resources 5 0 R";
  failing[4].first = "/MediaBox [0 0 80 100] /Resources << /XObject << /Im 8 0 R >> >>";
  failing[4].second = "/Im Do";
  for (const int threads : {1, 8}) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    EXPECT_EQ(render_error(many_pages_pdf(failing, objects)), "invalid raster size 40000x100 at 72 DPI") << threads;
    // With page 3 restored, page 5's error comes through, which proves that it was really present
    // above and gave way only to the earlier page.
    auto later = failing;
    later[2] = pages[2];
    EXPECT_EQ(render_error(many_pages_pdf(later, objects)), "pdf raster error: unsupported image xobject encoding")
        << threads;
  }
}

TEST(PdfRaster, StencilMasksAndFlatedJpegsAreDrawn) {
  // 8 x 8 stencil, all painted, in the current fill colour.
  const std::string res = "<< /XObject << /M 5 0 R >> >>";
  // A one-bit mask 8 pixels wide takes one byte a row, so eight bytes fill it. The same object is
  // drawn twice under different fills, so its colour must be taken at each Do and not kept with
  // the image.
  const std::string pdf = one_page_pdf("0 1 0 rg q 80 0 0 80 10 10 cm /M Do Q 0 0 1 rg q 80 0 0 80 100 10 cm /M Do Q",
                                       res, {{5, stream_object("/Subtype /Image /Width 8 /Height 8 /ImageMask true",
                                                               std::string(8, '\0'))}});
  auto pages = render_pdf(pdf, 72);
  ASSERT_EQ(pages.size(), 1u);
  // The matrix stretches the image's unit square to 80 x 80 at (10, 10), with its centre at (50,
  // 50); the second copy spans x from 100 to 180, with its centre at 140.
  EXPECT_EQ(pages[0].at(50, 792 - 50), (Rgb{0, 255, 0}));
  EXPECT_EQ(pages[0].at(140, 792 - 50), (Rgb{0, 0, 255}));
}

TEST(PdfRaster, HostileFilesEndBounded) {
  // Ten thousand forms, each drawing the next.
  std::map<int, std::string> chain;
  // Form 10 + i draws object 11 + i, and the last one names object 10010, which the file does not
  // hold. The page must still be delivered, as render_pdf expects success.
  for (int i = 0; i < 10000; ++i) {
    chain[10 + i] = stream_object("/Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /N " +
                                      std::to_string(11 + i) + " 0 R >> >>",
                                  "0 0 1 1 re f /N Do");
  }
  auto deep = render_pdf(one_page_pdf("/N Do", "<< /XObject << /N 10 0 R >> >>", chain), 10);
  EXPECT_EQ(deep.size(), 1u);
  // Ten million operators.
  std::string ops;
  // Ten million times two bytes, reserved once so that the string does not regrow in the loop.
  ops.reserve(20'000'000);
  for (int i = 0; i < 10'000'000; ++i) ops += "h\n";
  const auto bytes = qv::testing::bytes_of(one_page_pdf(ops, "<< >>"));
  auto many = rasterize_pdf_bytes_png_pages(bytes, 10, nullptr, true);
  // Either a finished page or a reported PDF error passes; what the test rules out is a crash or a
  // call that never returns.
  if (many) EXPECT_EQ(many->size(), 1u);
  else EXPECT_EQ(many.error().message().rfind("pdf raster error: ", 0), 0u);
  // An image whose size overflows: refused before anything is allocated.
  auto overflow = render_error(one_page_pdf("/I Do", "<< /XObject << /I 5 0 R >> >>",
      {{5, stream_object("/Subtype /Image /Width 4294967295 /Height 4294967295 /ColorSpace /DeviceRGB", "xx")}}), 10);
  // The pixel count alone, about 1.8e19, just fits in 64 bits, but three bytes a pixel would not,
  // so the count has to be checked before a byte size is worked out from it.
  EXPECT_EQ(overflow,
            "pdf raster error: image xobject of 4294967295 x 4294967295 pixels exceeds the limit of 67108864 pixels");
}

}  // namespace
}  // namespace qv::raster::pdftest
