/*
 * Builds PDF text from numbered object bodies and carries it to disk and to shell tools.
 * stream_object makes a body, one_page_pdf places it among the objects of a page, and raw_pdf
 * wraps them all in header, cross-reference table and trailer; bytes_of then gives the form the
 * loaders take. The functions share no state apart from the counter that keeps temporary file
 * names apart.
 */
#pragma once
// Test helpers: small PDF files written by hand (objects in order, a correct
// cross-reference table), temporary files, and running command-line tools.

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "test_paths.h"

namespace qv::testing {

// Objects by number; each body is what stands between "N 0 obj" and
// "endobj". The trailer gets /Size and /Root 1 0 R unless `trailer` is given.
inline std::string raw_pdf(const std::map<int, std::string>& objects, std::string trailer = "",
                           std::string_view header = "%PDF-1.7\n") {
  std::string out(header);
  std::map<int, std::size_t> offsets;
  for (const auto& [n, body] : objects) {
    // The offset is taken before the object is written and counts from the start of the file,
    // header included: after the default 9-byte header the first object is at 9.
    offsets[n] = out.size();
    out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
  }
  // Size is one more than the highest number, because entry 0 counts. Objects 1, 2 and 5 give 6,
  // with 3 and 4 written as free entries.
  const int size = objects.empty() ? 1 : objects.rbegin()->first + 1;
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
  for (int i = 1; i < size; ++i) {
    // A cross-reference entry must be exactly 20 bytes, as readers find entries by position; the
    // space before the newline makes up that length.
    char line[32];
    if (offsets.count(i)) {
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[i]);
    } else {
      std::snprintf(line, sizeof line, "0000000000 65535 f \n");
    }
    out += line;
  }
  // A caller's trailer replaces this one entirely, so it must bring its own Root; only Size is
  // still added.
  if (trailer.empty()) trailer = "/Root 1 0 R";
  out += "trailer\n<< /Size " + std::to_string(size) + " " + trailer + " >>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
  return out;
}

// Length covers the data alone, not the newline before endstream.
inline std::string stream_object(std::string_view dict_extra, std::string_view data) {
  return "<< " + std::string(dict_extra) + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
         std::string(data) + "\nendstream";
}

// A one-page document with the given content stream and resources.
inline std::string one_page_pdf(std::string_view content, std::string_view resources,
                                std::map<int, std::string> extra = {}) {
  std::map<int, std::string> objs = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + std::string(resources) +
              " /Contents 4 0 R >>"},
      {4, stream_object("", content)},
  };
  // The extras go in last, so a caller can also replace any of objects 1 to 4.
  for (auto& [n, b] : extra) objs[n] = b;
  return raw_pdf(objs);
}

inline std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

inline std::filesystem::path temp_file(std::string_view stem, std::string_view ext = ".pdf") {
  // The process id separates test programs running at once, and the counter separates calls within
  // one. The function makes the directory but not the file.
  static std::atomic<int> counter{0};
  const auto dir = std::filesystem::path(QV_BINARY_DIR) / "pdfops_test_files";
  std::filesystem::create_directories(dir);
  return dir / (std::string(stem) + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++) +
                std::string(ext));
}

inline std::filesystem::path write_temp(std::string_view stem, std::string_view bytes,
                                        std::string_view ext = ".pdf") {
  const auto p = temp_file(stem, ext);
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p;
}

inline std::string read_all(const std::filesystem::path& p) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a shell command; its standard output, or nothing when it fails.
inline std::optional<std::string> run_command(const std::string& command) {
  std::FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return std::nullopt;
  std::string out;
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // The output is read to its end before closing, so the command cannot block on a full pipe. A
  // non-zero exit discards whatever was read.
  if (pclose(p) != 0) return std::nullopt;
  return out;
}

inline bool have_tool(const std::string& name) {
  // The name goes into the shell line unquoted, so it must be a plain word.
  return run_command("command -v " + name + " >/dev/null 2>&1 && echo yes").has_value();
}

}  // namespace qv::testing
