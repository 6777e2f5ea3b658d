// The pipelined parallel file writer: one producer thread renders the
// documents on the worker pool and sends them over a bounded channel; the
// calling thread puts them back in index order and streams their pages into
// the file. In the plan-and-replay mode, documents that would overfill the
// backlog can wait in spill files.
//
// So that the one writing thread does not limit the pool, the jobs also do
// what they can of its work: while documents wait in the channel they make
// their pages' content streams ahead against a snapshot of the writer, they
// spill their document themselves when the backlog is full, and spilled
// documents are read back on the pool. None of this changes a byte.

#include "engine/document_options.h"
#include "engine/file_pipeline.h"

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <variant>

#include <sys/stat.h>
#include <unistd.h>

#include "diag/perf.h"
#include "engine/atomic_file.h"
#include "engine/css_stage.h"
#include "engine/spill.h"
#include "pdf/sink.h"
#include "pdf/stream_writer.h"
#include "util/io_error.h"
#include "util/utf8.h"
#include "util/thread_blocks.h"

namespace qv::engine {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::uint64_t elapsed_ns(Clock::time_point start) {
  const auto d = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
  return d < 0 ? 0 : static_cast<std::uint64_t>(d);
}

double ns_to_ms(std::uint64_t ns) { return static_cast<double>(ns) / 1e6; }

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

EngineError io_other(std::string text) { return EngineError::io(util::IoError{util::IoErrorKind::Other, std::move(text)}); }

// A document waiting for its turn: in memory or in a spill file.
struct PendingDocument {
  std::variant<canvas::Document, fs::path> document;
  std::vector<pdf::PreparedPage> prepared;  // in memory only
};

// At most this many documents are written in one call.
constexpr std::size_t kMaxReadyDocuments = 64;
// The writer snapshot is renewed at least after this many documents.
constexpr std::uint64_t kSnapshotEvery = 64;

// Frees written documents on the worker pool rather than on this thread.
void release_documents(std::vector<canvas::Document>& documents) {
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, documents.size()), [&](const auto& r) {
      util::claim_thread_local_blocks();
      for (std::size_t i = r.begin(); i != r.end(); ++i) canvas::Document().pages.swap(documents[i].pages);
    });
  });
  documents.clear();
}

}  // namespace

std::size_t batch_buffer_cap(std::size_t threads) { return std::min<std::size_t>(4 * std::max<std::size_t>(threads, 1), 256); }

std::size_t worker_pool_threads() {
  const int arena = tbb::this_task_arena::max_concurrency();
  const std::size_t limit = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
  return std::min<std::size_t>(arena > 0 ? static_cast<std::size_t>(arena) : 1, std::max<std::size_t>(limit, 1));
}

bool spill_switch_on(std::optional<std::string_view> value) {
  return value && (*value == "1" || ascii_iequal(*value, "true"));
}

bool timing_switch_on(std::optional<std::string_view> value) { return value && *value == "1"; }

fs::path default_spill_directory() {
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  return tmp / "quirevane_spill";
}

std::optional<fs::path> spill_directory(std::optional<std::string_view> spill,
                                        std::optional<std::string_view> spill_dir) {
  if (spill_dir && util::is_valid_utf8(*spill_dir)) return fs::path(std::string(*spill_dir));
  if (!spill_switch_on(spill)) return std::nullopt;
  return default_spill_directory();
}

util::Status<EngineError> prepare_spill_parent(const fs::path& dir) {
  if (dir != default_spill_directory()) {
    // A directory the caller named is theirs to choose.
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return util::unexpected(EngineError::io(util::os_io_error(ec.value())));
    return util::Ok{};
  }
  // The shared name in the temporary directory can be taken by any local
  // user first, as a link or a directory of theirs that would see or swap
  // the spills: only a real directory of ours that no one else may enter
  // is used.
  if (::mkdir(dir.c_str(), 0700) == 0) return util::Ok{};
  if (errno != EEXIST) return util::unexpected(EngineError::io(util::os_io_error(errno)));
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return util::unexpected(EngineError::io(util::os_io_error(errno)));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    return util::unexpected(EngineError::io(util::IoError{
        util::IoErrorKind::InvalidInput,
        "spill directory is not a private directory of this user (mode 0700, not a link): " + dir.string()}));
  }
  return util::Ok{};
}

