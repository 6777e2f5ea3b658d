// The accessibility verification report and the paged-media report over the
// generated 100-page document of the rule benchmarks (rule run excluded),
// and the two preview checks on 150-dpi A4 text pages (1240 x 1754),
// decoding included; then the four traces the Python layer builds itself,
// against the render of their document. The preview pages are rendered by
// our own engine; the reports run in an embedded interpreter, as they do
// inside the module.

#include <benchmark/benchmark.h>

#include <Python.h>
#include <stdlib.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "a11y/engine_view.h"
#include "a11y/pmr.h"
#include "a11y/report/pmr_report.h"
#include "a11y/report/render_checks.h"
#include "a11y/report/verify_report.h"
#include "a11y/rules.h"
#include "engine/engine.h"
#include "image/decode.h"
#include "../layout/text_story.h"
#include "hundred_pages.h"
#include "python/trace_reports.h"

namespace {

using namespace qv::a11y;
using qv::a11y::bench::hundred_pages;
using qv::a11y::bench::page;

const char* const kCss = "body { font-family: 'DejaVu Serif'; font-size: 11pt; line-height: 1.35 }\n"
                         "h2 { font-size: 16pt } table { border-collapse: collapse }\n"
                         "td, th { border: 0.5pt solid #444; padding: 2pt }\n"
                         "a:focus-visible { outline: 2px solid #005fcc }\n";

// Files the reports hash and the previews the checks read, in a private
// temporary folder removed at exit.
struct Fixture {
  std::filesystem::path dir;
  std::string html_path;
  std::string css_path;
  std::vector<std::string> previews;  // text pages at 150 dpi
  std::string blank_preview;          // a page without ink, for the pair check

