// The per-document jobs of the parallel batches: each renders one document
// with the batch's shared, read-only engine and prepared CSS and hands back
// (index, result), into a result slot or over the pipeline's channel.

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <type_traits>
#include <utility>

#include "diag/perf.h"
#include "engine/css_stage.h"
#include "engine/decorations.h"
#include "engine/file_pipeline.h"
#include "engine/layout_strategy.h"
#include "engine/page_data.h"
#include "engine/pipeline.h"
#include "engine/plan.h"
#include "engine/replay.h"
#include "html/dom/dom.h"
#include "pdfops/template_binding.h"
#include "util/thread_blocks.h"

namespace qv::engine {
namespace {

// Counts only the top level of each page: a form definition counts as one command, whatever number
// of commands it holds inside.
std::uint64_t count_page_commands(const canvas::Document& doc) {
  std::uint64_t n = 0;
  for (const canvas::Page& p : doc.pages) n += p.commands.size();
  return n;
}

}  // namespace

// Gives an empty list in three cases: the caller has no snapshot slot, the render failed, or the
// slot holds no snapshot at this moment. Empty therefore does not tell whether the document itself
// is good; that is read from the result.
std::vector<pdf::PreparedPage> prepare_pages_ahead(const WriterSnapshotSlot* ahead, std::uint64_t index,
                                                   const DocumentResult& result) {
  if (ahead == nullptr || !result) return {};
  // The shared_ptr keeps this snapshot alive until prepare_pages is done, even if the slot is
  // given another one in the meantime.
  const std::shared_ptr<const pdf::PdfWriter> snapshot = ahead->get();
  if (!snapshot) return {};
  return pdf::prepare_pages(*snapshot, result.value(), index);
}

// Renders, prepares and sends one document on the calling thread. A failed render is sent like a
// good one, with its error in the result and no prepared pages, so the receiver gets a message for
// this index either way and can pick the error by index.
void render_document_job(const Engine& engine, const PreparedCss& prepared, std::uint64_t index,
                         std::string_view html, const ChannelSender<DocumentMessage>& sender,
                         SendCounters& counters, const std::function<const WriterSnapshotSlot*()>& ahead) {
  DocumentResult result = render_document_job_plain(engine, prepared, index, html);
  // The function is asked for the slot only now, after the render, so the pages are prepared
  // against what is there at the end of the job and not at its start. An empty function counts as
  // no slot.
  std::vector<pdf::PreparedPage> pages = prepare_pages_ahead(ahead ? ahead() : nullptr, index, result);
  // The clock runs around the send alone. A send blocks while the channel is full, so the time
  // measures how long this job waited for the receiver, not how long it rendered.
  const auto start = std::chrono::steady_clock::now();
  // A receiver that is gone has stopped caring: the message is dropped.
  (void)sender.send(DocumentMessage{index, std::move(result), std::move(pages), std::nullopt});
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // The duration is signed; it is held at 0 or above before the cast, as a negative value would
  // turn into a huge unsigned one.
  const auto ns = static_cast<std::uint64_t>(
      std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()));
  // Relaxed order is enough because the counters are plain sums and no other data is handed over
  // through them. A reader running at the same time may see one of them updated before the others.
  counters.send_wait_ns.fetch_add(ns, std::memory_order_relaxed);
  counters.send_count.fetch_add(1, std::memory_order_relaxed);
  if (send_was_blocked(ns)) counters.send_blocked.fetch_add(1, std::memory_order_relaxed);
}

// Reduces a render to its document and, when asked for, its metadata; the page data is dropped. On
// failure `*metadata` is not written, so the caller must look at the result first.
DocumentResult render_document_job_plain(const Engine& engine, const PreparedCss& prepared, std::uint64_t index,
                                         std::string_view html, html::StoryMetadata* metadata) {
  auto rendered = render_document(engine, index, html, prepared, nullptr);
  if (!rendered) return util::unexpected(std::move(rendered).error());
  if (metadata != nullptr) *metadata = std::move(rendered.value().metadata);
  return std::move(rendered.value().document);
}

