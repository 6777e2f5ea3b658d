// The page images of the example documents, drawn from HTML and from our own
// PDF of each, at 96 and 150 dpi and on 1 and 8 threads: every page decodes
// to the pixels recorded in the table below, and the PNG files are the same
// bytes whatever the thread count.
//
// The table holds the SHA-256 of each document's decoded pages (width and
// height as 4-byte big-endian numbers, then the RGBA rows) as the rasteriser
// drew them before the PNG encoder and the page pipeline were made faster. A
// change that is meant to alter the drawing (layout, fonts, replay) changes
// these digests too: the failure message prints the new line to take over.
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/engine.h"
#include "image/decode.h"
#include "render_test_support.h"
#include "util/sha256.h"
#include "test_paths.h"

namespace qv::engine {
namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;

struct Expected {
  const char* example;
  std::uint32_t dpi;
  std::size_t pages;
  const char* html_digest;       // render_image_pages
  const char* finalized_digest;  // render_finalized_pdf_image_pages of render_to_buffer's PDF
};

constexpr std::array<Expected, 10> kExpected = {{
    {"article", 96, 2, "1ada1867428ba2b79b9dba3ebc97eecdbb1bf075fabdf9dd8609f96ba35db0d8",
     "14d84dc14998897145ae8a242a14cfb56cb274cd3bbfe74eb72732662e8b4bf9"},
    {"article", 150, 2, "88b26f612e9093be930989da6cee0a669d6d36de38bccad24b67b3fe3377415f",
     "250f10e1e1dcb7364e3ad5d1a175045522c81ecf9abb3b6586ce8faeb723c528"},
    {"badge", 96, 1, "2608577470149e13fa1403666d07f860b170347d8261a73b0817fc980bff1a30",
     "b749f3b2afc83cd64e206b20e46d0c6ca88d83bb546f90b4ca66372ec84e0e83"},
    {"badge", 150, 1, "82fbd295ce3abe19348271298184cb98568dbb49c4ea8ca6ad869117a8834dde",
     "1bdf96ee24dc584f662d9bdebee8919404af0b15235a18e7b5a3c5f0673944c1"},
    {"invoice", 96, 1, "2b30ce4523fd51b6e437c1d1efea255f38f4e511d61d91717f78ce98606c44c9",
     "27479626c3c754a7db26768e6603c7b7b914f5a0b48212ae7e1803ebc33f41fc"},
    {"invoice", 150, 1, "fbede780bbde7adc798da4d14ee36077781532388e03d63debd51f01ad3527b3",
     "e6127cb57b8bdbf5b449356e400ebb79b58df07cebfe0a83194851958d7ba5e4"},
    {"report", 96, 4, "479f76d2efd7dbe4e7eb764116fbf0308506b525062efe73fa0fbf29aefe23ae",
     "97e0053d5b295be0cfa85f9ef208907132dbd3bde393c8cc895779714bc7bfef"},
    {"report", 150, 4, "c94f93d11da8e3e73d65531a9abc5a5bda01bee4cbeb0b030a074b32035fadf6",
     "631376553012bd81f83acff346bce0dd76511c3796b9e198073629b8c89ef5fc"},
    {"styled", 96, 1, "24ffd16fba7cff4348de68cedf0a8928f41a6dcbee1e5085b59b606bf516d7a4",
     "807ae335264f44f88668c18b97cd01bbd6fbd13def4326d91bded3b1677d7799"},
    {"styled", 150, 1, "6243fcfdb8aa896925cd2bb04a1646d6fe63102c169d5d733d89a6e2ea79e740",
     "31780f90e8ee1f42c3124c7983f7037d4391c32eb6cf7d0eaf697651ffbbec9e"},
}};

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put_u32(util::Sha256& h, std::uint32_t v) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                             static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  h.update(std::span<const std::uint8_t>(b, 4));
}