  Fixture() {
    char pattern[] = "/tmp/qv_report_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    dir = pattern;
    html_path = (dir / "doc.html").string();
    css_path = (dir / "doc.css").string();
    write(html_path, hundred_pages());
    write(css_path, std::string_view(kCss));

    qv::engine::EngineBuilder builder;
    builder.font_dir("/usr/share/fonts/truetype/dejavu");
    auto built = std::move(builder).build();
    if (!built) std::abort();
    // Three text-heavy pages of the document, and one blank page.
    std::string three = "<!doctype html><html lang='en'><head><title>Report</title></head><body>";
    for (int n = 0; n < 2; ++n) three += page(n);
    three += "</body></html>";
    auto pngs = built->render_image_pages(three, kCss, 150);
    if (!pngs || pngs->size() < 3) std::abort();
    for (std::size_t k = 0; k < 3; ++k) {
      previews.push_back((dir / ("page" + std::to_string(k) + ".png")).string());
      write(previews.back(), (*pngs)[k]);
    }
    auto blank = built->render_image_pages("<p>&nbsp;</p>", "", 150);
    if (!blank || blank->empty()) std::abort();
    blank_preview = (dir / "blank.png").string();
    write(blank_preview, blank->front());
  }
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  template <typename Bytes>
  static void write(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

// A pre-render report of 1,000 diagnostics: codes the verification maps to
// rules, a few it ignores, paths blank and not.
PyObject* pre_render_report() {
  const char* source =
      "{'diagnostics': [{'code': c, 'severity': ('error' if i % 3 else 'warning'), "
      "'message': 'Diagnostic %d' % i, 'path': ('' if i % 7 == 0 else 'html > body > main > section:nth-child(%d)' % i)}"
      " for i, c in enumerate(['ID_DUPLICATE', 'IMAGE_ALT_MISSING', 'HEADING_EMPTY', 'LABEL_EMPTY', "
      "'IDREF_MISSING', 'REGION_UNLABELED', 'ARIA_LABEL_EMPTY', 'NOT_A_CODE'] * 125)]}";
  PyObject* globals = PyDict_New();
  PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
  PyObject* value = PyRun_String(source, Py_eval_input, globals, globals);
  Py_DECREF(globals);
  if (value == nullptr) {
    PyErr_Print();
    std::abort();
  }
  return value;
}

// Argument 1 reads the preview (its contrast seed), 0 goes without.
void BM_A11yVerifyReport(benchmark::State& state) {
  const Fixture& f = fixture();
  const EngineView view{"en", "Report"};
  const A11yEngineResult engine = evaluate_a11y_engine_rules(view, hundred_pages(), "strict");
  PyObject* diagnostics = pre_render_report();
  const bool with_preview = state.range(0) != 0;
  const std::optional<std::string> preview =
      with_preview ? std::optional<std::string>(f.previews.front()) : std::nullopt;
  for (auto _ : state) {
    PyObject* report = build_a11y_verify_report(engine, f.html_path, f.css_path, "error", preview, diagnostics,
                                                nullptr, std::nullopt, std::nullopt);
    if (report == nullptr) {
      PyErr_Print();
      state.SkipWithError("report failed");
      break;
    }
    Py_DECREF(report);
  }
  Py_DECREF(diagnostics);
  state.SetLabel(std::to_string(engine.findings.size()) + " engine findings, 1000 diagnostics" +
                 (with_preview ? ", preview" : ""));
}

// The preview contrast alone, the part of the report above that reads a PNG.
void BM_RenderContrast(benchmark::State& state) {
  const Fixture& f = fixture();
  std::size_t k = 0;
  for (auto _ : state) {
    auto seed = estimate_render_contrast(f.previews[k++ % f.previews.size()]);
    if (!seed) {
      state.SkipWithError(seed.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(seed);
  }
  state.SetLabel("1240x1754 text page, decode included");
}

void BM_SparsePagePair(benchmark::State& state) {
  const Fixture& f = fixture();
  std::size_t k = 0;
  for (auto _ : state) {
    // A source page against its blank render: both images decoded per call.
    auto pair = sparse_page_visual_pair(f.previews[k++ % f.previews.size()], f.blank_preview);
    if (!pair) {
      state.SkipWithError(pair.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(pair);
  }
  state.SetLabel("two 1240x1754 pages per call, decode included");
}

// The decode alone, for reading the two checks above.
void BM_DecodePreview(benchmark::State& state) {
  const Fixture& f = fixture();
  std::ifstream in(f.previews.front(), std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (auto _ : state) benchmark::DoNotOptimize(qv::image::decode_image(bytes));
  state.SetLabel(std::to_string(bytes.size()) + " PNG bytes");
}

// The same file row by row, as the two checks read it, with a row handler
// that only touches each row.
void BM_DecodePreviewRows(benchmark::State& state) {
  const Fixture& f = fixture();
  std::ifstream in(f.previews.front(), std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  qv::image::RowOptions options;
  options.verify_zlib_checksum = false;
  std::uint64_t sum = 0;
  const qv::image::RowReceiver receiver{[](std::uint32_t, std::uint32_t) {},
                                        [&](std::uint32_t, std::span<const std::uint8_t> row) { sum += row[0]; }};
  for (auto _ : state) benchmark::DoNotOptimize(qv::image::decode_image_rows(bytes, receiver, {}, options));
  benchmark::DoNotOptimize(sum);
  state.SetLabel(std::to_string(bytes.size()) + " PNG bytes");
}

void BM_PmrReport(benchmark::State& state) {
  const Fixture& f = fixture();
  const EngineView view{"en", "Report"};
  PmrInputs inputs;
  inputs.html_bytes = hundred_pages().size();
  inputs.css_bytes = std::char_traits<char>::length(kCss);
  const PmrResult result = evaluate_pmr_audits(view, hundred_pages(), "strict", "error", inputs);
  for (auto _ : state) {
    PyObject* report = build_pmr_report(result, f.html_path, f.css_path, std::nullopt, std::nullopt);
    if (report == nullptr) {
      PyErr_Print();
      state.SkipWithError("report failed");
      break;
    }
    Py_DECREF(report);
  }
  state.SetLabel("100 pages, " + std::to_string(result.audits.size()) + " audits");
}

// Rule run plus report, what the Python verification methods call between
// their frame and their temporary files; the view is that of an engine
// built without a document language or title, as bench/python/methods.py's.
void BM_A11yRulesAndReport(benchmark::State& state) {
  const Fixture& f = fixture();
  const EngineView view;
  for (auto _ : state) {
    const A11yEngineResult engine = evaluate_a11y_engine_rules(view, hundred_pages(), "strict");
    PyObject* report = build_a11y_verify_report(engine, f.html_path, f.css_path, "error", std::nullopt, nullptr,
                                                nullptr, std::nullopt, std::nullopt);
    if (report == nullptr) {
      PyErr_Print();
      state.SkipWithError("report failed");
      break;
    }
    Py_DECREF(report);
  }
}

void BM_PmrAuditsAndReport(benchmark::State& state) {
  const Fixture& f = fixture();
  const EngineView view;
  for (auto _ : state) {
    PmrInputs inputs;
    inputs.html_bytes = hundred_pages().size();
    inputs.css_bytes = std::char_traits<char>::length(kCss);
    const PmrResult result = evaluate_pmr_audits(view, hundred_pages(), "strict", "error", inputs);
    PyObject* report = build_pmr_report(result, f.html_path, f.css_path, std::nullopt, std::nullopt);
    if (report == nullptr) {
      PyErr_Print();
      state.SkipWithError("report failed");
      break;
    }
    Py_DECREF(report);
  }
}

// The four traces the Python methods build themselves, each over one
// rendered document, against the render: a trace method's time is the
// document render plus its builder. The story is that of bench/python/
// methods.py (the justified DejaVu Serif story of the layout benchmarks).
struct Story {
  std::string html;
  std::string css = "@page { size: A4; margin: 36pt }\n"
                    "body { margin: 0 }\n"
                    "p { font-family: 'DejaVu Serif'; font-size: 11pt; line-height: 14.85pt; "
                    "text-align: justify; margin: 0 }\n";
  std::optional<qv::engine::Engine> engine;
  qv::canvas::Document document;

  Story() {
    html = "<html><body>";
    for (std::size_t i = 0; i < 400; ++i) html += "<p>" + qv::layout::bench::words(i) + "</p>";
    html += "</body></html>";
    qv::engine::EngineBuilder builder;
    builder.font_dir("/usr/share/fonts/truetype/dejavu");
    auto built = std::move(builder).build();
    if (!built) std::abort();
    engine.emplace(std::move(*built));
    auto rendered = engine->render_html_to_document(html, css);
    if (!rendered) std::abort();
    document = std::move(*rendered);
  }
};

const Story& story() {
  static const Story s;
  return s;
}

void story_label(benchmark::State& state) {
  state.SetLabel(std::to_string(story().document.pages.size()) + " pages");
}

void BM_StoryRenderPdf(benchmark::State& state) {
  const Story& s = story();
  for (auto _ : state) benchmark::DoNotOptimize(s.engine->render_to_buffer(s.html, s.css));
  story_label(state);
}

void BM_StoryRenderDocument(benchmark::State& state) {
  const Story& s = story();
  for (auto _ : state) benchmark::DoNotOptimize(s.engine->render_html_to_document(s.html, s.css));
  story_label(state);
}

// 0 structure, 1 asset resolution, 2 typography drift, 3 region text
// alignment; the document is already rendered.
void BM_StoryTraceBuilder(benchmark::State& state) {
  const Story& s = story();
  const qv::font::FontRegistry& registry = *s.engine->font_registry();
  const auto which = state.range(0);
  for (auto _ : state) {
    PyObject* trace = nullptr;
    switch (which) {
      case 0: trace = qv::python::structure_trace_dict(qv::python::structure_trace_of(s.document)); break;
      case 1:
        trace = qv::python::asset_resolution_trace_dict(*s.engine, qv::python::image_sources_of(s.html));
        break;
      case 2: trace = qv::python::typography_drift_trace_dict(s.document, registry); break;
      default: trace = qv::python::region_text_alignment_trace_dict(s.document, registry); break;
    }
    if (trace == nullptr) {
      PyErr_Print();
      state.SkipWithError("trace failed");
      break;
    }
    Py_DECREF(trace);
  }
  static const char* const names[] = {"structure", "asset resolution", "typography drift", "region alignment"};
  state.SetLabel(std::string(names[which]) + ", " + std::to_string(s.document.pages.size()) + " pages");
}

BENCHMARK(BM_A11yVerifyReport)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderContrast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SparsePagePair)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePreview)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePreviewRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PmrReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_A11yRulesAndReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PmrAuditsAndReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoryRenderPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoryRenderDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoryTraceBuilder)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The interpreter stays up for the whole run, as it does in the module.
  Py_InitializeEx(0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
