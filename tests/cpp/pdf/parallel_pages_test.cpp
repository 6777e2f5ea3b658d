// Pages whose content streams are made on the worker pool, or ahead against
// a snapshot of the writer, must give the bytes, registries and log of pages
// written one after the other: each case writes the same batch with one
// thread and one document per call, then in the other ways.

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "font/font_registry.h"
#include "image/encode.h"
#include "pdf/sink.h"
#include "pdf/stream_writer.h"
#include "pdf_support.h"
#include "util/base64.h"

namespace qv::pdf {
namespace {

using canvas::Command;
using testing::pt;
namespace cmd = canvas::cmd;

std::shared_ptr<const font::FontRegistry> dejavu() {
  static const auto registry = [] {
    auto r = std::make_shared<font::FontRegistry>();
    r->register_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", font::FontSourceKind::File);
    r->register_file("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", font::FontSourceKind::File);
    return r;
  }();
  return registry;
}

std::string png_uri() {
  auto png = image::encode_png(image::RgbaImage{1, 1, {10, 20, 30, 255}});
  EXPECT_TRUE(png);
  return "data:image/png;base64," + util::base64_encode(png ? *png : std::vector<std::uint8_t>());
}

canvas::cmd::BeginTag tag(std::string role, std::uint32_t mcid, std::optional<std::uint32_t> table_id = {}) {
  canvas::cmd::BeginTag t;
  t.role = std::move(role);
  t.mcid = mcid;
  t.table_id = table_id;
  return t;
}

canvas::Shading axial(float x) {
  return canvas::shading::Axial{x, 0, x + 50, 10, {{0.0f, {1, 0, 0}}, {1.0f, {0, 0, 1}}}};
}

// A page of document d, page p: common text on every page, and resources
// that first appear on later pages and documents (so that some pages must
// be made again in order), drawn again on the pages after.
std::vector<Command> page(int d, int p) {
  const int k = d * 10 + p;
  std::vector<Command> c;
  c.push_back(tag("P", 0));
  c.push_back(cmd::SetFontName{"DejaVu Sans"});
  c.push_back(cmd::SetFontSize{pt(10)});
  c.push_back(cmd::DrawString{pt(20), pt(20), "Invoice " + std::to_string(10000 + k)});
  c.push_back(cmd::EndTag{});
  if (k % 3 == 1) {
    c.push_back(cmd::SetFontName{"DejaVu Sans Bold"});
    c.push_back(cmd::DrawString{pt(20), pt(40), "Total " + std::to_string(k * 7)});
  }
  if (k % 4 == 2) {
    // Standard font with characters WinAnsi lacks: a loss report.
    c.push_back(cmd::SetFontName{"Helvetica"});
    c.push_back(cmd::DrawString{pt(20), pt(60), "\xD0\x96 " + std::to_string(k)});
  }
  c.push_back(cmd::SetOpacity{0.25f * static_cast<float>(1 + k % 4), 1.0f});
  c.push_back(cmd::SetBlendMode{k % 5 == 3 ? canvas::BlendMode::Multiply : canvas::BlendMode::Normal});
  c.push_back(cmd::ShadingFill{axial(static_cast<float>(k % 6))});
  if (p == 1) {
    std::vector<Command> body = {cmd::SetFontName{"DejaVu Sans"},
                                 cmd::DrawString{pt(0), pt(0), "Form " + std::to_string(d)}};
    c.push_back(cmd::DefineForm{"form" + std::to_string(d), pt(50), pt(20), std::move(body)});
  }
  c.push_back(cmd::DrawForm{pt(10), pt(100), pt(50), pt(20), "form" + std::to_string(d % 2)});
  c.push_back(cmd::DrawImage{pt(10), pt(200), pt(5), pt(5), k % 7 == 5 ? "no-such-image.png" : png_uri()});
  if (k % 9 == 4) {
    c.push_back(cmd::BeginOptionalContent{"layer " + std::to_string(k % 2)});
    c.push_back(cmd::DrawRect{pt(1), pt(1), pt(2), pt(2)});
    c.push_back(cmd::EndMarkedContent{});
  }
  c.push_back(tag("Table", 1, static_cast<std::uint32_t>(d + 1)));
  c.push_back(tag("TR", 2));
  c.push_back(tag("TD", 3));
  // A character of the composite font that no other page draws.
  const char32_t unique = 0x400 + static_cast<char32_t>(k);
  const std::string utf8 = {static_cast<char>(0xC0 | (unique >> 6)), static_cast<char>(0x80 | (unique & 0x3F))};
  c.push_back(cmd::SetFontName{"DejaVu Sans"});
  c.push_back(cmd::DrawString{pt(20), pt(300), "x" + utf8});
  c.push_back(cmd::EndTag{});
  c.push_back(cmd::EndTag{});
  c.push_back(cmd::EndTag{});
  return c;
}

std::vector<canvas::Document> batch() {
  std::vector<canvas::Document> docs;
  for (int d = 0; d < 16; ++d) {
    std::vector<std::vector<Command>> pages;
    for (int p = 0; p < 1 + (d * 3) % 7; ++p) pages.push_back(page(d, p));
    docs.push_back(testing::document_of(std::move(pages)));
  }
  // A document without pages in the middle of the batch.
  docs.insert(docs.begin() + 3, testing::document_of({}));
  return docs;
}

struct Written {
  std::string pdf;
  std::string log;
};

enum class Mode {
  OnePerCall,
  OneCall,
  // The second half's pages made ahead against a snapshot taken after the
  // first half (the first of them against one taken before any page).
  MadeAhead,
};

Written write(const std::vector<canvas::Document>& docs, const PdfOptions& options, std::size_t threads,
              Mode mode) {
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
  const auto log_path = testing::scratch_path("parallel_log");
  Written out;
  {
    auto log = diag::open_debug_log(log_path);
    EXPECT_TRUE(log);
    MemorySink sink;
    auto w = PdfStreamWriter::begin(sink, testing::a4().width, testing::a4().height, dejavu(), options,
                                    log ? *log : diag::DiagLog());
    EXPECT_TRUE(w);
    if (!w) return out;
    if (mode == Mode::OneCall) {
      std::vector<IndexedDocument> all;
      for (std::size_t i = 0; i < docs.size(); ++i) all.push_back({i, &docs[i], {}});
      EXPECT_TRUE(w->write_pages(all));
    } else if (mode == Mode::MadeAhead) {
      const std::size_t half = docs.size() / 2;
      std::vector<std::vector<PreparedPage>> ahead(docs.size());
      ahead[half] = prepare_pages(*w->state().snapshot(), docs[half], half);
      for (std::size_t i = 0; i < half; ++i) EXPECT_TRUE(w->write_page(i, docs[i]));
      const std::shared_ptr<const PdfWriter> snapshot = w->state().snapshot();
      std::size_t made = 0;
      for (std::size_t i = half + 1; i < docs.size(); ++i) {
        ahead[i] = prepare_pages(*snapshot, docs[i], i);
        for (const PreparedPage& p : ahead[i]) made += p.stream ? 1 : 0;
      }
      EXPECT_GT(made, 0u);
      std::vector<IndexedDocument> rest;
      for (std::size_t i = half; i < docs.size(); ++i) rest.push_back({i, &docs[i], ahead[i]});
      EXPECT_TRUE(w->write_pages(rest));
    } else {
      for (std::size_t i = 0; i < docs.size(); ++i) EXPECT_TRUE(w->write_page(i, docs[i]));
    }
    EXPECT_TRUE(std::move(*w).finish());
    out.pdf = testing::as_string(sink.bytes());
  }
  // Timings are the one thing allowed to differ.
  out.log = std::regex_replace(testing::read_file(log_path), std::regex(R"("ms":[0-9.]+)"), R"("ms":0)");
  std::filesystem::remove(log_path);
  return out;
}

TEST(ParallelPages, SameBytesAndLogAsOnePageAtATime) {
  const std::vector<canvas::Document> docs = batch();
  struct Case {
    const char* name;
    PdfProfile profile;
    bool compress;
    bool shape;
  };
  const Case cases[] = {
      {"plain", PdfProfile::None, true, true},
      {"tagged", PdfProfile::Tagged, true, true},
      {"uncompressed, unshaped", PdfProfile::None, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfOptions o;
    o.pdf_profile = c.profile;
    o.compress_streams = c.compress;
    o.shape_text = c.shape;
    const Written serial = write(docs, o, 1, Mode::OnePerCall);
    ASSERT_FALSE(serial.pdf.empty());
    EXPECT_NE(serial.log.find("pdf.winansi.lossy"), std::string::npos);
    EXPECT_NE(serial.log.find("pdf.image.missing"), std::string::npos);
    EXPECT_QPDF_CLEAN(serial.pdf);
    const std::pair<std::size_t, Mode> runs[] = {
        {8, Mode::OneCall}, {8, Mode::OnePerCall}, {2, Mode::OneCall}, {8, Mode::MadeAhead}, {1, Mode::MadeAhead}};
    for (const auto& [threads, mode] : runs) {
      const Written parallel = write(docs, o, threads, mode);
      EXPECT_EQ(parallel.pdf, serial.pdf) << threads << " threads, mode " << static_cast<int>(mode);
      EXPECT_EQ(parallel.log, serial.log) << threads << " threads, mode " << static_cast<int>(mode);
    }
  }
}

TEST(ParallelPages, ABatchStopsAtTheFirstDocumentThatFailsItsChecks) {
  std::vector<canvas::Document> docs = batch();
  docs[5].page_size.width = pt(300);
  MemorySink sink;
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 8);
  auto w = PdfStreamWriter::begin(sink, testing::a4().width, testing::a4().height, dejavu(), {});
  ASSERT_TRUE(w);
  std::vector<IndexedDocument> all;
  for (std::size_t i = 0; i < docs.size(); ++i) all.push_back({i, &docs[i], {}});
  const Status st = w->write_pages(all);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "mixed page sizes are not supported in a single PDF stream");
  // The documents before it are written and the writer goes on.
  std::size_t before = 0;
  for (std::size_t i = 0; i < 5; ++i) before += docs[i].pages.size();
  EXPECT_EQ(w->state().pages.size(), before);
  EXPECT_TRUE(w->write_page(6, docs[6]));
  EXPECT_TRUE(std::move(*w).finish());
}

}  // namespace
}  // namespace qv::pdf
