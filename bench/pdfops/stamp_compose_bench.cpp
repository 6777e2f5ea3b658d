// Stamping a 1,000-page overlay onto a 1,000-page template, and composing
// 1,000 plan items from a 10-page catalog, in pages/s, with `qpdf --overlay`
// on the same files timed in the same run as the yardstick.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "pdfops/compose.h"
#include "pdfops/stamp.h"

namespace {

// Pages of Helvetica text and a few filled boxes, objects in order, with a
// correct cross-reference table.
std::string text_pages_pdf(int pages, const std::string& word) {
  // The map keeps objects sorted by number, so they can be added in any order here and are still
  // written in ascending order.
  std::map<int, std::string> objs;
  std::string kids;
  objs[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objs[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  for (int i = 0; i < pages; ++i) {
    // Objects 1 to 3 are the catalog, the page tree and the font. Page i then takes number 4 + 2i
    // and its content stream the next one, so the third page (i = 2) is object 8 with content 9.
    const int page = 4 + 2 * i;
    kids += std::to_string(page) + " 0 R ";
    std::string content;
    for (int line = 0; line < 20; ++line) {
      // The baselines go down from 760 to 190, clear of the grey box, which ends at 60.
      content += "BT /F1 12 Tf 40 " + std::to_string(760 - 30 * line) + " Td (" + word + " page " +
                 std::to_string(i + 1) + " line " + std::to_string(line) + ") Tj ET\n";
    }
    content += "0.5 g 40 40 100 20 re f\n";
    objs[page] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                 "/Contents " + std::to_string(page + 1) + " 0 R >>";
    // Length covers the content alone; the newline before endstream is not part of the stream
    // data.
    objs[page + 1] = "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
  }
  // The page tree has to wait until the loop has collected all the kids.
  objs[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  std::string out = "%PDF-1.7\n";
  std::map<int, std::size_t> offsets;
  for (const auto& [n, body] : objs) {
    // Taken before the object is appended, as the table must point at the first byte of its "n 0
    // obj" line.
    offsets[n] = out.size();
    out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
  }
  // The table also counts the free entry 0, so its size is the highest object number plus one:
  // three pages use objects 1 to 9 and give 10.
  const int size = objs.rbegin()->first + 1;
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
  for (int i = 1; i < size; ++i) {
    char line[32];
    // An entry must be exactly 20 bytes, including the space before the newline, because readers
    // find entries by multiplying. The at() call relies on the numbers having no gaps and throws
    // if one is missing.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets.at(i));
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
  return out;
}

// The process id in the directory name keeps simultaneous runs from overwriting each other's
// files. The temporary stream closes at the end of its statement, so the file is complete when the
// path is returned.
std::filesystem::path bench_file(const std::string& name, const std::string& bytes) {
  const auto dir = std::filesystem::temp_directory_path() / ("qv_bench_stamp_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto p = dir / name;
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

// Written on the first call and reused by the benchmarks that follow. They also take its parent
// directory as the place for their results.
const std::filesystem::path& template_1000() {
  static const auto p = bench_file("template.pdf", text_pages_pdf(1000, "Template"));
  return p;
}
const std::filesystem::path& overlay_1000() {
  static const auto p = bench_file("overlay.pdf", text_pages_pdf(1000, "Overlay"));
  return p;
}
const std::filesystem::path& catalog_10() {
  static const auto p = bench_file("catalog.pdf", text_pages_pdf(10, "Catalog"));
  return p;
}

void BM_Stamp1000(benchmark::State& state) {
  const auto out = template_1000().parent_path() / "stamped.pdf";
  for (auto _ : state) {
    auto r = qv::pdfops::stamp_pdf(template_1000(), overlay_1000(), out, std::nullopt, 5, -5);
    // Marks the run as failed, so the report shows the message in place of a timing.
    if (!r) state.SkipWithError(r.error().display().c_str());
  }
  state.counters["pages_per_s"] = benchmark::Counter(1000.0 * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

void BM_QpdfOverlay1000(benchmark::State& state) {
  const auto out = template_1000().parent_path() / "qpdf_overlay.pdf";
  // The quotes keep paths with spaces whole in the shell. The lone -- ends the overlay options, so
  // the last path is read as the output file.
  const std::string cmd = "qpdf '" + template_1000().string() + "' --overlay '" + overlay_1000().string() +
                          "' -- '" + out.string() + "'";
  for (auto _ : state) {
    // Any status other than 0 counts as a failure, including the one qpdf returns when it has
    // written the file but has warnings.
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("qpdf --overlay failed");
  }
  state.counters["pages_per_s"] = benchmark::Counter(1000.0 * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

void BM_Compose1000From10(benchmark::State& state) {
  const auto out = template_1000().parent_path() / "composed.pdf";
  // The catalog is indexed once, before the loop, so the timing covers composing and not indexing.
  qv::pdfops::TemplateIndex index;
  (void)qv::pdfops::index_template_catalog(index, {"cat", catalog_10().string()});
  std::vector<qv::pdfops::ComposePlanItem> plan;
  // i % 10 cycles through the ten catalog pages while i itself runs over the overlay's 1,000
  // pages, so item 237 pairs catalog page 7 with overlay page 237, both counted from 0. Each
  // catalog page is thus used 100 times.
  for (std::uint64_t i = 0; i < 1000; ++i) plan.push_back({"cat", i % 10, i, 3, 4});
  for (auto _ : state) {
    auto r = qv::pdfops::compose_pdf(index, overlay_1000(), out, plan, qv::pdfops::AnnotationMode::LinkOnly);
    if (!r) state.SkipWithError(r.error().display().c_str());
  }
  // The 1000 is the number of plan items, so it must change along with the plan loop above.
  state.counters["pages_per_s"] = benchmark::Counter(1000.0 * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_Stamp1000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// Wall-clock time matters most here: qpdf works in a child process, whose CPU time isn't charged
// to the benchmark's thread. The other two use it as well, so the three pages_per_s rates can be
// compared.
BENCHMARK(BM_QpdfOverlay1000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Compose1000From10)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
