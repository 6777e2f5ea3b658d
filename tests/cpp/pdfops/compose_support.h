#pragma once
// Fixtures and readers of the stamping and composition tests: hand-written
// PDFs with a Helvetica text and a black square, and what the reader layer,
// qpdf, pdftotext and pdftoppm see in the outputs.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pdfread/reader.h"
#include "raw_pdf.h"

namespace qv::pdfops::testing {

using namespace qv::testing;

inline const std::string kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
constexpr int kFontObject = 90;

// Page i of `contents` is object 3 + 2i with its content at 4 + 2i. `page_extra`
// goes into every page dictionary, `tree_extra` into the page-tree node.
inline std::string pages_pdf(const std::vector<std::string>& contents, const std::string& page_extra,
                             const std::string& tree_extra = "", std::map<int, std::string> extra = {},
                             std::string_view header = "%PDF-1.7\n") {
  std::map<int, std::string> objs;
  std::string kids;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const int page = 3 + 2 * static_cast<int>(i);
    kids += std::to_string(page) + " 0 R ";
    objs[page] = "<< /Type /Page /Parent 2 0 R " + page_extra + " /Contents " + std::to_string(page + 1) + " 0 R >>";
    objs[page + 1] = stream_object("", contents[i]);
  }
  objs[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objs[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " " + tree_extra + " >>";
  objs[kFontObject] = kHelvetica;
  for (auto& [n, b] : extra) objs[n] = b;
  return raw_pdf(objs, "", header);
}

inline std::string text_content(const std::string& word, int x = 20, int y = 150) {
  return "BT /F1 18 Tf " + std::to_string(x) + " " + std::to_string(y) + " Td (" + word + ") Tj ET";
}

inline const std::string kOwnResources = "/Resources << /Font << /F1 90 0 R >> >>";
inline const std::string kBox = "/MediaBox [0 0 200 200]";

// Pages of one word each (WORD1, WORD2, ...) on 200 x 200 pages.
inline std::filesystem::path word_pdf(const std::string& word, int pages) {
  std::vector<std::string> contents;
  for (int i = 0; i < pages; ++i) contents.push_back(text_content(word + std::to_string(i + 1)));
  return write_temp(word, pages_pdf(contents, kBox + " " + kOwnResources));
}

// An overlay page: a 20 x 20 black square at the origin and a word.
inline std::filesystem::path square_overlay(int pages) {
  std::vector<std::string> contents;
  for (int i = 0; i < pages; ++i) {
    contents.push_back("0 g 0 0 20 20 re f " + text_content("OVL" + std::to_string(i + 1), 20, 100));
  }
  return write_temp("overlay", pages_pdf(contents, kBox + " " + kOwnResources));
}

// The loaded output and its pages, failing the test when it does not load.
struct Loaded {
  pdfread::PdfDocument doc;
  std::vector<pdfread::ObjectId> pages;
};

inline std::optional<Loaded> load_output(const std::filesystem::path& p) {
  const std::string s = read_all(p);
  auto doc = pdfread::PdfDocument::load(bytes_of(s));
  if (!doc) {
    ADD_FAILURE() << p << ": " << doc.error().message;
    return std::nullopt;
  }
  auto pages = doc->pages();
  if (!pages) {
    ADD_FAILURE() << p << ": " << pages.error().message;
    return std::nullopt;
  }
  return Loaded{std::move(*doc), std::move(*pages)};
}

inline pdfread::PdfObject page_object(Loaded& l, std::size_t i) { return *l.doc.lookup(l.pages.at(i)); }

// The entry, followed through references.
inline std::optional<pdfread::PdfObject> entry(Loaded& l, const pdfread::PdfObject& dict, std::string_view key) {
  auto v = l.doc.get(dict, key);
  if (!v) return std::nullopt;
  auto r = l.doc.resolve(*v);
  if (!r) return std::nullopt;
  return *r;
}

// Each content stream of page i, decoded, in order.
inline std::vector<std::string> content_streams(Loaded& l, std::size_t i) {
  std::vector<std::string> out;
  auto contents = entry(l, page_object(l, i), "Contents");
  if (!contents) return out;
  std::vector<pdfread::PdfObject> parts;
  if (contents->is(pdfread::PdfObjectKind::Array)) {
    parts = l.doc.array_items(*contents);
  } else {
    parts.push_back(*contents);
  }
  for (const auto& part : parts) {
    auto s = l.doc.resolve(part);
    if (!s) continue;
    auto data = l.doc.decoded_stream(*s);
    out.push_back(data ? std::string(data->begin(), data->end()) : "<undecodable>");
  }
  return out;
}

// Numbers of an array entry, written "0 0 200 200".
inline std::string numbers(Loaded& l, const pdfread::PdfObject& array) {
  std::string s;
  for (const auto& item : l.doc.array_items(array)) {
    auto v = l.doc.resolve(item);
    if (!v) continue;
    if (!s.empty()) s += " ";
    std::string n = std::to_string(v->number());
    n.erase(n.find_last_not_of('0') + 1);
    if (n.back() == '.') n.pop_back();
    s += n;
  }
  return s;
}

inline std::string shell_quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

inline bool qpdf_check(const std::filesystem::path& p) {
  auto out = run_command("qpdf --check " + shell_quote(p) + " 2>&1");
  if (!out) ADD_FAILURE() << "qpdf --check failed on " << p;
  return out.has_value();
}

inline std::string pdftotext(const std::filesystem::path& p, int page) {
  const std::string n = std::to_string(page);
  return run_command("pdftotext -q -f " + n + " -l " + n + " " + shell_quote(p) + " - 2>/dev/null").value_or("");
}

// Grey levels of page `page` (from 1) at 72 dpi, row 0 at the top.
struct Gray {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  int at(int x, int y_from_bottom) const { return pixels.at((height - 1 - y_from_bottom) * width + x); }
};

inline Gray render_gray(const std::filesystem::path& p, int page) {
  const auto stem = temp_file("render", "");
  const std::string n = std::to_string(page);
  Gray g;
  if (!run_command("pdftoppm -q -r 72 -gray -singlefile -f " + n + " -l " + n + " " + shell_quote(p) + " " +
                   shell_quote(stem))) {
    ADD_FAILURE() << "pdftoppm failed on " << p;
    return g;
  }
  const std::string pgm = read_all(stem.string() + ".pgm");
  std::filesystem::remove(stem.string() + ".pgm");
  int maxval = 0;
  int consumed = 0;
  if (std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &g.width, &g.height, &maxval, &consumed) != 3) return g;
  const std::size_t start = static_cast<std::size_t>(consumed) + 1;
  if (pgm.size() < start + static_cast<std::size_t>(g.width * g.height)) return g;
  g.pixels.assign(pgm.begin() + static_cast<std::ptrdiff_t>(start),
                  pgm.begin() + static_cast<std::ptrdiff_t>(start + static_cast<std::size_t>(g.width * g.height)));
  return g;
}

}  // namespace qv::pdfops::testing
