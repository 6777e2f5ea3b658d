#pragma once
// Independent readers of finished files: poppler's pdftotext and pdftoppm.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_support.h"

namespace qv::pdf::testing {

// Runs a shell command; its standard output, or nothing when it fails.
inline std::optional<std::string> command_output(const std::string& command) {
  std::FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return std::nullopt;
  std::string out;
  char buf[8192];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (pclose(p) != 0) return std::nullopt;
  return out;
}

inline std::filesystem::path write_scratch(std::string_view stem, std::string_view bytes) {
  const auto path = scratch_path(stem);
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// The text pdftotext extracts (UTF-8), without the trailing line feeds and
// without the embedding marks it puts around right-to-left runs.
inline std::string extracted_text(std::string_view pdf) {
  const auto path = write_scratch("text", pdf);
  const auto out = command_output("pdftotext -enc UTF-8 -nopgbrk '" + path.string() + "' - 2>/dev/null");
  std::filesystem::remove(path);
  if (!out) return "<pdftotext failed>";
  std::string text = *out;
  for (const std::string_view mark : {"\xE2\x80\xAB", "\xE2\x80\xAC"}) {
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.erase(at, mark.size());
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool near(Rgb o, int tolerance) const {
    return std::abs(r - o.r) <= tolerance && std::abs(g - o.g) <= tolerance && std::abs(b - o.b) <= tolerance;
  }
};

inline std::ostream& operator<<(std::ostream& os, Rgb c) {
  return os << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

// The first page rendered at 72 dpi (one pixel per point), y down from the top.
struct Raster {
  int width = 0;
  int height = 0;
  std::string pixels;  // RGB
  Rgb at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {static_cast<unsigned char>(pixels[i]), static_cast<unsigned char>(pixels[i + 1]),
            static_cast<unsigned char>(pixels[i + 2])};
  }
  // How many pixels of the box [x0, x1) x [y0, y1) are darker than the level.
  int dark_pixels(int x0, int y0, int x1, int y1, int level = 128) const {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const Rgb c = at(x, y);
        if (c.r < level && c.g < level && c.b < level) ++n;
      }
    }
    return n;
  }
};

inline std::optional<Raster> rendered_page(std::string_view pdf) {
  const auto path = write_scratch("ppm", pdf);
  const auto out = command_output("pdftoppm -r 72 -f 1 -l 1 -singlefile '" + path.string() + "' 2>/dev/null");
  std::filesystem::remove(path);
  if (!out) return std::nullopt;
  // P6 header: magic, width, height, maxval, one white-space byte.
  std::size_t at = 0;
  std::vector<long> fields;
  std::string magic;
  while (fields.size() < 3 && at < out->size()) {
    while (at < out->size() && std::isspace(static_cast<unsigned char>((*out)[at]))) ++at;
    const std::size_t start = at;
    while (at < out->size() && !std::isspace(static_cast<unsigned char>((*out)[at]))) ++at;
    const std::string token = out->substr(start, at - start);
    if (magic.empty()) {
      magic = token;
    } else {
      fields.push_back(std::stol(token));
    }
  }
  if (magic != "P6" || fields.size() != 3 || fields[2] != 255) return std::nullopt;
  ++at;
  Raster r;
  r.width = static_cast<int>(fields[0]);
  r.height = static_cast<int>(fields[1]);
  r.pixels = out->substr(at);
  if (r.pixels.size() != static_cast<std::size_t>(r.width) * r.height * 3) return std::nullopt;
  return r;
}

}  // namespace qv::pdf::testing
