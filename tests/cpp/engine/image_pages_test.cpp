// The page images of the example documents, drawn from HTML and from our own
// PDF of each, at 96 and 150 dpi and on 1 and 8 threads: every page decodes
// to the pixels recorded in the table below, and the PNG files are the same
// bytes whatever the thread count.
//
// The table holds the SHA-256 of each document's decoded pages (width and
// height as 4-byte big-endian numbers, then the RGBA rows) as the rasteriser
// draws them with glyphs painted from cached masks (each glyph origin within
// 1/16 pixel of where a path fill put it). A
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
    {"article", 96, 2, "e46bc41141fdad56492c5b522701fa5aac98f123cc5af3f8db4c0fcd97503864",
     "60304658ec0c7402dfef3dcb825ed3d729ccc0dacf0454cfef088513f3c2f19f"},
    {"article", 150, 2, "a62cc9b0e9bc2df54d2bc7a3e7aa69fad76ceaa6286973f76cb9384ec6ca3dd0",
     "f2532f46bdfbd1eb20f930756c061659ffff82ddaad0acd98e179001f24f75db"},
    {"badge", 96, 1, "673a091049a6d1faa4645b0933f36b779274924fd666f576632d7cf0152f4e4b",
     "0bdafd4a9c0151b6184f0f66c91d21a64a21aecc12c8faf5b7d4986c0452dbe6"},
    {"badge", 150, 1, "e1b31c33ec42de961a07455f8c2647fb3ed2bc027a5cf515d8d077cb5ddb050e",
     "5844f2558a85c6e57258dd6bf774ee38b4aa751ce62838d12fdf4a7334907eee"},
    {"invoice", 96, 1, "0cb7ab2e7351738cb36e08ebe62bcc13268b917bb8addd4d66ca17d28f7dc988",
     "5c07fd8825a93a0778b52173d9b19b20118e3a0fd2123810fdcd7ecb8a5a2d8b"},
    {"invoice", 150, 1, "0a129fb9067df9cbc5333f0630821bd73bc0ff7e1f76fe3081e153605da8f63e",
     "dac4d5d6b0f5b43fa3d0c626bdf35d4ab93a888a4b82432df98aa312f7ac293e"},
    {"report", 96, 4, "30eaa70a8849e0745a631684590d191de364f2ed92f788ddfa799ab69874dce3",
     "90a6fe6b3dbafc29afebb565c3a1a15d32a0e34bab244747d73255094d94f052"},
    {"report", 150, 4, "d00011b5f33879410d898dec76c6528c8bdd7b2ccc8bc1843ed693739f633271",
     "bba412209760f96b145b61b47cc30a5d2dd4add391bfd91b23681abd0eadf383"},
    {"styled", 96, 1, "3424957d15bf02cadb1981139890cbcb330463e0d0d1ad1cca0e7514e0dcfba9",
     "c86ba3c71cb5f782472012d369b5b6e9c4ae5574f90a02d2ec0a3a230b054f47"},
    {"styled", 150, 1, "492d86efcd1ef42b8ac65959cd5f0e142447492e8ba2368410d27cdbfa9d29a7",
     "b6f52383b303fc3378189fcc4fbacec6c5f3af1ece10c0ed55c43513cf0d2a27"},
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
