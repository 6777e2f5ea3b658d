// The batch entry points: sequential and parallel, in memory and streamed,
// with one CSS text or one per job; and the merge of documents into one.

#include "engine/document_options.h"
#include "engine/batch.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <cstdlib>
#include <utility>

#include "diag/perf.h"
#include "engine/atomic_file.h"
#include "engine/css_stage.h"
#include "engine/file_pipeline.h"
#include "engine/pipeline.h"
#include "pdf/document.h"
#include "pdf/sink.h"
#include "pdf/stream_writer.h"
#include "util/thread_blocks.h"

namespace qv::engine {
namespace {

namespace fs = std::filesystem;

// Frees the pages on the worker pool rather than on the calling thread.
void release_pages(canvas::Document& document) {
  // Isolation keeps the calling thread, while it waits for the loop, from picking up unrelated
  // tasks of an enclosing parallel region.
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, document.pages.size()), [&](const auto& r) {
      util::claim_thread_local_blocks();
      // Swapping with an empty vector gives the memory back inside the worker; clear() would keep
      // the capacity until the page itself is destroyed.
      for (std::size_t i = r.begin(); i != r.end(); ++i) std::vector<canvas::Command>().swap(document.pages[i].commands);
    });
  });
  document.pages.clear();
}

// A batch takes the title and language of its first document.
std::string_view first_html(const std::vector<std::string>& html_documents) {
  return html_documents.empty() ? std::string_view() : std::string_view(html_documents.front());
}
std::string_view first_html(const std::vector<BatchJob>& jobs) {
  return jobs.empty() ? std::string_view() : std::string_view(jobs.front().html);
}

// `first` is what the first document's story read of its title and
// language; without it the HTML is parsed for them.
util::Result<PdfBytes, EngineError> write_merged(const Engine& engine, std::vector<canvas::Document> documents,
                                                 std::string_view html, const html::StoryMetadata* first) {
  // Merging comes first, so an empty batch or differing page sizes are reported before any fault
  // in the document options.
  auto merged = merge_document_set(std::move(documents));
  if (!merged) return util::unexpected(std::move(merged).error());
  auto options = document_pdf_options(engine, html, first);
  if (!options) return util::unexpected(std::move(options).error());
  auto bytes = pdf::write_pdf(merged.value(), engine.font_registry(), options.value(), engine.debug_log(),
                              engine.perf_log());
  // The pages are released before the result is looked at, so a failed write frees them on the
  // pool too.
  release_pages(merged.value());
  if (!bytes) return util::unexpected(pdf_writer_error(std::move(bytes).error()));
  return std::move(bytes).value();
}

// A stream into a temporary file that replaces `output` only at commit.
class StreamOutput {
 public:
  // The calls go in a fixed order: create, begin once, write for each document in output order,
  // then finish. An object dropped before finish has not committed its file.
  static util::Result<StreamOutput, EngineError> create(const fs::path& output, OutputTap* tap) {
    auto file = AtomicFile::create(output);
    if (!file) return util::unexpected(std::move(file).error());
    return StreamOutput(std::move(file).value(), tap);
  }

  util::Status<EngineError> begin(const Engine& engine, canvas::Size page_size, std::string_view html,
                                  const html::StoryMetadata* first) {
    auto options = document_pdf_options(engine, html, first);
    if (!options) return util::unexpected(std::move(options).error());
    auto w = pdf::PdfStreamWriter::begin(*sink_, page_size.width, page_size.height, engine.font_registry(),
                                         options.value(), engine.debug_log(), engine.perf_log());
    if (!w) return util::unexpected(pdf_writer_error(std::move(w).error()));
    writer_.emplace(std::move(w).value());
    return util::Ok{};
  }

  util::Status<EngineError> write(std::uint64_t index, canvas::Document& document) {
    // One TableIdShift serves the whole stream and carries its state from document to document,
    // the streamed counterpart of apply_all in merge_document_set.
    tables_.apply(document);
    auto st = writer_->write_page(index, document);
    if (!st) return util::unexpected(pdf_writer_error(std::move(st).error()));
    return util::Ok{};
  }

  util::Status<EngineError> finish() {
    auto done = std::move(*writer_).finish();
    // The writer has been consumed by finish() and is dropped before the commit. If finishing
    // failed, the function returns without committing, and `output` is not replaced.
    writer_.reset();
    if (!done) return util::unexpected(pdf_writer_error(std::move(done).error()));
    return file_.commit();
  }