// The digest of the decoded pages; empty when a page does not decode.
std::string pixel_digest(const PngPages& pages) {
  util::Sha256 h;
  for (const auto& png : pages) {
    auto decoded = image::decode_image_as(png, image::ImageFormat::Png);
    if (!decoded) return {};
    if (decoded->color_type != image::ColorType::Rgba || decoded->bit_depth != 8) return {};
    put_u32(h, decoded->rgba.width);
    put_u32(h, decoded->rgba.height);
    h.update(decoded->rgba.pixels);
  }
  return h.finish_hex();
}

struct Drawn {
  PngPages html;
  PngPages finalized;
};

Drawn draw(const Engine& engine, const std::string& html, const std::string& css, std::uint32_t dpi,
           const fs::path& pdf_path) {
  Drawn out;
  auto pages = engine.render_image_pages(html, css, dpi);
  EXPECT_TRUE(pages) << pages.error().display();
  if (pages) out.html = std::move(*pages);
  auto pdf = engine.render_to_buffer(html, css);
  EXPECT_TRUE(pdf) << pdf.error().display();
  if (!pdf) return out;
  std::ofstream(pdf_path, std::ios::binary).write(reinterpret_cast<const char*>(pdf->data()),
                                                  static_cast<std::streamsize>(pdf->size()));
  auto finalized = engine.render_finalized_pdf_image_pages(pdf_path, dpi);
  EXPECT_TRUE(finalized) << finalized.error().display();
  if (finalized) out.finalized = std::move(*finalized);
  return out;
}

TEST(ImagePages, ExamplesDecodeToTheRecordedPixelsOnOneAndEightThreads) {
  ScratchDir dir;
  EngineBuilder builder;
  builder.font_dir("/usr/share/fonts/truetype/dejavu");
  builder.font_dir("/usr/share/fonts/truetype/liberation2");
  const Engine engine = testing_support::build_engine(std::move(builder));
  const fs::path examples = fs::path(QV_SOURCE_DIR) / "examples";

  std::ostringstream table;
  bool all_match = true;
  for (const char* name : {"article", "badge", "invoice", "report", "styled"}) {
    const std::string html = read_text(examples / (std::string(name) + ".html"));
    const std::string css = read_text(examples / (std::string(name) + ".css"));
    ASSERT_FALSE(html.empty()) << name;
    for (std::uint32_t dpi : {96u, 150u}) {
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(dpi) + " dpi");
      std::map<int, Drawn> by_threads;
      for (int threads : {1, 8}) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        by_threads[threads] = draw(engine, html, css, dpi, dir / "doc.pdf");
      }
      const Drawn& one = by_threads[1];
      const Drawn& eight = by_threads[8];
      EXPECT_EQ(one.html, eight.html) << "PNG bytes differ between 1 and 8 threads";
      EXPECT_EQ(one.finalized, eight.finalized) << "PNG bytes differ between 1 and 8 threads";
      ASSERT_FALSE(one.html.empty());
      EXPECT_EQ(one.finalized.size(), one.html.size());
      const std::string html_digest = pixel_digest(one.html);
      const std::string finalized_digest = pixel_digest(one.finalized);
      EXPECT_FALSE(html_digest.empty());
      EXPECT_FALSE(finalized_digest.empty());
      table << "    {\"" << name << "\", " << dpi << ", " << one.html.size() << ", \"" << html_digest << "\",\n     \""
            << finalized_digest << "\"},\n";
      const auto it = std::find_if(kExpected.begin(), kExpected.end(), [&](const Expected& e) {
        return std::string(e.example) == name && e.dpi == dpi;
      });
      if (it == kExpected.end()) {
        ADD_FAILURE() << "no recorded pixels";
        all_match = false;
        continue;
      }
      EXPECT_EQ(one.html.size(), it->pages);
      const bool match = html_digest == it->html_digest && finalized_digest == it->finalized_digest;
      EXPECT_EQ(html_digest, it->html_digest);
      EXPECT_EQ(finalized_digest, it->finalized_digest);
      all_match = all_match && match;
    }
  }
  EXPECT_TRUE(all_match) << "pixels as drawn now:\n" << table.str();
}

}  // namespace
}  // namespace qv::engine
