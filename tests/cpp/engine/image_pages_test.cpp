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
    {"article", 96, 2, "9139ae2e28444c56cc403c8af29423700cddb5ece11c7ec67203f6b6dcad23e3",
     "c3c98b4912e5a0794a3dce490d7095a79f29bfd700a2e51ca381c8edcd12f1b1"},
    {"article", 150, 2, "31fba5c4201515fe25ddaa05427fc1f69e45035485d4414755f16a12fc92b69e",
     "1130b5f04b654a0704691b56e08852a9aae131405f1e38767a6df1e8c477ceb8"},
    {"badge", 96, 1, "8c7fd331e5ae4977c241c54ab42343d1dce49374095ae912000a1d76e43af5d7",
     "7fe5764cffeb86b99dbc1722a5a713df7321988a0b0797c726f40b43ca0bdab5"},
    {"badge", 150, 1, "3de2036ecfef56f984570b76a1e5651d4f12d2ad830ae46ee694fb9968f13917",
     "c1aad099d7d16976f08ea9830dfc4ab90e4b31fc89149efcf02fa0919cc95f96"},
    {"invoice", 96, 1, "0377d483c5f276eaa6be4e5b6a6b949d3c6880b1fda19b81ea2ac251f8639a5f",
     "ec9c6034d2db6a38e0db94b98cc178f42a210c2b07dab49a9c1d04e0f8c2e7a9"},
    {"invoice", 150, 1, "f903d54319297b411c365351e86867676b82a2bb3a49642918618a9e0734f1e4",
     "cf2a8181d52051442ed17a9a856523c0b8af788f9588e5997123212c88dca698"},
    {"report", 96, 4, "6a5d7c40bdf4a7a4ac5dd927be4b49ecc7759664b1394718cfefb64692ecf3bc",
     "340f130a5aa7a0309ea2add5a753c4c3f0597b8f0f2647db00b7699e8b92cfc8"},
    {"report", 150, 4, "bd33e93dda3e5b5fd40f03df8a63c5a97d6255ecbdeebdcb0bcfb5be3da7c84c",
     "47bf2508a6dc2a040ead960f1891340f68a35da63782d1b8a40e39127c6873ed"},
    {"styled", 96, 1, "18375635805e2488c9af29a76db86f0602d8cc2186a488afaf293bc42406af21",
     "8daf694e732e478f78156f0c155d7a6de2f0c7844e2216d3acbe759540f70f2e"},
    {"styled", 150, 1, "dd13187078951c2961ac373e099d56a5ba724d336c54520c5e37e198b4f36cb6",
     "beedb547bc491fbb6576e6fcd4c632cc3954c3d96d70bc9acecf02971996ae88"},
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