 private:
  StreamOutput(AtomicFile file, OutputTap* tap)
      : file_(std::move(file)), sink_(std::make_unique<TappedFileSink>(file_.file(), tap)) {}

  // The order of the members matters: sink_ is built from file_ after it has been moved into
  // place, and destruction runs backwards, so the writer goes before the sink it writes to and the
  // sink before the file.
  AtomicFile file_;
  std::unique_ptr<TappedFileSink> sink_;  // stable address for the writer
  // Empty until begin succeeds and again after finish; write and finish dereference it without a
  // check.
  std::optional<pdf::PdfStreamWriter> writer_;
  TableIdShift tables_;
};

// Begins the stream once the first document is rendered, with the title and
// language its story read. Should that render have failed, the refusal the
// stream's options would have given first still comes first.
util::Status<EngineError> begin_after_first(StreamOutput& out, const Engine& engine, canvas::Size page_size,
                                            std::string_view html,
                                            const util::Result<DocumentRender, EngineError>& first) {
  if (first) return out.begin(engine, page_size, html, &first.value().metadata);
  if (auto options = document_pdf_options(engine, html); !options) return util::unexpected(std::move(options).error());
  // Success here does not mean that the stream has begun: `first` holds an error, and the caller
  // must return that error before it writes anything.
  return util::Ok{};
}

canvas::Size template_size(const layout::PageTemplate& t) { return canvas::Size{t.page_width, t.page_height}; }

// Taking the summary empties the debug log's counters, so it is called once, after the batch has
// succeeded.
void summary(const Engine& engine, std::string_view context) {
  diag::write_debug_summary(engine.debug_log(), engine.perf_log(), context);
}

}  // namespace

util::Result<canvas::Document, EngineError> merge_document_set(std::vector<canvas::Document> documents) {
  if (documents.empty()) return util::unexpected(EngineError::no_documents());
  canvas::Document merged;
  merged.page_size = documents.front().page_size;
  // All sizes are compared with the first document's before any page is moved. The comparison is
  // exact: after two documents of 595 x 842, a third of 612 x 792 fails the whole merge.
  for (const canvas::Document& d : documents) {
    if (d.page_size.width != merged.page_size.width || d.page_size.height != merged.page_size.height) {
      return util::unexpected(EngineError::inconsistent_page_sizes());
    }
  }
  std::size_t total = 0;
  for (const canvas::Document& d : documents) total += d.pages.size();
  merged.pages.reserve(total);
  TableIdShift tables;
  // This has to run while the documents still hold their pages; the loop below moves them out.
  tables.apply_all(documents);
  for (canvas::Document& d : documents) {
    // Pages keep the order of the documents: with 3, 1 and 2 pages, the second document's page
    // lands at index 3 of 6.
    for (canvas::Page& p : d.pages) merged.pages.push_back(std::move(p));
  }
  return merged;
}

util::Result<PdfBytes, EngineError> render_many_to_buffer(const Engine& engine,
                                                          const std::vector<std::string>& html_documents,
                                                          std::string_view css) {
  // One prepared CSS serves every document, so no document index goes with it; the variants with
  // one CSS per job pass the job's index instead.
  const PreparedCss prepared = prepare_css(engine, css, std::nullopt);
  std::vector<canvas::Document> documents;
  documents.reserve(html_documents.size());
  html::StoryMetadata first;
  for (std::size_t i = 0; i < html_documents.size(); ++i) {
    auto r = render_document(engine, i, html_documents[i], prepared, nullptr, false);
    // The first failure ends the batch, and the documents after it are not rendered.
    if (!r) return util::unexpected(std::move(r).error());
    // Only the first document's title and language are kept, so write_merged need not parse its
    // HTML again. For an empty batch `first` stays unset, but the merge then fails before it is
    // read.
    if (i == 0) first = std::move(r.value().metadata);
    documents.push_back(std::move(r.value().document));
  }
  auto bytes = write_merged(engine, std::move(documents), first_html(html_documents), &first);
  if (bytes) summary(engine, "render_many_to_buffer");
  return bytes;
}

