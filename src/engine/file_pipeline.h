#pragma once
// The pipelined parallel file writer behind render_many_parallel_to_writer,
// the per-document batch jobs it and the parallel batch calls run on the
// worker pool, and the small pieces tests reach directly (channel capacity,
// environment switches, timing line).
//
// Same bytes for any thread count: documents carry their index, the writing
// side appends them strictly in index order, and the reported error is that
// of the lowest failing index (the loop keeps receiving until every lower
// index has arrived).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "canvas/command.h"
#include "engine/channel.h"
#include "engine/engine.h"
#include "engine/engine_error.h"
#include "engine/output_tap.h"
#include "engine/pipeline.h"
#include "pdf/pdf_writer.h"
#include "util/result.h"

namespace qv::engine {

struct PreparedCss;

using DocumentResult = util::Result<canvas::Document, EngineError>;

// A rendered document (or its error) with its index, and the content
// streams of its pages when the job could make them ahead.
struct DocumentMessage {
  std::uint64_t index = 0;
  DocumentResult result;
  std::vector<pdf::PreparedPage> prepared;  // empty, or one per page
  // Set when the job spilled the document (result then holds an empty one).
  std::optional<std::filesystem::path> spilled;
};
using DocumentChannel = Channel<DocumentMessage>;

// The writing side's latest writer snapshot (pdf::PdfWriter::snapshot), from
// which jobs make their pages' content streams ahead; none until the writing
// side has written a first document.
class WriterSnapshotSlot {
 public:
  std::shared_ptr<const pdf::PdfWriter> get() const {
    std::lock_guard lock(mutex_);
    return snapshot_;
  }
  void set(std::shared_ptr<const pdf::PdfWriter> snapshot) {
    std::lock_guard lock(mutex_);
    snapshot_ = std::move(snapshot);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const pdf::PdfWriter> snapshot_;
};

// --- per-document jobs ---

// Counters shared by the jobs of the in-memory branch.
struct SendCounters {
  std::atomic<std::uint64_t> send_wait_ns{0};
  std::atomic<std::uint64_t> send_count{0};
  std::atomic<std::uint64_t> send_blocked{0};
};

// More than 1 ms.
inline bool send_was_blocked(std::uint64_t ns) { return ns > 1'000'000; }

// render_document, then sends (index, Document or error) and counts the send.
// When `ahead`, asked once the document is rendered, gives a slot with a
// snapshot, the pages' content streams go along.
void render_document_job(const Engine& engine, const PreparedCss& prepared, std::uint64_t index,
                         std::string_view html, const ChannelSender<DocumentMessage>& sender,
                         SendCounters& counters,
                         const std::function<const WriterSnapshotSlot*()>& ahead = {});
// The pages of a rendered document made ahead against the slot's snapshot;
// empty without one, or for an error.
std::vector<pdf::PreparedPage> prepare_pages_ahead(const WriterSnapshotSlot* ahead, std::uint64_t index,
                                                   const DocumentResult& result);
// `metadata`, when given, receives the title and language the story read.
DocumentResult render_document_job_plain(const Engine& engine, const PreparedCss& prepared, std::uint64_t index,
                                         std::string_view html, html::StoryMetadata* metadata = nullptr);
util::Result<DocumentRender, EngineError> render_document_job_with_page_data(const Engine& engine,
                                                                             const PreparedCss& prepared,
                                                                             std::uint64_t index,
                                                                             std::string_view html);
// The plan-and-replay document: layout, page data, bindings, decorations,
// plan, metrics and spans, then the pages painted as further tasks on the
// pool and replayed. Returned rather than sent, so tests can call it.
DocumentResult render_jit_batch_document(const Engine& engine, const PreparedCss& prepared, std::uint64_t index,
                                         std::string_view html, html::StoryMetadata* metadata = nullptr);

// Shifts the table ids of each document past those of the documents before
// it (the first keeps its own), so headers of different documents never
// share an identifier. Feed documents in index order.
class TableIdShift {
 public:
  void apply(canvas::Document& document);
  // apply in two halves, so that the walks over the documents can run in
  // parallel: the highest id of each document (nested forms included), then
  // in index order the offset each one takes, then the shift itself.
  static std::optional<std::uint32_t> highest_table_id(const canvas::Document& document);
  std::uint64_t offset_for(std::optional<std::uint32_t> highest);
  static void shift(canvas::Document& document, std::uint64_t offset);
  static std::uint32_t shifted(std::uint32_t id, std::uint64_t offset);
  // All three for documents given in index order; returns the offset each
  // document took.
  std::vector<std::uint64_t> apply_all(std::span<canvas::Document> documents);

 private:
  std::vector<std::uint64_t> apply_all_isolated(std::span<canvas::Document> documents);
  std::uint64_t offset_ = 0;
};

// --- the pipeline ---

// min(4 x max(threads, 1), 256).
std::size_t batch_buffer_cap(std::size_t threads);
// The thread count of the pool the calling thread would run on.
std::size_t worker_pool_threads();

// "1", or "true" in any ASCII case.
bool spill_switch_on(std::optional<std::string_view> value);
// Exactly "1".
bool timing_switch_on(std::optional<std::string_view> value);
// The spill directory: QUIREVANE_JIT_SPILL_DIR when set (spilling on by
// itself), else the temporary directory joined with "quirevane_spill" when
// the switch is on, else none.
std::optional<std::filesystem::path> spill_directory(std::optional<std::string_view> spill,
                                                     std::optional<std::string_view> spill_dir);
// The temporary directory joined with "quirevane_spill".
std::filesystem::path default_spill_directory();
// Makes the parent of a run's spill folder ready: a directory the caller
// named is created with its parents; the shared default is created with
// mode 0700, or used only when it is a directory (not a link) of this user
// that no one else may enter.
util::Status<EngineError> prepare_spill_parent(const std::filesystem::path& dir);

// A duration with two decimals and a unit: "2.00s", "1.24ms", "1000.00µs",
// "0.00ns".
std::string format_duration(std::uint64_t ns);
// "[quirevane] parallel pipeline: recv_wait={} write_time={}\n".
std::string timing_line(std::uint64_t recv_wait_ns, std::uint64_t write_time_ns);

struct FilePipelineOptions {
  // None: batch_buffer_cap(worker_pool_threads()). With a spill store, 0
  // parks every document in a spill file (the channel then holds one).
  std::optional<std::size_t> buffer_cap;
  // Plan-and-replay branch: the spill directory (none: no spilling).
  std::optional<std::filesystem::path> spill_dir;
  // In-memory branch: print the timing line.
  bool timing = false;
  // Sees every byte written to the output.
  OutputTap* tap = nullptr;
};

// What a run measured (in-memory branch counters; spill totals).
struct FilePipelineStats {
  std::uint64_t docs = 0;
  std::uint64_t buffer_cap = 0;
  std::uint64_t send_count = 0;
  std::uint64_t send_blocked = 0;
  std::uint64_t pending_max = 0;
  std::uint64_t spill_files = 0;
  std::uint64_t spill_bytes = 0;
  bool spill_store = false;
};

// The pipeline with its settings given instead of read from the
// environment; render_many_parallel_to_writer reads them and calls this.
util::Result<std::uint64_t, EngineError> run_file_pipeline(const Engine& engine,
                                                           const std::vector<std::string>& html_documents,
                                                           std::string_view css, const std::filesystem::path& output,
                                                           const FilePipelineOptions& options,
                                                           FilePipelineStats* stats = nullptr);

}  // namespace qv::engine
