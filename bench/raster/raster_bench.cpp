// 20 mixed A4 pages (rectangles, strokes, shadings, images, text, forms)
// at 150 dpi: our rasteriser, and pdftoppm -r 150 of the same document's
// PDF as a yardstick (run as a process per iteration, so its figure
// includes process start-up and PDF parsing).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "canvas/command.h"
#include "font/font_registry.h"
#include "image/encode.h"
#include "pdf/document.h"
#include "raster/raster.h"
#include "util/base64.h"

namespace {

using namespace qv::canvas;

// Builds one synthetic document in memory and times turning it into PNG pages by two routes. Both
// benchmarks take their input from mixed_document and fonts, so they draw the same commands with
// the same registered font. The first passes the document straight to the rasteriser inside the
// loop; the second writes it as a PDF into a temporary directory beforehand and times just the
// shell command. Coordinates pass through pt, which rounds to whole thousandths of a point, so
// 595.28 becomes 595280.
Pt pt(double v) { return Pt::from_milli(static_cast<__int128>(std::llround(v * 1000.0))); }

std::string photo_uri() {
  qv::image::RgbaImage img;
  img.width = img.height = 256;
  for (std::uint32_t y = 0; y < 256; ++y) {
    for (std::uint32_t x = 0; x < 256; ++x) {
      // Pixels are appended in row order, so y must stay the outer loop. The blue product peaks at
      // 255 * 255 = 65025, and shifting right by 8 gives 254, which fits a byte.
      img.pixels.insert(img.pixels.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                           static_cast<std::uint8_t>((x * y) >> 8), 255});
    }
  }
  return "data:image/png;base64," + qv::util::base64_encode(*qv::image::encode_png(img));
}

Document mixed_document() {
  const std::string photo = photo_uri();
  Document doc;
  doc.page_size = {pt(595.28), pt(841.89)};
  for (int p = 0; p < 20; ++p) {
    std::vector<Command> c;
    c.push_back(cmd::SetFontName{"Body"});
    c.push_back(cmd::SetFontSize{pt(10)});
    // The y values run from 80 to 80 + 39 * 14 = 626.
    for (int line = 0; line < 40; ++line) {
      // The colour is the same for each line, so every string also carries a state command for the
      // rasteriser to process.
      c.push_back(cmd::SetFillColor{{0.1f, 0.1f, 0.1f}});
      c.push_back(cmd::DrawString{pt(50), pt(80 + line * 14), "The quick brown fox jumps over the lazy dog 0123456789."});
    }
    c.push_back(cmd::SetFillColor{{0.85f, 0.9f, 1.0f}});
    c.push_back(cmd::DrawRect{pt(40), pt(40), pt(515), pt(30)});
    c.push_back(cmd::SetStrokeColor{{0.2f, 0.3f, 0.6f}});
    c.push_back(cmd::SetLineWidth{pt(1.5)});
    // Each curve is 30 points wide but starts 25 after the previous one, so neighbours overlap by
    // 5. The last runs from x = 525 to 555, the right edge of the rectangle above.
    for (int i = 0; i < 20; ++i) {
      c.push_back(cmd::MoveTo{pt(50 + i * 25), pt(660)});
      c.push_back(cmd::CurveTo{pt(60 + i * 25), pt(620), pt(70 + i * 25), pt(700), pt(80 + i * 25), pt(660)});
      c.push_back(cmd::Stroke{});
    }
    // The save and restore pair confines the clip to the shading. Without it the image below,
    // which spans x = 50 to 250, would fall outside the clip that starts at x = 300.
    c.push_back(cmd::SaveState{});
    c.push_back(cmd::ClipRect{pt(300), pt(700), pt(250), pt(100)});
    // The axis joins opposite corners of the clip rectangle, (300, 700) and (550, 800), so the
    // gradient runs diagonally across it.
    c.push_back(cmd::ShadingFill{shading::Axial{300, 700, 550, 800, {{0, {1, 0.5f, 0}}, {1, {0, 0.4f, 1}}}}});
    c.push_back(cmd::RestoreState{});
    // Even page indices get the image, 10 pages of the 20, all from the same data URI.
    if (p % 2 == 0) c.push_back(cmd::DrawImage{pt(50), pt(700), pt(200), pt(120), photo});
    // Names run from card0 to card19, one form per page, and DrawForm below must build the same
    // string to find its definition.
    c.push_back(cmd::DefineIsolatedForm{"card" + std::to_string(p), pt(100), pt(40),
                                        {cmd::SetFillColor{{0.9f, 0.2f, 0.2f}}, cmd::DrawRect{pt(0), pt(0), pt(100), pt(40)}}});
    c.push_back(cmd::SetOpacity{0.6f, 0.6f});
    c.push_back(cmd::DrawForm{pt(400), pt(620), pt(100), pt(40), "card" + std::to_string(p)});
    doc.pages.push_back({std::move(c)});
  }
  return doc;
}

// The family name given at registration must stay "Body", which is what every page selects with
// SetFontName.
std::shared_ptr<qv::font::FontRegistry> fonts() {
  auto r = std::make_shared<qv::font::FontRegistry>();
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  (void)r->register_bytes(std::move(bytes), "Body", qv::font::FontSourceKind::Bytes);
  return r;
}

void BM_RasterizeMixedPages(benchmark::State& state) {
  const Document doc = mixed_document();
  const auto registry = fonts();
  for (auto _ : state) {
    // The document and registry are built before the loop, so they are not timed; releasing the
    // returned pages at the end of each pass is.
    auto pages = qv::raster::rasterize_document_png_pages(doc, registry.get(), 150, true);
    benchmark::DoNotOptimize(pages);
  }
  // Seconds per page.
  state.counters["per_page"] = benchmark::Counter(static_cast<double>(doc.pages.size()),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_RasterizeMixedPages)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PdftoppmMixedPages(benchmark::State& state) {
  const Document doc = mixed_document();
  auto bytes = qv::pdf::write_pdf(doc, fonts(), qv::pdf::PdfOptions{});
  // The process id keeps concurrent runs from writing into each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("qv-raster-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // The enclosing block closes the stream, flushing the PDF to disk before pdftoppm opens it.
    std::ofstream out(dir / "doc.pdf", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
  // The last argument is an output prefix, so the page images land in the same directory and each
  // iteration overwrites them.
  const std::string command = "pdftoppm -r 150 -png '" + (dir / "doc.pdf").string() + "' '" + (dir / "p").string() + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("pdftoppm failed");
  }
  // Removing the directory after the loop keeps the clean-up out of the timing and takes the PDF
  // and page images together.
  std::filesystem::remove_all(dir);
  // Seconds per page.
  state.counters["per_page"] = benchmark::Counter(static_cast<double>(doc.pages.size()),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_PdftoppmMixedPages)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