std::string format_duration(std::uint64_t ns) {
  std::uint64_t unit = 1;
  const char* suffix = "ns";
  if (ns >= 1'000'000'000) {
    unit = 1'000'000'000;
    suffix = "s";
  } else if (ns >= 1'000'000) {
    unit = 1'000'000;
    suffix = "ms";
  } else if (ns >= 1'000) {
    unit = 1'000;
    suffix = "\xC2\xB5s";
  }
  // Hundredths of the unit, rounded half up, in 128 bits so no duration
  // overflows.
  const unsigned __int128 hundredths = (static_cast<unsigned __int128>(ns) * 100 + unit / 2) / unit;
  const auto whole = static_cast<std::uint64_t>(hundredths / 100);
  const auto frac = static_cast<unsigned>(hundredths % 100);
  std::string out = std::to_string(whole);
  out.push_back('.');
  out.push_back(static_cast<char>('0' + frac / 10));
  out.push_back(static_cast<char>('0' + frac % 10));
  out += suffix;
  return out;
}

std::string timing_line(std::uint64_t recv_wait_ns, std::uint64_t write_time_ns) {
  return "[quirevane] parallel pipeline: recv_wait=" + format_duration(recv_wait_ns) +
         " write_time=" + format_duration(write_time_ns) + "\n";
}

