// Writes a small seed corpus (one file per format and colour type) into the
// directory named by the first argument.
#include <turbojpeg.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "fixtures.h"

using namespace qv::image::test;

namespace {

// The stream is a temporary, so the file is flushed and closed when the statement ends. The
// directory must already exist, because ofstream creates files but not folders.
void save(const std::string& dir, const std::string& name, const ByteVec& bytes) {
  std::ofstream(dir + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  // One-bit rows are padded to whole bytes: nine pixels need two bytes, so two rows take the four
  // bytes given.
  save(dir, "grey1.png", png_file(png_spec(9, 2, 1, 0, {0xaa, 0x80, 0x55, 0x00})));
  save(dir, "rgb16.png", png_file(png_spec(2, 1, 16, 2, ByteVec(12, 0x40))));
  save(dir, "palette.png", png_file(png_spec(2, 2, 8, 3, {0, 1, 1, 0}, {1, 2, 3, 4, 5, 6}, {7})));
  save(dir, "ga.png", png_file(png_spec(2, 1, 8, 4, {1, 2, 3, 4})));
  save(dir, "rgba-interlaced.png", png_file(png_spec(3, 3, 8, 6, ByteVec(36, 9), {}, {}, true)));
  save(dir, "grey.jpg", jpeg_flat(16, 16, TJPF_GRAY, TJSAMP_GRAY, {90}));
  // 17 by 9 is no multiple of the 16 by 16 block that 4:2:0 sampling codes at once, so the right
  // and bottom edges are partial blocks.
  save(dir, "ycc420.jpg", jpeg_flat(17, 9, TJPF_RGB, TJSAMP_420, {200, 10, 30}));
  ByteVec gradient;
  // With 256 pixels, i runs through each byte value once, so both casts fit without wrapping.
  for (int i = 0; i < 16 * 16; ++i)
    gradient.insert(gradient.end(), {std::uint8_t(i), std::uint8_t(255 - i), 7});
  save(dir, "progressive.jpg", jpeg_file(16, 16, TJPF_RGB, TJSAMP_444, gradient, true));
  save(dir, "ycck.jpg", jpeg_flat(8, 8, TJPF_CMYK, TJSAMP_444, {10, 20, 30, 40}));
  save(dir, "frames.gif",
       gif_file({4,
                 3,
                 {0, 0, 0, 255, 255, 255, 9, 9, 9, 1, 2, 3},
                 {gif_frame(1, 1, 2, 2, {0, 1, 2, 3}, 3, true), gif_frame(0, 0, 1, 1, {1})}}));
  return 0;
}
