/*
 * Draws boxes with background layers and inspects the resulting command list: tile sizes and
 * positions, layer order, blend modes, clipping, and the cases that must paint nothing. Images
 * come in as data URIs built by the project's own encoder, or as paths in a temporary directory.
 * Lengths given in points are compared with image sizes in pixels, where one pixel counts as 0.75
 * pt. The last test also covers which paths are read at all and how long a probed size is
 * remembered.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "container_support.h"
#include "image/encode.h"
#include "util/base64.h"
#include "test_paths.h"

namespace qv::layout::testing {
namespace {

using canvas::BackgroundPaint;
using style::BackgroundSize;
using Strings = std::vector<std::string>;

// The value 200 fills all four channels; the tests look at the dimensions, not at the colours.
std::vector<std::uint8_t> png_bytes(std::uint32_t w, std::uint32_t h) {
  image::RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 200)};
  auto bytes = image::encode_png(img);
  EXPECT_TRUE(bytes.has_value());
  return *bytes;
}

std::string png_data_uri(std::uint32_t w, std::uint32_t h) {
  return "data:image/png;base64," + util::base64_encode(png_bytes(w, h));
}

BackgroundPaint image(std::string source) { return canvas::background::Image{std::move(source)}; }

// A gradient has no intrinsic size, so without an explicit size its tile is the whole area.
BackgroundPaint gradient() {
  canvas::background::LinearGradient g;
  g.stops = {{0.0f, {1, 0, 0}}, {1.0f, {0, 0, 1}}};
  return g;
}

// A box whose border box is (0, 0) width x height.
ContainerFlowable box(double width, double height, std::vector<BackgroundPaint> paints,
                      std::vector<BackgroundSize> sizes = {}, std::vector<style::BackgroundRepeat> repeats = {}) {
  // Width and height are set before the layers are attached, because that call consumes the
  // container and returns a new value.
  ContainerFlowable c = container();
  c.edit_box().width = len(width);
  c.edit_box().height = len(height);
  return std::move(c).with_background_layers(std::move(paints), std::move(sizes), {}, std::move(repeats), {}, {});
}

// Keeps the drawing order, on which the layer and grid checks depend.
std::vector<cmd::DrawImage> images(const std::vector<Command>& commands) {
  std::vector<cmd::DrawImage> out;
  for (const auto& c : commands)
    if (const auto* d = c.get_if<cmd::DrawImage>()) out.push_back(*d);
  return out;
}

// Limits a layer to a single tile, so tests can read its size from the only DrawImage.
const style::BackgroundRepeat kNoRepeat{1, 1};

TEST(ContainerBackground, TileSizes) {
  const std::string png = png_data_uri(10, 20);
  const auto explicit_size = [](Length w, Length h) { return BackgroundSize{w, h, BackgroundSize::Kind::Explicit}; };
  const BackgroundSize cover{Length::auto_(), Length::auto_(), BackgroundSize::Kind::Cover};
  const BackgroundSize contain{Length::auto_(), Length::auto_(), BackgroundSize::Kind::Contain};
  struct Case {
    const char* what;
    std::string source;
    BackgroundSize size;
    double tile_w, tile_h;
  };
  // The 10 x 20 pixel image measures 7.5 x 15 pt in a 30 x 30 box. Cover takes the larger of the
  // scales 30 / 7.5 = 4 and 30 / 15 = 2, giving 30 x 60; contain takes the smaller, giving 15 x
  // 30. With one side given, the 1:2 ratio supplies the other: 6 wide makes 12 high, and 50% of 30
  // is 15 high and 7.5 wide. A source whose size cannot be found falls back to the area.
  const Case cases[] = {
      {"intrinsic size", png, BackgroundSize{}, 7.5, 15},
      {"cover", png, cover, 30, 60},
      {"contain", png, contain, 15, 30},
      {"width given, height by ratio", png, explicit_size(len(6), Length::auto_()), 6, 12},
      {"height given, width by ratio", png, explicit_size(Length::auto_(), Length::percent(0.5f)), 7.5, 15},
      {"both given", png, explicit_size(len(4), len(5)), 4, 5},
      {"inherit counts as auto", png, explicit_size(Length::inherit(), Length::initial()), 7.5, 15},
      {"no comma: a path that is not there", "data:image/png;base64", BackgroundSize{}, 30, 30},
      {"bad base64", "data:image/png;base64,@@@@", BackgroundSize{}, 30, 30},
      {"not an image", "data:text/plain,hello", cover, 30, 30},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    // One tile is expected even for unusable sources: the command is still issued with the source
    // as its resource id.
    const auto tiles = images(draw_commands(box(30, 30, {image(t.source)}, {t.size}, {kNoRepeat}), 0, 0, 300, 300));
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0].width, pt(t.tile_w));
    EXPECT_EQ(tiles[0].height, pt(t.tile_h));
    EXPECT_EQ(tiles[0].resource_id, t.source);
  }
}

TEST(ContainerBackground, GradientFillsItsArea) {
  const auto commands = draw_commands(box(40, 25, {gradient()}), 0, 0, 300, 300);
  std::size_t fills = 0;
  for (const auto& c : commands) fills += c.is<cmd::ShadingFill>();
  EXPECT_EQ(fills, 1u);  // one tile: the whole area
}

TEST(ContainerBackground, LastLayerFirstAndListsRepeat) {
  const std::string a = png_data_uri(10, 20);
  const std::string b = png_data_uri(4, 4);
  // Three layers share two sizes and one repeat entry. Short lists start over, so layer 2 uses
  // size entry 2 % 2 = 0. Painting begins with the last layer, which leaves layer 0 on top.
  ContainerFlowable c = box(30, 30, {image(a), image(b), image(a)},
                            {BackgroundSize{len(10), len(10)}, BackgroundSize{len(20), len(20)}}, {kNoRepeat});
  // This list repeats in the same way: layer 2 falls back to entry 0, Normal, so Multiply must be
  // set just once.
  c.edit_box().background_blend_modes = {canvas::BlendMode::Normal, canvas::BlendMode::Multiply};
  const auto commands = draw_commands(c, 0, 0, 300, 300);
  const auto tiles = images(commands);
  ASSERT_EQ(tiles.size(), 3u);
  // Layer 2 (sizes entry 0), layer 1 (entry 1), layer 0 (entry 0).
  EXPECT_EQ(tiles[0].width, pt(10));
  EXPECT_EQ(tiles[1].width, pt(20));
  EXPECT_EQ(tiles[1].resource_id, b);
  EXPECT_EQ(tiles[2].width, pt(10));
  std::size_t blends = 0;
  for (const auto& k : commands)
    if (const auto* m = k.get_if<cmd::SetBlendMode>()) blends += m->mode == canvas::BlendMode::Multiply;
  EXPECT_EQ(blends, 1u);  // layer 1 only

  // Repeating tiles cover the area row by row.
  const auto grid = images(draw_commands(box(30, 30, {image(a)}), 0, 0, 300, 300));
  ASSERT_EQ(grid.size(), 8u);  // 4 columns of 7.5 pt, 2 rows of 15 pt
  // The second tile lies one column to the right and the fifth starts the next row, which fixes
  // the order as row by row.
  EXPECT_EQ(grid[1].x, pt(7.5));
  EXPECT_EQ(grid[4].y, pt(15));
}

TEST(ContainerBackground, LayerClipRoundOnlyOnTheBorderBox) {
  for (const std::uint8_t clip : {std::uint8_t{0}, std::uint8_t{1}}) {
    SCOPED_TRACE(int{clip});
    ContainerFlowable c = container();
    c.edit_box().width = c.edit_box().height = len(30);
    for (auto& r : c.edit_box().border_radius) r = len(5);
    // The sixth list holds the clip boxes, one entry per layer; 0 is the border box.
    c = std::move(c).with_background_layers({gradient()}, {}, {}, {}, {}, {clip});
    const Strings names = kind_names(draw_commands(c, 0, 0, 300, 300));
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "SaveState");
    // The rounded corners need a path, so MoveTo follows the saved state and ClipPath comes later.
    // The other clip box gets a plain rectangle although the radii are set.
    if (clip == 0) {
      EXPECT_EQ(names[1], "MoveTo");
      EXPECT_NE(std::find(names.begin(), names.end(), "ClipPath"), names.end());
    } else {
      EXPECT_EQ(names[1], "ClipRect");
    }
  }
}

TEST(ContainerBackground, NothingWithoutLayersOrSize) {
  EXPECT_TRUE(draw_commands(box(30, 30, {}), 0, 0, 300, 300).empty());
  // A zero tile pushes no state or clip.
  EXPECT_TRUE(draw_commands(box(30, 30, {gradient()}, {BackgroundSize{len(0), len(10)}}), 0, 0, 300, 300).empty());
  // An invisible box paints no layer.
  ContainerFlowable c = box(30, 30, {gradient()});
  c.visible = false;
  EXPECT_TRUE(draw_commands(c, 0, 0, 300, 300).empty());
}

// Owns a directory under the build tree for as long as it lives. The process id keeps test
// processes running at the same time apart; within one process only one instance may exist at a
// time, since a second would share the path and delete it.
class TempDir {
 public:
  TempDir() : path_(std::filesystem::path(QV_BINARY_DIR) / ("container-bg-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sources that are not regular files are never read (a FIFO without a
// writer would block, /dev/zero never ends), and a probed size is kept.
TEST(ContainerBackground, FileSourcesAreProbedSafelyAndOnce) {
  TempDir dir;
  const std::string fifo = (dir.path() / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A pipe, an endless device and a directory: each must be turned down without a blocking or
  // unbounded read, and the tile then takes the size of the area.
  for (const std::string& source : {fifo, std::string("/dev/zero"), dir.path().string()}) {
    SCOPED_TRACE(source);
    const auto tiles = images(draw_commands(box(30, 30, {image(source)}, {}, {kNoRepeat}), 0, 0, 300, 300));
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0].width, pt(30));  // no intrinsic size: the area
  }

  const std::string file = (dir.path() / "tile.png").string();
  {
    // The inner scope closes the stream, so the bytes are on disk before the first draw probes the
    // file.
    const auto bytes = png_bytes(10, 20);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // The same container is kept for the next steps, because its first draw stores the probed size
  // that its clone must find.
  const ContainerFlowable c = box(30, 30, {image(file)}, {}, {kNoRepeat});
  EXPECT_EQ(images(draw_commands(c, 0, 0, 300, 300)).at(0).width, pt(7.5));
  std::filesystem::remove(file);
  // Copies share the table of sizes: the file is not read again.
  EXPECT_EQ(images(draw_commands(*c.clone_box(), 0, 0, 300, 300)).at(0).width, pt(7.5));
  // The counter-check: a new box has no stored size and the file is gone, so the width is that of
  // the area, 30, instead of 7.5.
  EXPECT_EQ(images(draw_commands(box(30, 30, {image(file)}, {}, {kNoRepeat}), 0, 0, 300, 300)).at(0).width, pt(30));
}

}  // namespace
}  // namespace qv::layout::testing