util::Result<PdfBytes, EngineError> render_many_with_css_to_buffer(const Engine& engine,
                                                                   const std::vector<BatchJob>& jobs) {
  std::vector<canvas::Document> documents;
  documents.reserve(jobs.size());
  html::StoryMetadata first;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    // Prepared anew for each job and dropped at the end of the round, once its document is
    // rendered.
    const PreparedCss prepared = prepare_css(engine, jobs[i].css, i);
    auto r = render_document(engine, i, jobs[i].html, prepared, nullptr, false);
    if (!r) return util::unexpected(std::move(r).error());
    if (i == 0) first = std::move(r.value().metadata);
    documents.push_back(std::move(r.value().document));
  }
  return write_merged(engine, std::move(documents), first_html(jobs), &first);
}

util::Status<EngineError> render_many_to_writer(const Engine& engine, const std::vector<std::string>& html_documents,
                                                std::string_view css, const fs::path& output, OutputTap* tap) {
  // The temporary file is created before any CSS or HTML is handled, so an output that cannot be
  // created is reported without rendering anything.
  auto out = StreamOutput::create(output, tap);
  if (!out) return util::unexpected(std::move(out).error());
  const PreparedCss prepared = prepare_css(engine, css, std::nullopt);
  // The stream needs its page size at the start, and here it comes from the first page template,
  // so a CSS that yields none is refused up front.
  if (prepared.page_templates.empty()) return util::unexpected(EngineError::no_page_template());
  const canvas::Size page_size = template_size(prepared.page_templates.front());
  for (std::size_t i = 0; i < html_documents.size(); ++i) {
    auto r = render_document(engine, i, html_documents[i], prepared, nullptr, false);
    if (i == 0) {
      // This runs before r is checked, so that an error in the document options wins over a failed
      // first render. When the render failed but the options are good, the check below returns the
      // render's error.
      if (auto st = begin_after_first(*out, engine, page_size, html_documents[0], r); !st) return st;
    }
    if (!r) return util::unexpected(std::move(r).error());
    // The rendered document dies at the end of the round, so this loop holds the pages of one
    // document at a time instead of the whole batch.
    if (auto st = out->write(i, r.value().document); !st) return st;
  }
  if (html_documents.empty()) {
    // With no documents the loop never began the stream, and finish needs a writer. So an empty
    // list is not refused here as it is by merge_document_set.
    if (auto st = out->begin(engine, page_size, std::string_view(), nullptr); !st) return st;
  }
  if (auto st = out->finish(); !st) return st;
  summary(engine, "render_many_to_writer");
  return util::Ok{};
}

util::Status<EngineError> render_many_with_css_to_writer(const Engine& engine, const std::vector<BatchJob>& jobs,
                                                         const fs::path& output, OutputTap* tap) {
  auto out = StreamOutput::create(output, tap);
  if (!out) return util::unexpected(std::move(out).error());
  // Stands in when there are no jobs or the first job's CSS yields no page template; unlike
  // render_many_to_writer, this function does not refuse that case itself.
  canvas::Size page_size = engine.page_size();
  if (!jobs.empty()) {
    // Prepared here only to learn the page size before the first render; the loop prepares the
    // first job's CSS again for its own use.
    const PreparedCss first = prepare_css(engine, jobs.front().css, 0);
    if (!first.page_templates.empty()) page_size = template_size(first.page_templates.front());
  }
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const PreparedCss prepared = prepare_css(engine, jobs[i].css, i);
    auto r = render_document(engine, i, jobs[i].html, prepared, nullptr, false);
    if (i == 0) {
      if (auto st = begin_after_first(*out, engine, page_size, jobs[0].html, r); !st) return st;
    }
    if (!r) return util::unexpected(std::move(r).error());
    if (auto st = out->write(i, r.value().document); !st) return st;
  }
  if (jobs.empty()) {
    if (auto st = out->begin(engine, page_size, std::string_view(), nullptr); !st) return st;
  }
  return out->finish();
}