util::Result<DocumentRender, EngineError> render_document_job_with_page_data(const Engine& engine,
                                                                             const PreparedCss& prepared,
                                                                             std::uint64_t index,
                                                                             std::string_view html) {
  return render_document(engine, index, html, prepared, nullptr);
}

// Takes one document through layout, decorations, plan, painting and replay. The caller needs an
// engine whose JIT mode is not Off, since the pages are painted from the plan and without one the
// call ends in an error.
DocumentResult render_jit_batch_document(const Engine& engine, const PreparedCss& prepared, std::uint64_t index,
                                         std::string_view html, html::StoryMetadata* metadata) {
  const diag::DiagLog& debug_log = engine.debug_log();
  const diag::DiagLog& perf_log = engine.perf_log();

  // The document's warnings come from the DOM the layout reads, as in a
  // single render.
  auto laid = parse_and_lay_out(engine, index, html, prepared, nullptr);
  if (!laid) return util::unexpected(std::move(laid).error());
  LayoutOutcome& outcome = laid.value();
  if (metadata != nullptr) *metadata = outcome.metadata;

  std::optional<PageData> page_data;
  // Collected before the decorations, because the placeholders in header, footer and watermark
  // texts are filled from it.
  if (engine.paginated_context()) page_data = aggregate_page_data(outcome.document, *engine.paginated_context());
  const PageData* page_data_ptr = page_data ? &*page_data : nullptr;

  // Started after the page data is collected, so "plan" time covers template bindings, decorations
  // and the plan itself.
  const diag::Stopwatch plan_timer;
  std::uint64_t binding_count = 0;
  if (engine.template_binding()) {
    // Only the number of bindings is kept, for the perf log; a binding that cannot be resolved
    // ends the document here, before any decoration work.
    auto bindings = pdfops::resolve_page_template_bindings(outcome.document.pages, *engine.template_binding());
    if (!bindings) return util::unexpected(std::move(bindings).error());
    binding_count = bindings->size();
  }

  DecorationLayers layers = paint_page_canvas(engine, outcome.document, prepared, page_data_ptr, nullptr);
  // These point into `layers`, which must stay alive until the plan and the metrics are written.
  const canvas::Document* background = layers.background ? &*layers.background : nullptr;
  const canvas::Document* overlay = layers.overlay ? &*layers.overlay : nullptr;

  std::optional<JitPlan> plan;
  if (engine.jit_mode() != JitMode::Off) {
    plan = write_jit_plan(index, outcome.document, background, overlay, page_data, debug_log,
                          *engine.font_registry());
  }
  JitTimings timings;
  timings.story_ms = outcome.story_ms;
  timings.layout_ms = outcome.layout_ms;
  timings.plan_ms = plan_timer.elapsed_ms();
  const JitPlan* plan_ptr = plan ? &*plan : nullptr;

  if (debug_log) {
    const pdf::PdfOptions& opts = engine.pdf_options();
    write_jit_metrics(debug_log, index, engine.jit_mode(), opts.pdf_version, opts.pdf_profile, timings,
                      outcome.document, overlay, plan_ptr, page_data_ptr);
  }
  if (perf_log) {
    perf_log.perf_span("story", index, timings.story_ms);
    perf_log.perf_span("layout", index, timings.layout_ms);
    perf_log.perf_span("plan", index, timings.plan_ms);
    perf_log.perf_counts("doc", index,
                         {{"pages", static_cast<std::uint64_t>(outcome.document.pages.size())},
                          {"commands", count_page_commands(outcome.document)},
                          {"template_bindings", binding_count}});
  }

  // Checked after the metrics and perf records, so they are written even for a document that ends
  // here.
  if (!plan) {
    return util::unexpected(
        EngineError::io(util::IoError{util::IoErrorKind::Other, "jit plan missing in PlanAndReplay mode"}));
  }
  // Copied out because the plan is released before the replay, which then needs only the painted
  // pages and this size.
  const canvas::Size page_size = plan->page_size;
  PaintedPages painted = paint_plan_pages_parallel(*plan, debug_log);
  plan.reset();
  return replay_jit_plan(std::move(painted), page_size);
}

