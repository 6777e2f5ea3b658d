#pragma once
// Test helpers for whole files: the independent qpdf checker, the compressed
// streams of a file, and small document builders.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/command.h"
#include "zlib_support.h"
#include "test_paths.h"

namespace qv::pdf::testing {

inline std::string as_string(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

inline std::filesystem::path scratch_path(std::string_view stem) {
  static std::atomic<int> counter{0};
  const auto dir = std::filesystem::path(QV_BINARY_DIR) / "pdf_test_files";
  std::filesystem::create_directories(dir);
  // ctest runs the cases of this program in parallel processes.
  return dir / (std::string(stem) + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + ".pdf");
}

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `qpdf --check` on the bytes; empty when it passes cleanly (exit 0),
// else qpdf's output.
inline std::string qpdf_check_failures(std::string_view bytes) {
  const auto path = scratch_path("qpdf");
  {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const std::string command = "qpdf --check '" + path.string() + "' 2>&1";
  std::FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return "could not run qpdf";
  std::string output;
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
  const int status = pclose(p);
  std::filesystem::remove(path);
  return status == 0 ? std::string() : (output.empty() ? "qpdf failed" : output);
}

#define EXPECT_QPDF_CLEAN(bytes) EXPECT_EQ(::qv::pdf::testing::qpdf_check_failures(bytes), "")

struct RawStream {
  std::string dict;  // between "<< " and " >>"
  std::string data;
};

// Every stream object of a file written by our writer, in file order.
inline std::vector<RawStream> streams_of(std::string_view pdf) {
  std::vector<RawStream> out;
  std::size_t at = 0;
  while ((at = pdf.find(" >>\nstream\n", at)) != std::string_view::npos) {
    const std::size_t dict_start = pdf.rfind("obj\n<< ", at);
    const std::size_t len_key = pdf.rfind("/Length ", at);
    if (dict_start == std::string_view::npos || len_key == std::string_view::npos) break;
    const std::size_t len = std::stoull(std::string(pdf.substr(len_key + 8, at - len_key - 8)));
    const std::size_t data = at + 11;
    out.push_back({std::string(pdf.substr(dict_start + 7, at - dict_start - 7)), std::string(pdf.substr(data, len))});
    at = data + len;
  }
  return out;
}

// The decoded data of every compressed stream; fails the test for a stream
// that zlib cannot inflate.
inline std::vector<std::string> inflated_streams(std::string_view pdf) {
  std::vector<std::string> out;
  for (const RawStream& s : streams_of(pdf)) {
    if (s.dict.find("/Filter /FlateDecode") == std::string::npos) continue;
    auto plain = inflate_to_string(s.data);
    EXPECT_TRUE(plain.has_value()) << "stream does not inflate: " << s.dict;
    if (plain) out.push_back(*plain);
  }
  return out;
}

// The smallest ICC profile the writer takes for an output intent: a header
// declaring a data colour space of `components` components, and no tags.
inline std::vector<std::uint8_t> minimal_icc_profile(unsigned components) {
  std::vector<std::uint8_t> icc(132, 0);
  icc[3] = 132;                                                   // declared size
  const char* space = components == 1 ? "GRAY" : components == 4 ? "CMYK" : "RGB ";
  for (int i = 0; i < 4; ++i) {
    icc[12 + i] = static_cast<std::uint8_t>("mntr"[i]);            // device class
    icc[16 + i] = static_cast<std::uint8_t>(space[i]);             // data colour space
    icc[20 + i] = static_cast<std::uint8_t>("XYZ "[i]);            // connection space
    icc[36 + i] = static_cast<std::uint8_t>("acsp"[i]);            // signature
  }
  icc[8] = 2;  // version 2.1
  icc[9] = 0x10;
  return icc;
}

inline canvas::Pt pt(double v) { return canvas::Pt::from_milli(static_cast<std::int64_t>(v * 1000.0 + (v < 0 ? -0.5 : 0.5))); }

inline canvas::Size a4() { return {pt(595.28), pt(841.89)}; }

inline canvas::Document document_of(std::vector<std::vector<canvas::Command>> pages,
                                    canvas::Size size = a4()) {
  canvas::Document d;
  d.page_size = size;
  for (auto& p : pages) d.pages.push_back(canvas::Page{std::move(p)});
  return d;
}

}  // namespace qv::pdf::testing
