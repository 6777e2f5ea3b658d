/*
 * Checks the raster driver from page size to finished files: points become pixels, sizes are
 * validated, and pages are drawn with the forms and images of one call. Some tests read pixels
 * back through render, others compare the PNG bytes or the error text, and one calls the page
 * renderer directly to read a counter. Forms and decoded images belong to a single call, and the
 * number of threads must not change the output.
 */
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <map>

#include "raster_support.h"

namespace qv::raster::test {
namespace {

TEST(RasterDriver, PageSizesInPixels) {
  struct Case {
    double w, h;
    std::uint32_t dpi;
    int px_w, px_h;
  };
  // Pixels are points * dpi / 72, rounded half up: 595.28 * 150 / 72 is 1240.17 and gives 1240,
  // while 841.89 gives 1753.94 and so 1754.
  const Case cases[] = {
      {595.28, 841.89, 150, 1240, 1754},  // A4
      {595.28, 841.89, 0, 1240, 1754},    // 0 means 150
      {100, 50, 72, 100, 50},
      {0.5, 1.49, 72, 1, 1},  // half up
  };
  for (const Case& c : cases) {
    auto pages = render(document(c.w, c.h, {{}}), c.dpi);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].width(), c.px_w) << c.w << " at " << c.dpi;
    EXPECT_EQ(pages[0].height(), c.px_h) << c.h << " at " << c.dpi;
  }
}

TEST(RasterDriver, DpiZeroGivesTheSameBytesAs150) {
  const auto d = document(200, 100, {{fill_color(1, 0, 0), rect(10, 10, 50, 20)}});
  auto a = rasterize_document_png_pages(d, nullptr, 0, true);
  auto b = rasterize_document_png_pages(d, nullptr, 150, true);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
}

TEST(RasterDriver, PixelDimensionErrors) {
  struct Case {
    std::int64_t milli;
    std::uint32_t dpi;
    std::string message;
  };
  // Sizes are in thousandths of a point, so 4294967296000 at 72 DPI is 2^32 pixels, one more than
  // 32 bits hold; the largest size that fits is checked after the loop. A dpi of 0 is an error at
  // this level, since the default of 150 is applied by the driver.
  const Case cases[] = {
      {0, 150, "invalid non-positive pixel dimension 0 for pt_milli=0 dpi=150"},
      {-10000, 72, "invalid non-positive pixel dimension -10 for pt_milli=-10000 dpi=72"},
      {4294967296000, 72, "pixel dimension out of range: 4294967296 for pt_milli=4294967296000 dpi=72"},
      {1000, 0, "dpi must be > 0"},
  };
  for (const Case& c : cases) {
    auto r = pt_milli_to_pixels(c.milli, c.dpi);
    ASSERT_FALSE(r.has_value()) << c.milli;
    EXPECT_EQ(r.error().kind(), engine::EngineError::Kind::InvalidConfig);
    EXPECT_EQ(r.error().message(), c.message);
  }
  EXPECT_EQ(*pt_milli_to_pixels(4294967295000, 72), 4294967295u);

  // Through the driver: the page size is checked even without pages.
  auto zero = rasterize_document_png_pages(document(0, 100, {}), nullptr, 0, true);
  ASSERT_FALSE(zero.has_value());
  EXPECT_EQ(zero.error().display(),
            "invalid configuration: invalid non-positive pixel dimension 0 for pt_milli=0 dpi=150");
  auto none = rasterize_document_png_pages(document(100, 100, {}), nullptr, 0, true);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST(RasterDriver, PagesOverThePixelCapFail) {
  // 10000 * 150 / 72 gives 20833 pixels a side. Each side is a valid dimension by itself, so it is
  // the page as a whole that is refused.
  auto r = rasterize_document_png_pages(document(10000, 10000, {{}}), nullptr, 150, true);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "invalid raster size 20833x20833 at 150 DPI");
  // A huge dpi on a small page is refused the same way instead of
  // allocating gigabytes.
  auto big = rasterize_document_png_pages(document(100, 100, {{}}), nullptr, 1000000, true);
  ASSERT_FALSE(big.has_value());
  EXPECT_EQ(big.error().message(), "invalid raster size 1388889x1388889 at 1000000 DPI");
}

TEST(RasterDriver, EmptyPageIsOpaqueWhite) {
  // None of these commands paints, so the page must show its background alone.
  Image page = render_one(40, 30, {cmd::Meta{"k", "v"}, cmd::BeginArtifact{}, cmd::EndMarkedContent{}});
  for (int y = 0; y < page.height(); ++y) {
    for (int x = 0; x < page.width(); ++x) ASSERT_EQ(page.at(x, y), white());
  }
}

TEST(RasterDriver, FormsLiveForOneCall) {
  std::vector<Command> form{fill_color(0, 0, 0), rect(0, 0, 10, 10)};
  const Command define = cmd::DefineForm{"f", pt(10), pt(10), form};
  const Command draw = cmd::DrawForm{pt(0), pt(0), pt(10), pt(10), "f"};
  // The form is defined on the first page and first drawn on the third, so it has to outlive the
  // empty page between them.
  auto pages = render(document(20, 20, {{define}, {}, {draw}}));
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[2].at(5, 5), black());
  // A later call knows nothing of it.
  auto again = render(document(20, 20, {{draw}}));
  // Drawing an unknown form paints nothing and is not an error.
  EXPECT_EQ(again[0].at(5, 5), white());
}

