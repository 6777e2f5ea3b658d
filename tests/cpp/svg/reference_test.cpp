// Our drawing against an independent SVG renderer: each fixture goes through
// the emitter, the PDF writer and poppler's rasteriser, and through
// rsvg-convert at the same size; pixels away from edges must agree.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "canvas/canvas.h"
#include "image/decode.h"
#include "pdf/document.h"
#include "svg/document.h"
#include "svg/emit.h"
#include "test_paths.h"

namespace qv::svg {
namespace {

namespace fs = std::filesystem;
using canvas::Pt;

// Creates the directory but not the file; whoever writes the file also removes it. The process id
// keeps parallel test processes apart.
fs::path scratch(const std::string& name) {
  const fs::path dir = fs::path(QV_BINARY_DIR) / "svg_test_files";
  fs::create_directories(dir);
  return dir / (std::to_string(getpid()) + "_" + name);
}

// A file that cannot be opened reads as an empty string, so callers check for emptiness.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream closes on return, so a command started afterwards sees the whole file.
void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Output of a shell command; empty on failure.
int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Parses the SVG at the given size, emits it on a canvas of that size and writes the canvas as a
// PDF. A writer error fails the test and returns an empty string, so the caller can carry on or
// stop.
std::string pdf_of(const std::string& svg, float w, float h) {
  const auto doc = SvgDocument::parse(svg, Pt::from_f32(w), Pt::from_f32(h));
  canvas::Canvas c(Pt::from_f32(w), Pt::from_f32(h));
  {
    // The inner block ends the save, and with it the clip, before finish() consumes the canvas.
    canvas::ScopedSave save(c);
    c.clip_rect(Pt(), Pt(), Pt::from_f32(w), Pt::from_f32(h));
    emit_svg_commands(doc.items(), c, Pt(), Pt());
  }
  auto bytes = pdf::write_pdf(std::move(c).finish(), nullptr, {});
  EXPECT_TRUE(bytes);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// Returns an empty string when the file passes and a message otherwise, so that comparing with ""
// prints the cause. Any nonzero status counts, which takes in qpdf's warnings and a missing qpdf.
std::string qpdf_check(const std::string& pdf, const std::string& stem) {
  const fs::path p = scratch(stem + ".pdf");
  write_file(p, pdf);
  const int rc = run("qpdf --check '" + p.string() + "'");
  fs::remove(p);
  return rc == 0 ? "" : "qpdf --check failed for " + stem;
}

std::optional<image::RgbaImage> decode_file(const fs::path& p) {
  const std::string bytes = read_file(p);
  auto img = image::decode_image(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!img) return std::nullopt;
  return img->rgba;
}

struct Fixture {
  const char* file;
  // Used as points for the PDF and, cut to whole numbers, as pixels for the reference.
  float width, height;
  int tolerance;  // per channel
};

class ReferenceRender : public ::testing::TestWithParam<Fixture> {};

TEST_P(ReferenceRender, InnerPixelsAgree) {
  // The two renderers are outside tools: without them the comparison is skipped instead of failed.
  if (run("command -v rsvg-convert") != 0 || run("command -v pdftoppm") != 0) {
    GTEST_SKIP() << "rsvg-convert or pdftoppm missing (scripts/install-deps)";
  }
  const Fixture& f = GetParam();
  const fs::path src = fs::path(QV_SOURCE_DIR) / "tests/data/svg" / f.file;
  const std::string svg = read_file(src);
  ASSERT_FALSE(svg.empty()) << src;
  const std::string pdf = pdf_of(svg, f.width, f.height);
  EXPECT_EQ(qpdf_check(pdf, f.file), "");

  const fs::path pdf_path = scratch(std::string(f.file) + ".pdf");
  const fs::path ours = scratch(std::string(f.file) + "_ours");
  const fs::path theirs = scratch(std::string(f.file) + "_rsvg.png");
  // qpdf_check() wrote to this same path and removed the file, so the PDF has to be written again
  // here.
  write_file(pdf_path, pdf);
  // At 72 dots per inch one point is one pixel, so a page of 200 x 100 gives an image of 200 x
  // 100, as the reference does. With -singlefile the tool adds only .png to the name it is given,
  // which is why that name has no extension.
  ASSERT_EQ(run("pdftoppm -r 72 -png -singlefile '" + pdf_path.string() + "' '" + ours.string() + "'"), 0);
  // The PDF page is rendered on white paper, so the reference needs a white ground too; otherwise
  // its empty areas would be transparent.
  ASSERT_EQ(run("rsvg-convert -b white -w " + std::to_string(static_cast<int>(f.width)) + " -h " +
                std::to_string(static_cast<int>(f.height)) + " -o '" + theirs.string() + "' '" + src.string() + "'"),
            0);
  const auto a = decode_file(ours.string() + ".png");
  const auto b = decode_file(theirs);
  // Removed before the assertions below, which may leave the test early.
  fs::remove(pdf_path);
  fs::remove(ours.string() + ".png");
  fs::remove(theirs);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->width, b->width);
  ASSERT_EQ(a->height, b->height);

  // Inner pixels: the reference is flat over a 5 x 5 neighbourhood, so that
  // edge antialiasing of either renderer does not count.
  const auto px = [](const image::RgbaImage& im, std::uint32_t x, std::uint32_t y, int ch) {
    // Widened to int, so that the difference of two channels can be negative.
    return static_cast<int>(im.pixels[(std::size_t{y} * im.width + x) * 4 + static_cast<std::size_t>(ch)]);
  };
  std::size_t inner = 0, bad = 0;
  // The border of two pixels keeps the neighbourhood inside the image. Written as y + 2 < height,
  // the test holds for tiny images too, where the unsigned height - 2 would wrap.
  for (std::uint32_t y = 2; y + 2 < b->height; ++y) {
    for (std::uint32_t x = 2; x + 2 < b->width; ++x) {
      bool flat = true;
      // Each neighbour is compared with the centre and may differ by 6 levels in a channel. A
      // negative offset cast to unsigned wraps, and the addition wraps it back: x + (-2) gives x -
      // 2.
      for (int dy = -2; dy <= 2 && flat; ++dy)
        for (int dx = -2; dx <= 2 && flat; ++dx)
          for (int ch = 0; ch < 3 && flat; ++ch)
            flat = std::abs(px(*b, x + static_cast<std::uint32_t>(dx), y + static_cast<std::uint32_t>(dy), ch) -
                            px(*b, x, y, ch)) <= 6;
      if (!flat) continue;
      ++inner;
      for (int ch = 0; ch < 3; ++ch) {
        if (std::abs(px(*a, x, y, ch) - px(*b, x, y, ch)) > f.tolerance) {
          // The first four differing pixels are reported with both colours, later ones are only
          // counted. The break below counts a pixel once, however many of its channels differ.
          if (bad < 4) {
            ADD_FAILURE() << f.file << " differs at " << x << "," << y << ": ours " << px(*a, x, y, 0) << " "
                          << px(*a, x, y, 1) << " " << px(*a, x, y, 2) << ", reference " << px(*b, x, y, 0) << " "
                          << px(*b, x, y, 1) << " " << px(*b, x, y, 2);
          }
          ++bad;
          break;
        }
      }
    }
  }
  // Guards against a comparison that looks at almost nothing: of 200 x 100 pixels, more than 6666
  // must be inner ones.
  EXPECT_GT(inner, std::size_t{b->width} * b->height / 3) << f.file;
  EXPECT_LE(bad, inner / 200) << f.file << ": " << bad << " of " << inner << " inner pixels differ";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReferenceRender,
                         ::testing::Values(Fixture{"viewbox_fit.svg", 200, 100, 8}, Fixture{"arcs.svg", 120, 120, 8},
                                           Fixture{"dashes.svg", 120, 80, 8},
                                           Fixture{"clip_evenodd.svg", 100, 100, 8},
                                           Fixture{"bbox_gradient.svg", 160, 80, 12},
                                           Fixture{"transforms.svg", 120, 120, 8}, Fixture{"use_xy.svg", 120, 80, 8}),
                         [](const auto& info) {
                           // Test names may hold letters, digits and underscores only, so the name
                           // is cut at the dot: arcs.svg becomes arcs.
                           std::string n = info.param.file;
                           return n.substr(0, n.find('.'));
                         });

// Hostile documents through the whole road to a PDF: bounded, and the file
// passes an independent checker. (The full ten-level fan-out, stopped by the
// visit cap, is in the document tests; four levels keep this file small.)
TEST(HostileToPdf, PassesQpdfCheck) {
  // Each level uses the one below ten times, so four levels draw the rect 10^4 = 10000 times.
  std::string fan = "<defs><g id='l0'><rect width='1' height='1' stroke='red' stroke-dasharray='0 0'/></g>";
  for (int i = 1; i <= 4; ++i) {
    fan += "<g id='l" + std::to_string(i) + "'>";
    for (int k = 0; k < 10; ++k) fan += "<use href='#l" + std::to_string(i - 1) + "'/>";
    fan += "</g>";
  }
  fan += "</defs><use href='#l4'/>";
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<g>";
  for (int i = 0; i < 100000; ++i) deep += "</g>";
  std::string many_dashes = "<line x2='50' stroke='red' stroke-dasharray='";
  for (int i = 0; i < 100000; ++i) many_dashes += "1 ";
  many_dashes += "'/>";
  // Besides the repeated and deeply nested bodies, these are references that lead back to
  // themselves, numbers that are not finite or overflow when scaled, dash lists that are zero,
  // negative or very long, and paths with no move or no data.
  const std::string bodies[] = {
      fan,
      deep,
      "<g id='a'><use href='#a'/><rect width='5' height='5'/></g><g id='b'><use href='#c'/></g>"
      "<g id='c'><use href='#b'/></g>",
      "<clipPath id='c'><use href='#c'/><rect width='5' height='5' clip-path='url(#c)'/></clipPath>"
      "<rect width='9' height='9' clip-path='url(#c)'/>",
      "<path d='M nan 0 L 1e39 1 L inf inf A 1e38 1e38 0 1 1 3e38 -3e38 Z' stroke='red' stroke-width='nan'/>",
      "<line x2='50' stroke='red' stroke-dasharray='0 0'/><line x2='50' stroke='red' stroke-dasharray='-5 5'/>",
      many_dashes,
      "<path d='L 10 10' stroke='red'/><path d='Z' fill='red'/><path d='' fill='red'/>",
      "<rect width='1e38' height='1e38' transform='scale(1e38)'/>",
  };
  int n = 0;
  for (const std::string& body : bodies) {
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg'>" + body + "</svg>";
    const std::string pdf = pdf_of(svg, 100, 100);
    ASSERT_FALSE(pdf.empty());
    // A non-finite number printed as text would read nan or inf, and PDF has no such numbers.
    EXPECT_EQ(pdf.find("nan"), std::string::npos);
    EXPECT_EQ(pdf.find("inf"), std::string::npos);
    // The counter gives each body its own file name and tells in the message which one failed.
    EXPECT_EQ(qpdf_check(pdf, "hostile" + std::to_string(n++)), "") << body.substr(0, 80);
  }
}

}  // namespace
}  // namespace qv::svg