util::Result<std::uint64_t, EngineError> run_file_pipeline(const Engine& engine,
                                                           const std::vector<std::string>& html_documents,
                                                           std::string_view css, const fs::path& output,
                                                           const FilePipelineOptions& options,
                                                           FilePipelineStats* stats) {
  // The target is replaced only by a finished PDF; a failure leaves nothing.
  auto file = AtomicFile::create(output);
  if (!file) return util::unexpected(std::move(file).error());
  const auto call_start = Clock::now();

  const PreparedCss prepared = prepare_css(engine, css, std::nullopt);
  if (prepared.page_templates.empty()) return util::unexpected(EngineError::no_page_template());
  const layout::PageTemplate& first = prepared.page_templates.front();

  const bool replay = engine.jit_mode() == JitMode::PlanAndReplay;
  // A batch takes the title and language of its first document. When the
  // options want them, that document is rendered here first and its story
  // tells them; the producer then sends it as it stands.
  const std::string_view first_html =
      html_documents.empty() ? std::string_view() : std::string_view(html_documents.front());
  std::optional<DocumentResult> first_result;
  html::StoryMetadata first_metadata;
  if (!html_documents.empty() && options_read_document_metadata(engine)) {
    first_result = replay ? render_jit_batch_document(engine, prepared, 0, first_html, &first_metadata)
                          : render_document_job_plain(engine, prepared, 0, first_html, &first_metadata);
  }
  auto pdf_options = document_pdf_options(engine, first_html,
                                          first_result && *first_result ? &first_metadata : nullptr);
  if (!pdf_options) return util::unexpected(std::move(pdf_options).error());
  TappedFileSink sink(file->file(), options.tap);
  auto begun = pdf::PdfStreamWriter::begin(sink, first.page_width, first.page_height, engine.font_registry(),
                                           pdf_options.value(), engine.debug_log(), engine.perf_log());
  if (!begun) return util::unexpected(pdf_writer_error(std::move(begun).error()));
  pdf::PdfStreamWriter writer = std::move(begun).value();

  const std::uint64_t n = html_documents.size();
  if (n == 0) return util::unexpected(EngineError::no_documents());

  std::shared_ptr<SpillStore> store;
  if (replay && options.spill_dir) {
    if (auto ready = prepare_spill_parent(*options.spill_dir); !ready) return util::unexpected(std::move(ready).error());
    auto made = SpillStore::create(*options.spill_dir);
    if (!made) return util::unexpected(EngineError::io(std::move(made).error()));
    store = std::move(made).value();
  }

  const std::size_t cap = options.buffer_cap.value_or(batch_buffer_cap(worker_pool_threads()));
  DocumentChannel channel(cap);
  SendCounters counters;
  WriterSnapshotSlot snapshot;
  // The writing side's backlog (documents waiting for an earlier one).
  std::atomic<std::size_t> backlog{0};
  std::exception_ptr producer_failure;

  std::uint64_t recv_wait_ns = 0;
  std::uint64_t write_time_ns = 0;
  std::uint64_t pending_max = 0;
  std::optional<EngineError> error;
  std::uint64_t error_index = n;  // index of the stored error; n: none
  std::uint64_t next = 0;

  {
    std::map<std::uint64_t, PendingDocument> pending;
    // Counted before the thread starts, so the writing side never sees a
    // channel without senders before the producer has begun.
    channel.add_sender();
    const auto produce = [&] {
      util::claim_thread_local_blocks();
      ChannelSender<DocumentMessage> sender(channel);
      channel.drop_sender();
      try {
        // Each iteration renders one document, but takes the lowest index
        // no iteration has taken yet rather than its own: documents then
        // finish roughly in index order, so the writing side seldom holds
        // (or spills) many that wait for an earlier one. Which thread
        // renders which document never shows in the output.
        std::atomic<std::size_t> claimed{0};
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, html_documents.size()), [&](const auto& range) {
          util::claim_thread_local_blocks();
          for (std::size_t k = range.begin(); k != range.end(); ++k) {
            const std::size_t i = claimed.fetch_add(1, std::memory_order_relaxed);
            if (i == 0 && first_result) {
              (void)sender.send(DocumentMessage{0, std::move(*first_result), {}, std::nullopt});
              continue;
            }
            // Pages are made ahead only while the writing side is behind
            // (documents wait in the channel); otherwise it makes them
            // itself, beside the jobs.
            const auto ahead = [&]() -> const WriterSnapshotSlot* {
              return channel.queued() > 0 ? &snapshot : nullptr;
            };
            if (replay) {
              DocumentResult result = render_jit_batch_document(engine, prepared, i, html_documents[i]);
              // A document the writing side would spill on arrival is spilled
              // here, on the pool; should that fail, it goes in memory.
              if (store && result && backlog.load(std::memory_order_relaxed) >= cap) {
                if (auto path = spill_write_document(*store, result.value())) {
                  (void)sender.send(DocumentMessage{i, canvas::Document(), {}, std::move(path).value()});
                  continue;
                }
              }
              std::vector<pdf::PreparedPage> pages = prepare_pages_ahead(ahead(), i, result);
              (void)sender.send(DocumentMessage{i, std::move(result), std::move(pages), std::nullopt});
            } else {
              render_document_job(engine, prepared, i, html_documents[i], sender, counters, ahead);
            }
          }
        });
      } catch (...) {
        producer_failure = std::current_exception();
      }
    };
    std::jthread producer;
    try {
      producer = std::jthread(produce);
    } catch (const std::system_error&) {
      // The system has no thread to spare (out of memory or of threads):
      // the call fails as running out of memory does, leaving no file.
      channel.drop_sender();
      throw std::bad_alloc();
    }

    // Should this thread leave the scope by an exception, the producer's
    // blocked sends must fail before the thread is joined.
    struct CloseOnExit {
      DocumentChannel& channel;
      ~CloseOnExit() { channel.close_receiver(); }
    } close_on_exit{channel};

    // Page writes run isolated: while waiting inside their own parallel work
    // this thread must not pick up a document job, which could block in its
    // send with nobody left to receive. Documents that are ready one after
    // the other are written together, so that their pages are made in
    // parallel; the bytes are those of one write per document.
    //
    // After a write that had to make pages in order (so registered
    // something), and now and then for the glyphs, the jobs get a fresh
    // snapshot of the writer to make their pages ahead with.
    TableIdShift tables;
    std::vector<canvas::Document> ready;
    std::vector<std::vector<pdf::PreparedPage>> ready_pages;
    std::uint64_t snapshot_ordinary = 0;
    std::uint64_t snapshot_next = 0;
    const auto write_ready = [&]() -> util::Status<EngineError> {
      const std::vector<std::uint64_t> offsets = tables.apply_all(ready);
      // Pages made ahead recorded the ids before the shift.
      for (std::size_t k = 0; k < ready.size(); ++k) {
        if (offsets[k] == 0) continue;
        for (pdf::PreparedPage& page : ready_pages[k]) {
          for (pdf::StructElemRecord& rec : page.effects.struct_elems) {
            if (rec.table_id) rec.table_id = TableIdShift::shifted(*rec.table_id, offsets[k]);
          }
        }
      }
      std::vector<pdf::IndexedDocument> batch;
      batch.reserve(ready.size());
      for (std::size_t k = 0; k < ready.size(); ++k) batch.push_back({next + k, &ready[k], ready_pages[k]});
      const auto t = Clock::now();
      pdf::Status st = tbb::this_task_arena::isolate([&] { return writer.write_pages(batch); });
      if (st) {
        const std::uint64_t ordinary = writer.state().ordinary_pages;
        if (snapshot_next == 0 || ordinary != snapshot_ordinary || next >= snapshot_next + kSnapshotEvery) {
          snapshot.set(writer.state().snapshot());
          snapshot_ordinary = ordinary;
          snapshot_next = next + ready.size();
        }
      }
      write_time_ns += elapsed_ns(t);
      if (!st) return util::unexpected(pdf_writer_error(std::move(st).error()));
      next += ready.size();
      release_documents(ready);
      ready_pages.clear();
      return util::Ok{};
    };

    bool fatal = false;
    // Keep receiving until every index below the lowest failing one has
    // arrived, so the reported error never depends on finishing order.
    while (!fatal && next < n && next < error_index) {
      const auto t = Clock::now();
      std::optional<DocumentMessage> message = channel.receive();
      recv_wait_ns += elapsed_ns(t);
      if (!message) {
        error = replay ? io_other("jit batch channel closed unexpectedly")
                       : EngineError::io(util::IoError{util::IoErrorKind::Other, "receiving on a closed channel"});
        fatal = true;
        break;
      }
      const std::uint64_t index = message->index;
      DocumentResult& result = message->result;
      if (index >= n || index < next) continue;  // not ours, or a repeat
      if (!result) {
        if (index < error_index) {
          error = std::move(result).error();
          error_index = index;
          // Documents after the failure are never written.
          pending.erase(pending.upper_bound(index), pending.end());
        }
        continue;
      }
      if (index > error_index) continue;

      if (message->spilled) {
        pending.insert_or_assign(index, PendingDocument{std::move(*message->spilled), {}});
      } else if (store && pending.size() >= cap) {
        auto path = spill_write_document(*store, result.value());
        if (!path) {
          error = EngineError::io(std::move(path).error());
          fatal = true;
          break;
        }
        pending.insert_or_assign(index, PendingDocument{std::move(path).value(), {}});
      } else {
        pending.insert_or_assign(index, PendingDocument{std::move(result).value(), std::move(message->prepared)});
      }
      pending_max = std::max<std::uint64_t>(pending_max, pending.size());
      backlog.store(pending.size(), std::memory_order_relaxed);

      // The documents ready from `next` on, written in groups. A document
      // that cannot be read back fails after those before it are written,
      // as with one write per document.
      while (!fatal) {
        std::optional<EngineError> read_error;
        std::vector<PendingDocument> run;
        for (auto it = pending.find(next + run.size());
             it != pending.end() && next + run.size() < error_index && run.size() < kMaxReadyDocuments;
             it = pending.find(next + run.size())) {
          run.push_back(std::move(it->second));
          pending.erase(it);
        }
        backlog.store(pending.size(), std::memory_order_relaxed);
        // Spilled documents are read back on the pool, then taken in order
        // up to the first that cannot be read.
        std::vector<std::optional<util::Result<canvas::Document, util::IoError>>> read(run.size());
        if (store) {
          tbb::this_task_arena::isolate([&] {
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, run.size()), [&](const auto& r) {
              util::claim_thread_local_blocks();
              for (std::size_t k = r.begin(); k != r.end(); ++k) {
                if (const auto* path = std::get_if<fs::path>(&run[k].document)) {
                  read[k].emplace(spill_read_document(*store, *path));
                }
              }
            });
          });
        }
        for (std::size_t k = 0; k < run.size(); ++k) {
          if (std::holds_alternative<fs::path>(run[k].document)) {
            if (!read[k]) {
              read_error = io_other("spill requested without spill store");
              break;
            }
            if (!*read[k]) {
              read_error = EngineError::io(std::move(*read[k]).error());
              break;
            }
            ready.push_back(std::move(*read[k]).value());
            ready_pages.emplace_back();
          } else {
            ready.push_back(std::move(std::get<canvas::Document>(run[k].document)));
            ready_pages.push_back(std::move(run[k].prepared));
          }
        }
        const bool full = ready.size() >= kMaxReadyDocuments;
        if (!ready.empty()) {
          if (auto written = write_ready(); !written) {
            error = std::move(written).error();
            fatal = true;
            break;
          }
        }
        if (read_error) {
          error = std::move(read_error);
          fatal = true;
          break;
        }
        if (!full) break;
      }
    }
    pending.clear();
    channel.close_receiver();
    producer.join();
  }
  if (producer_failure) std::rethrow_exception(producer_failure);
  if (error) return util::unexpected(std::move(*error));

  if (stats != nullptr) {
    stats->docs = n;
    stats->buffer_cap = cap;
    stats->send_count = counters.send_count.load();
    stats->send_blocked = counters.send_blocked.load();
    stats->pending_max = pending_max;
    stats->spill_store = store != nullptr;
    stats->spill_files = store ? store->files() : 0;
    stats->spill_bytes = store ? store->bytes() : 0;
  }

  if (!replay && options.timing) {
    const std::string line = timing_line(recv_wait_ns, write_time_ns);
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  if (replay && store && engine.debug_log()) {
    engine.debug_log().write_line("{\"type\":\"jit.spill\",\"files\":" + std::to_string(store->files()) +
                                  ",\"bytes\":" + std::to_string(store->bytes()) + "}");
  }

  auto finished = tbb::this_task_arena::isolate([&] { return std::move(writer).finish(); });
  if (!finished) return util::unexpected(EngineError::io(std::move(finished).error()));
  const std::uint64_t bytes = finished.value();
  if (auto st = file->commit(); !st) return util::unexpected(std::move(st).error());

  const diag::DiagLog& perf = engine.perf_log();
  if (!replay && perf) {
    perf.perf_span("batch.recv_wait", std::nullopt, ns_to_ms(recv_wait_ns));
    perf.perf_span("batch.send_wait", std::nullopt, ns_to_ms(counters.send_wait_ns.load()));
    perf.perf_span("batch.write_time", std::nullopt, ns_to_ms(write_time_ns));
    perf.perf_span("batch.total", std::nullopt, ns_to_ms(elapsed_ns(call_start)));
    perf.perf_counts("batch", std::nullopt,
                     {{"bytes", bytes},
                      {"docs", n},
                      {"buffer_cap", static_cast<std::uint64_t>(cap)},
                      {"send_count", counters.send_count.load()},
                      {"send_blocked", counters.send_blocked.load()},
                      {"pending_max", pending_max}});
  }
  return bytes;
}

}  // namespace qv::engine