util::Result<PdfBytes, EngineError> render_many_parallel_to_buffer(const Engine& engine,
                                                                   const std::vector<std::string>& html_documents,
                                                                   std::string_view css) {
  const PreparedCss prepared = prepare_css(engine, css, std::nullopt);
  using Slot = std::optional<util::Result<DocumentRender, EngineError>>;
  // One slot per document, in input order. Each task writes only the slots of its own range, so no
  // lock is needed, and the order in which tasks finish does not affect the output.
  std::vector<Slot> slots(html_documents.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, html_documents.size()), [&](const auto& range) {
    util::claim_thread_local_blocks();
    for (std::size_t i = range.begin(); i != range.end(); ++i) {
      // An error is stored like any other result, so one failed document does not stop the others
      // from being rendered.
      slots[i].emplace(render_document_job_with_page_data(engine, prepared, i, html_documents[i]));
    }
  });
  std::vector<canvas::Document> documents;
  documents.reserve(slots.size());
  html::StoryMetadata first;
  for (Slot& slot : slots) {
    // Slots are read in input order, so the reported error does not depend on scheduling: if
    // documents 2 and 5 fail, document 2's error is returned even if 5 failed sooner. The first *
    // opens the optional, which the loop above has filled for every index.
    if (!*slot) return util::unexpected(std::move(*slot).error());
    if (documents.empty()) first = std::move(slot->value().metadata);
    documents.push_back(std::move(slot->value().document));
  }
  return write_merged(engine, std::move(documents), first_html(html_documents), &first);
}

util::Result<std::vector<std::optional<PageData>>, EngineError> render_many_parallel_to_writer_with_page_data(
    const Engine& engine, const std::vector<std::string>& html_documents, std::string_view css,
    const fs::path& output, OutputTap* tap) {
  // As in the sequential writer, the output is opened before the costly rendering starts.
  auto file = AtomicFile::create(output);
  if (!file) return util::unexpected(std::move(file).error());
  const PreparedCss prepared = prepare_css(engine, css, std::nullopt);
  using Slot = std::optional<util::Result<DocumentRender, EngineError>>;
  std::vector<Slot> slots(html_documents.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, html_documents.size()), [&](const auto& range) {
    util::claim_thread_local_blocks();
    for (std::size_t i = range.begin(); i != range.end(); ++i) {
      slots[i].emplace(render_document_job_with_page_data(engine, prepared, i, html_documents[i]));
    }
  });
  std::vector<canvas::Document> documents;
  std::vector<std::optional<PageData>> page_data;
  documents.reserve(slots.size());
  page_data.reserve(slots.size());
  html::StoryMetadata first;
  for (Slot& slot : slots) {
    if (!*slot) return util::unexpected(std::move(*slot).error());
    DocumentRender& r = slot->value();
    if (documents.empty()) first = std::move(r.metadata);
    documents.push_back(std::move(r.document));
    // One entry per document, in input order; an entry is empty when its render supplied no page
    // data.
    page_data.push_back(std::move(r.page_data));
  }
  // The same steps as write_merged, except that the PDF goes to the file through the tap instead
  // of into a buffer. Here too an empty batch fails at the merge.
  auto merged = merge_document_set(std::move(documents));
  if (!merged) return util::unexpected(std::move(merged).error());
  auto options = document_pdf_options(engine, first_html(html_documents), &first);
  if (!options) return util::unexpected(std::move(options).error());
  TappedFileSink sink(file->file(), tap);
  auto written = pdf::write_pdf_to(merged.value(), engine.font_registry(), options.value(), sink,
                                   engine.debug_log(), engine.perf_log());
  // Freed before the result is checked, so a failed write takes this path as well.
  release_pages(merged.value());
  if (!written) return util::unexpected(pdf_writer_error(std::move(written).error()));
  // The commit is the last step that can fail: the page data is returned only once the output has
  // been replaced.
  if (auto st = file->commit(); !st) return util::unexpected(std::move(st).error());
  return page_data;
}

util::Result<std::uint64_t, EngineError> render_many_parallel_to_writer(
    const Engine& engine, const std::vector<std::string>& html_documents, std::string_view css,
    const fs::path& output, OutputTap* tap) {
  // Keeps an unset variable (nullopt) apart from one set to an empty string. The view points into
  // the environment's own storage, so it must not outlive a change to that variable.
  const auto env = [](const char* name) -> std::optional<std::string_view> {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    return std::string_view(v);
  };
  FilePipelineOptions options;
  // Each mode reads only its own variables: the spill settings have no effect outside
  // PlanAndReplay, and the timing switch has none within it.
  if (engine.jit_mode() == JitMode::PlanAndReplay) {
    options.spill_dir = spill_directory(env("QUIREVANE_JIT_SPILL"), env("QUIREVANE_JIT_SPILL_DIR"));
  } else {
    options.timing = timing_switch_on(env("QUIREVANE_TIMING"));
  }
  options.tap = tap;
  return run_file_pipeline(engine, html_documents, css, output, options);
}

}  // namespace qv::engine