TEST(RasterDriver, AnImageUsedOnSeveralPagesIsDecodedOnce) {
  // The image cache lives in the call context, so the pages must share this one object for the
  // decode count to stay at 1.
  detail::CallContext call;
  call.width_px = 20;
  call.height_px = 20;
  const std::string uri = solid_png_data_uri(2, 2, 0, 0, 255);
  const std::vector<Command> page{cmd::DrawImage{pt(0), pt(0), pt(10), pt(10), uri}};
  const detail::Affine transform{1, 0, 0, -1, 0, 20};
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(detail::render_page(call, page, 20, 20, transform));
  EXPECT_EQ(call.images.decodes(), 1u);
}

// Pages are drawn on the worker pool, each with the forms the pages before
// it defined (a later definition of an id replaces it for later pages only),
// or in order when drawing a form defines forms. Either way the files are
// the same on one thread and on eight, and each page starts white although
// its surface may be the one a black page was drawn on before.
TEST(RasterDriver, PagesAreTheSameOnOneAndEightThreads) {
  const std::string uri = solid_png_data_uri(2, 2, 0, 255, 0, 128);
  std::vector<std::vector<Command>> pages;
  // The pages repeat in threes: black, empty, then an image with a small red square. Each empty
  // page thus follows a black one, which exposes a reused surface that was not cleared.
  for (int i = 0; i < 12; ++i) {
    if (i % 3 == 0) {
      pages.push_back({fill_color(0, 0, 0), rect(0, 0, 40, 30)});
    } else if (i % 3 == 1) {
      pages.push_back({});
    } else {
      pages.push_back({cmd::DrawImage{pt(2), pt(2), pt(20), pt(20), uri}, fill_color(1, 0, 0), rect(10 + i, 5, 3, 3)});
    }
  }
  const auto square = [](float r, float g, float b) {
    return std::vector<Command>{fill_color(r, g, b), rect(0, 0, 10, 10)};
  };
  const Command draw_f = cmd::DrawForm{pt(5), pt(5), pt(10), pt(10), "f"};
  const Rgba blue{0, 0, 255, 255}, red{255, 0, 0, 255};
  struct Case {
    const char* what;
    std::vector<std::pair<int, Command>> added;  // appended to a page, in order
    std::map<int, Rgba> form_pixels;             // pages whose square at (5, 5) shows a form
  };
  // Page 7 draws the form before redefining it, so it still shows blue and only page 10 shows red.
  // In the last case f exists only once page 1 has drawn outer; page 1 itself stays white, because
  // defining a form paints nothing.
  const std::vector<Case> cases = {
      {"no forms", {}, {}},
      {"defined on page 0, redefined on page 7",
       {{0, cmd::DefineForm{"f", pt(10), pt(10), square(0, 0, 1)}},
        {4, draw_f},
        {7, draw_f},
        {7, cmd::DefineIsolatedForm{"f", pt(10), pt(10), square(1, 0, 0)}},
        {10, draw_f}},
       {{4, blue}, {7, blue}, {10, red}}},
      {"a form defines a form",
       {{0, cmd::DefineForm{"outer", pt(10), pt(10), {cmd::DefineForm{"f", pt(10), pt(10), square(0, 0, 1)}}}},
        {1, cmd::DrawForm{pt(0), pt(0), pt(10), pt(10), "outer"}},
        {4, draw_f}},
       {{4, blue}}},
  };
  for (const Case& c : cases) {
    // The document is built afresh for each case, so commands added for one case do not reach the
    // next.
    auto d = document(40, 30, pages);
    for (const auto& [page, command] : c.added) d.pages[page].commands.push_back(command);
    std::vector<std::vector<std::vector<std::uint8_t>>> files;
    for (const int threads : {1, 8}) {
      // The limit holds only while this object lives, so it must stay in scope for the whole call
      // and ends with each pass of the loop.
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
      auto r = rasterize_document_png_pages(d, nullptr, 72, true);
      ASSERT_TRUE(r.has_value()) << r.error().display();
      files.push_back(std::move(*r));
    }
    EXPECT_EQ(files[0], files[1]) << c.what;
    const auto images = render(d);
    ASSERT_EQ(images.size(), 12u);
    // Pages 1, 4, 7 and 10 are the empty ones, where each pixel must be white or belong to the
    // form's square, which covers 5 to 14 in both directions.
    for (int i = 1; i < 12; i += 3) {
      const auto form = c.form_pixels.find(i);
      for (int y = 0; y < images[i].height(); ++y) {
        for (int x = 0; x < images[i].width(); ++x) {
          const bool in_form = form != c.form_pixels.end() && x >= 5 && x < 15 && y >= 5 && y < 15;
          ASSERT_EQ(images[i].at(x, y), in_form ? form->second : white())
              << c.what << ": page " << i << " at " << x << "," << y;
        }
      }
    }
    // The other kinds of page must keep their own content: page 3 is black, and on page 5 the red
    // square starts at x = 10 + 5, so it covers (16, 6).
    EXPECT_EQ(images[3].at(20, 15), black()) << c.what;
    EXPECT_EQ(images[5].at(16, 6), red) << c.what;
  }
}

}  // namespace
}  // namespace qv::raster::test
