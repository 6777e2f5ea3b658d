// The single-document render operations of an Engine: CSS stage, document
// stage, then the PDF writer or the rasteriser. Outputs that go to paths are
// written under temporary names and moved into place only on success, so a
// failed call never leaves a partial file or wipes a good earlier one.

#include <utility>

#include "diag/perf.h"
#include "engine/atomic_file.h"
#include "engine/css_stage.h"
#include "engine/document_options.h"
#include "engine/engine.h"
#include "engine/pipeline.h"
#include "pdf/document.h"
#include "pdf/sink.h"
#include "pdf/stream_writer.h"
#include "pdfops/template_binding.h"
#include "raster/pdf_raster.h"
#include "raster/raster.h"
#include "util/utf8.h"

namespace qv::engine {
namespace {

namespace fs = std::filesystem;

// The operations here handle one document per call, so the stages and the performance log get the
// same index each time.
constexpr std::uint64_t kSingleDocumentIndex = 0;

// The shared last step of the operations that return PDF bytes. The writer options are worked out
// from the HTML and, when given, the story metadata; if that fails, nothing is written. Errors of
// the PDF writer are turned into engine errors here, so callers only need to pass them on.
util::Result<PdfBytes, EngineError> write_pdf_bytes(const Engine& engine, const canvas::Document& document,
                                                    std::string_view html,
                                                    const html::StoryMetadata* story = nullptr) {
  auto options = document_pdf_options(engine, html, story);
  if (!options) return util::unexpected(std::move(options).error());
  auto bytes = pdf::write_pdf(document, engine.font_registry(), options.value(), engine.debug_log(),
                              engine.perf_log());
  if (!bytes) return util::unexpected(pdf_writer_error(std::move(bytes).error()));
  return std::move(bytes).value();
}

// The context is the label that tells the operations apart in the summary. Each call sits behind
// the error checks of the work it sums up, so an early return skips it.
void summary(const Engine& engine, std::string_view context) {
  diag::write_debug_summary(engine.debug_log(), engine.perf_log(), context);
}

// There are three outcomes to keep apart: an engine without a template binding succeeds with an
// empty optional, a resolved one succeeds with a value, and a failed lookup is an error. Callers
// must therefore check the outer result first and may still find no bindings inside.
util::Result<std::optional<TemplateBindings>, EngineError> bindings_of(const Engine& engine,
                                                                       const canvas::Document& document) {
  if (!engine.template_binding()) return std::optional<TemplateBindings>();
  auto resolved = pdfops::resolve_page_template_bindings(document.pages, *engine.template_binding());
  if (!resolved) return util::unexpected(std::move(resolved).error());
  return std::optional<TemplateBindings>(std::move(resolved).value());
}

// The stem of page image files: as given when it holds anything but white
// space (not trimmed), else "render".
std::string image_stem(std::string_view stem) {
  if (util::trim_unicode_white_space(stem).empty()) return "render";
  return std::string(stem);
}

// A stem names files inside the output directory only: a path separator or
// ".." in it would place pages elsewhere ("../x" writes beside the folder).
std::optional<EngineError> check_image_stem(std::string_view stem) {
  // Two dots are refused anywhere, so "a..b" fails although "a.b" passes, and the backslash is
  // refused on every platform. A NUL is refused as well, because system calls that take C strings
  // would end the file name there.
  if (stem.find_first_of("/\\") == std::string_view::npos && stem.find("..") == std::string_view::npos &&
      stem.find('\0') == std::string_view::npos) {
    return std::nullopt;
  }
  return EngineError::io(util::IoError{util::IoErrorKind::InvalidInput,
                                       "image stem must not contain a path separator or \"..\": " +
                                           std::string(stem)});
}

// Writes every page under a temporary name, then renames them all; on any
// failure removes the temporary files, the pages already renamed and the
// directories this call created.
util::Result<std::vector<fs::path>, EngineError> write_pages_to_dir(const PngPages& pages, const fs::path& dir,
                                                                    std::string_view stem) {
  // The result records which directories this call made, so that a failure removes those and
  // leaves alone the ones that were there before.
  auto created = create_directories_tracked(dir);
  if (!created) return util::unexpected(std::move(created).error());
  const std::string name_stem = image_stem(stem);
  std::vector<fs::path> paths;
  paths.reserve(pages.size());
  util::Status<EngineError> status = util::Ok{};
  {
    // The inner block ends the set's lifetime before the directories are removed further down, so
    // any cleanup in its destructor comes first.
    AtomicFileSet set;
    // The first failed add ends the loop through the status test, and the commit below is then
    // skipped.
    for (std::size_t i = 0; i < pages.size() && status; ++i) {
      // Pages are numbered from 1 without leading zeros: the stem "report" gives report_page1.png,
      // report_page2.png and so on. Sorted by plain name, page 10 comes before page 2, so callers
      // should rely on the order of the returned list.
      fs::path path = dir / (name_stem + "_page" + std::to_string(i + 1) + ".png");
      status = set.add(path, pages[i]);
      // Moved only after the set has used the path. An entry for a failed page does no harm, since
      // the list is returned only on success.
      paths.push_back(std::move(path));
    }
    if (status) status = set.commit();
  }
  if (!status) {
    remove_created_directories(created.value());
    return util::unexpected(std::move(status).error());
  }
  return paths;
}

}  // namespace

// Takes CSS that is already prepared, so a caller can use one preparation for several documents.
// The last argument of render_document keeps its default here and in
// render_to_document_with_glyph_report, the two places whose document is handed out; the
// operations that return or write only the PDF pass false.
util::Result<canvas::Document, EngineError> Engine::render_document_only(std::string_view html,
                                                                         const PreparedCss& prepared) const {
  auto rendered = render_document(*this, kSingleDocumentIndex, html, prepared, nullptr);
  if (!rendered) return util::unexpected(std::move(rendered).error());
  return std::move(rendered->document);
}

// Prepares the CSS afresh on each call and writes no summary of its own; render_image_pages builds
// on it and adds one under its own label.
util::Result<canvas::Document, EngineError> Engine::render_html_to_document(std::string_view html,
                                                                            std::string_view css) const {
  const PreparedCss prepared = prepare_css(*this, css, kSingleDocumentIndex);
  return render_document_only(html, prepared);
}

// The basic sequence that the other PDF operations repeat with extras: prepare the CSS, lay out
// the document, write the PDF, then the summary. The metadata gathered during layout is passed on
// to the writer options, so layout has to finish first.
util::Result<PdfBytes, EngineError> Engine::render_to_buffer(std::string_view html, std::string_view css) const {
  const PreparedCss prepared = prepare_css(*this, css, kSingleDocumentIndex);
  auto rendered = render_document(*this, kSingleDocumentIndex, html, prepared, nullptr, false);
  if (!rendered) return util::unexpected(std::move(rendered).error());
  auto bytes = write_pdf_bytes(*this, rendered->document, html, &rendered->metadata);
  // The error can go back unchanged because the result types match; the operations with richer
  // results have to wrap it again.
  if (!bytes) return bytes;
  summary(*this, "render_to_buffer");
  return bytes;
}

util::Result<PdfWithPageData, EngineError> Engine::render_with_page_data(std::string_view html,
                                                                         std::string_view css) const {
  const PreparedCss prepared = prepare_css(*this, css, kSingleDocumentIndex);
  auto rendered = render_document(*this, kSingleDocumentIndex, html, prepared, nullptr, false);
  if (!rendered) return util::unexpected(std::move(rendered).error());
  auto bytes = write_pdf_bytes(*this, rendered->document, html, &rendered->metadata);
  if (!bytes) return util::unexpected(std::move(bytes).error());
  summary(*this, "render_with_page_data");
  // The page data is moved out only at the end; the PDF step reads just the document and the
  // metadata.
  return PdfWithPageData{std::move(bytes).value(), std::move(rendered->page_data)};
}

util::Result<PdfWithPageDataAndGlyphReport, EngineError> Engine::render_with_page_data_and_glyph_report(
    std::string_view html, std::string_view css) const {
  const PreparedCss prepared = prepare_css(*this, css, kSingleDocumentIndex);
  // Filled in by render_document through the pointer, so it has to exist before that call. If a
  // later step fails, it is dropped with the rest.
  font::GlyphReport glyphs;
  auto rendered = render_document(*this, kSingleDocumentIndex, html, prepared, &glyphs, false);
  if (!rendered) return util::unexpected(std::move(rendered).error());
  auto bytes = write_pdf_bytes(*this, rendered->document, html, &rendered->metadata);
  if (!bytes) return util::unexpected(std::move(bytes).error());
  summary(*this, "render_with_page_data_and_glyph_report");
  return PdfWithPageDataAndGlyphReport{std::move(bytes).value(), std::move(rendered->page_data),
                                       std::move(glyphs)};
}

util::Result<PdfWithTemplateBindings, EngineError> Engine::render_with_page_data_and_template_bindings(
    std::string_view html, std::string_view css) const {
  const PreparedCss prepared = prepare_css(*this, css, kSingleDocumentIndex);
  auto rendered = render_document(*this, kSingleDocumentIndex, html, prepared, nullptr, false);
  if (!rendered) return util::unexpected(std::move(rendered).error());
  // Resolved before the PDF is written, so a binding that cannot be resolved fails the call
  // without the cost of writing.
  auto bindings = bindings_of(*this, rendered->document);
  if (!bindings) return util::unexpected(std::move(bindings).error());
  auto bytes = write_pdf_bytes(*this, rendered->document, html, &rendered->metadata);
  if (!bytes) return util::unexpected(std::move(bytes).error());
  summary(*this, "render_with_page_data_and_template_bindings");
  // The bindings field is itself optional and stays empty when the engine has no template binding.
  return PdfWithTemplateBindings{std::move(bytes).value(), std::move(rendered->page_data),
                                 std::move(bindings).value()};
}

// Joins the two extras: the glyph report is collected during layout, the bindings are resolved
// from the finished document, and only then is the PDF written. A failure in any of these steps
// returns the error alone, without partial results.
util::Result<PdfWithTemplateBindingsAndGlyphReport, EngineError>
Engine::render_with_page_data_and_template_bindings_and_glyph_report(std::string_view html,
                                                                     std::string_view css) const {
  const PreparedCss prepared = prepare_css(*this, css, kSingleDocumentIndex);
  font::GlyphReport glyphs;
  auto rendered = render_document(*this, kSingleDocumentIndex, html, prepared, &glyphs, false);
  if (!rendered) return util::unexpected(std::move(rendered).error());
  auto bindings = bindings_of(*this, rendered->document);
  if (!bindings) return util::unexpected(std::move(bindings).error());
  auto bytes = write_pdf_bytes(*this, rendered->document, html, &rendered->metadata);
  if (!bytes) return util::unexpected(std::move(bytes).error());
  summary(*this, "render_with_page_data_and_template_bindings_and_glyph_report");
  return PdfWithTemplateBindingsAndGlyphReport{std::move(bytes).value(), std::move(rendered->page_data),
                                               std::move(bindings).value(), std::move(glyphs)};
}

util::Result<PdfWithGlyphReport, EngineError> Engine::render_with_glyph_report(std::string_view html,
                                                                               std::string_view css) const {
  // Does the fuller operation and drops the page data, so the summary appears under that
  // operation's label, not this one's.
  auto full = render_with_page_data_and_glyph_report(html, css);
  if (!full) return util::unexpected(std::move(full).error());
  return PdfWithGlyphReport{std::move(full->pdf), std::move(full->glyph_report)};
}

util::Result<PdfWithGlyphReportAndDocument, EngineError> Engine::render_to_document_with_glyph_report(
    std::string_view html, std::string_view css) const {
  const PreparedCss prepared = prepare_css(*this, css, kSingleDocumentIndex);
  font::GlyphReport glyphs;
  auto rendered = render_document(*this, kSingleDocumentIndex, html, prepared, &glyphs);
  if (!rendered) return util::unexpected(std::move(rendered).error());
  // Written before the PDF stage, as the trace callers expect.
  summary(*this, "render_to_document_with_glyph_report");
  auto bytes = write_pdf_bytes(*this, rendered->document, html, &rendered->metadata);
  if (!bytes) return util::unexpected(std::move(bytes).error());
  // The second summary of this call, under a different label so that the two can be told apart. If
  // writing the PDF fails, only the first one is in the log.
  summary(*this, "render_with_glyph_report_and_document");
  // The document is moved out last, since writing the PDF still needs it intact.
  return PdfWithGlyphReportAndDocument{std::move(bytes).value(), std::move(glyphs),
                                       std::move(rendered->document)};
}

util::Status<EngineError> Engine::render_to_writer(std::string_view html, std::string_view css,
                                                   const fs::path& output, OutputTap* tap) const {
  // Created before any rendering, so a missing directory fails first; the
  // target itself is replaced only once the whole PDF is written.
  auto file = AtomicFile::create(output);
  if (!file) return util::unexpected(std::move(file).error());
  const PreparedCss prepared = prepare_css(*this, css, kSingleDocumentIndex);
  auto rendered = render_document(*this, kSingleDocumentIndex, html, prepared, nullptr, false);
  if (!rendered) return util::unexpected(std::move(rendered).error());
  // The same steps as in write_pdf_bytes, but spelled out because the output goes through a sink
  // into the file and is not returned as a buffer.
  auto options = document_pdf_options(*this, html, &rendered->metadata);
  if (!options) return util::unexpected(std::move(options).error());
  TappedFileSink sink(file->file(), tap);
  auto written = pdf::write_pdf_to(rendered->document, font_registry(), options.value(), sink, debug_log(), perf_log());
  if (!written) return util::unexpected(pdf_writer_error(std::move(written).error()));
  // The commit must follow the last write, and each earlier error return leaves without it.
  auto committed = file->commit();
  if (!committed) return committed;
  // Written only after the commit, so this label in the log means the file is in place.
  summary(*this, "render_to_writer");
  return util::Ok{};
}

// Draws the pages straight from the laid-out document; no PDF is made on the way. The text shaping
// setting is taken from the PDF options, so both kinds of output follow the same switch.
util::Result<PngPages, EngineError> Engine::render_image_pages(std::string_view html, std::string_view css,
                                                               std::uint32_t dpi) const {
  auto document = render_html_to_document(html, css);
  if (!document) return util::unexpected(std::move(document).error());
  // Started after layout, so the "raster" span covers only the drawing of the pages.
  const diag::Stopwatch timer;
  auto images = raster::rasterize_document_png_pages(document.value(), font_registry().get(), dpi,
                                                     pdf_options().shape_text);
  if (!images) return util::unexpected(std::move(images).error());
  // Reached only on success; a failed run leaves neither a span nor a page count.
  if (perf_log()) {
    perf_log().perf_span("raster", kSingleDocumentIndex, timer.elapsed_ms());
    perf_log().perf_counts("raster", kSingleDocumentIndex,
                           {{"pages", static_cast<std::uint64_t>(images->size())}});
  }
  summary(*this, "render_image_pages");
  return std::move(images).value();
}

util::Result<std::vector<fs::path>, EngineError> Engine::render_image_pages_to_dir(
    std::string_view html, std::string_view css, const fs::path& output_dir, std::string_view stem,
    std::uint32_t dpi) const {
  // Checked before anything is rendered, so a bad stem fails at once.
  if (auto bad = check_image_stem(stem)) return util::unexpected(std::move(*bad));
  auto images = render_image_pages(html, css, dpi);
  if (!images) return util::unexpected(std::move(images).error());
  // By now every page image is in memory, so a failure in layout or drawing has not touched the
  // output directory.
  return write_pages_to_dir(images.value(), output_dir, stem);
}

// Starts from an existing PDF file, so neither HTML nor CSS is involved, and the engine supplies
// only its fonts, the shaping setting and its logs.
util::Result<PngPages, EngineError> Engine::render_finalized_pdf_image_pages(const fs::path& pdf_path,
                                                                             std::uint32_t dpi) const {
  const diag::Stopwatch timer;
  auto images = raster::rasterize_pdf_pages(pdf_path, dpi, font_registry().get(), pdf_options().shape_text);
  if (!images) return util::unexpected(std::move(images).error());
  if (perf_log()) {
    // The separate span name keeps these timings apart from the "raster" span of
    // render_image_pages. The timer starts before the single raster call, so whatever that call
    // does with the file is included.
    perf_log().perf_span("raster.finalized_pdf", kSingleDocumentIndex, timer.elapsed_ms());
    perf_log().perf_counts("raster.finalized_pdf", kSingleDocumentIndex,
                           {{"pages", static_cast<std::uint64_t>(images->size())}});
  }
  summary(*this, "render_finalized_pdf_image_pages");
  return std::move(images).value();
}

// The counterpart of render_image_pages_to_dir for a PDF file, with the same stem check and page
// writer, so file names and cleanup follow the same rules. If the PDF cannot be drawn, no
// directory is created.
util::Result<std::vector<fs::path>, EngineError> Engine::render_finalized_pdf_image_pages_to_dir(
    const fs::path& pdf_path, const fs::path& output_dir, std::string_view stem, std::uint32_t dpi) const {
  if (auto bad = check_image_stem(stem)) return util::unexpected(std::move(*bad));
  auto images = render_finalized_pdf_image_pages(pdf_path, dpi);
  if (!images) return util::unexpected(std::move(images).error());
  return write_pages_to_dir(images.value(), output_dir, stem);
}

}  // namespace qv::engine