namespace {

// Calls fn on every BeginTag of the document, nested forms included; they
// are walked with a work list, as their depth is the input's.
template <class Doc, class Fn>
void for_each_tag(Doc& document, Fn fn) {
  using List = std::conditional_t<std::is_const_v<Doc>, const std::vector<canvas::Command>, std::vector<canvas::Command>>;
  // The list is worked from its end, so pages and forms are not visited in document order and `fn`
  // must not depend on order. It holds pointers to command lists, so `fn` may change a tag but
  // must not add or remove commands.
  std::vector<List*> work;
  for (auto& page : document.pages) work.push_back(&page.commands);
  while (!work.empty()) {
    List* list = work.back();
    work.pop_back();
    for (auto& c : *list) {
      if (auto* tag = c.template get_if<canvas::cmd::BeginTag>()) {
        fn(*tag);
      } else if (auto* form = c.template get_if<canvas::cmd::DefineForm>()) {
        work.push_back(&form->commands);
      } else if (auto* iso = c.template get_if<canvas::cmd::DefineIsolatedForm>()) {
        work.push_back(&iso->commands);
      }
    }
  }
}

}  // namespace

// Absent when no tag carries a table id, which offset_for treats differently from a highest id of
// 0.
std::optional<std::uint32_t> TableIdShift::highest_table_id(const canvas::Document& document) {
  std::optional<std::uint32_t> highest;
  for_each_tag(document, [&](const canvas::cmd::BeginTag& tag) {
    if (tag.table_id && (!highest || *tag.table_id > *highest)) highest = tag.table_id;
  });
  return highest;
}

// Hands out the offset for one document and moves the running offset past its ids. With offset_ at
// 0, a document with highest id 3 gets 0 and leaves 3; the next, with highest id 2, gets 3 and
// leaves 5, so its ids 1 and 2 become 4 and 5. A document without table ids leaves the offset as
// it is.
std::uint64_t TableIdShift::offset_for(std::optional<std::uint32_t> highest) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  const std::uint64_t offset = offset_;
  if (highest) offset_ = std::max(offset_, std::min<std::uint64_t>(*highest + offset, kMax));
  return offset;
}

// Adds in 64 bits and stops at the largest 32-bit value, so a sum that is too big cannot wrap
// round to a low id of an earlier document.
std::uint32_t TableIdShift::shifted(std::uint32_t id, std::uint64_t offset) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{id} + offset, kMax));
}

void TableIdShift::shift(canvas::Document& document, std::uint64_t offset) {
  if (offset == 0) return;
  for_each_tag(document, [&](canvas::cmd::BeginTag& tag) {
    if (tag.table_id) tag.table_id = shifted(*tag.table_id, offset);
  });
}

// Must be called in document index order, as each call builds on the offset the previous one left.
void TableIdShift::apply(canvas::Document& document) { shift(document, offset_for(highest_table_id(document))); }

std::vector<std::uint64_t> TableIdShift::apply_all(std::span<canvas::Document> documents) {
  // Isolated: a caller waiting here must not take up unrelated jobs.
  return tbb::this_task_arena::isolate([&] { return apply_all_isolated(documents); });
}

// Same offsets as calling apply on each document in turn, but with the two walks over the commands
// in parallel. Only the middle loop is sequential: it changes offset_, and each offset depends on
// the documents before it. From offset_ 0, highest ids 3, none and 2 give the offsets 0, 3 and 3.
std::vector<std::uint64_t> TableIdShift::apply_all_isolated(std::span<canvas::Document> documents) {
  std::vector<std::optional<std::uint32_t>> highest(documents.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, documents.size()), [&](const auto& r) {
    util::claim_thread_local_blocks();
    // Each index writes only its own slot of a vector sized beforehand, so no lock is needed.
    for (std::size_t i = r.begin(); i != r.end(); ++i) highest[i] = highest_table_id(documents[i]);
  });
  std::vector<std::uint64_t> offsets(documents.size());
  for (std::size_t i = 0; i < documents.size(); ++i) offsets[i] = offset_for(highest[i]);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, documents.size()), [&](const auto& r) {
    util::claim_thread_local_blocks();
    for (std::size_t i = r.begin(); i != r.end(); ++i) shift(documents[i], offsets[i]);
  });
  return offsets;
}

}  // namespace qv::engine
