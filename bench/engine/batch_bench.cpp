// 1,000 small one-page invoice-like documents through the parallel batch
// calls: render_many_parallel_to_buffer and both branches of the pipelined
// file writer (in-memory: JitMode::Off; plan and replay: JitMode::
// PlanAndReplay, with spilling). Each runs with 1 thread and with every core
// in the same process; the bytes of every run are checked against the first
// run of the same call. Reports pages per second and, for the file pipeline,
// pending_max, send_count and send_blocked. BM_IndependentRenders is the
// ceiling to compare with: the same documents rendered one by one on plain
// threads, nothing shared but the engine, so its speedup is what this
// machine gives for work that needs no merging. The one-thread runs are held
// to one core: the file pipeline writes on a thread of its own, which would
// otherwise lend the baseline a second core.

#include <benchmark/benchmark.h>
#include <sched.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/batch.h"
#include "engine/engine.h"
#include "engine/file_pipeline.h"

namespace {

namespace fs = std::filesystem;
using qv::engine::Engine;
using qv::engine::EngineBuilder;
using qv::engine::JitMode;

constexpr int kDocs = 1000;

const std::vector<std::string>& invoices() {
  static const std::vector<std::string> docs = [] {
    std::vector<std::string> v;
    for (int i = 0; i < kDocs; ++i) {
      std::string rows;
      for (int r = 0; r < 6; ++r) {
        rows += "<tr><td>Item " + std::to_string(r) + "</td><td>" + std::to_string(1 + (i + r) % 9) + "</td><td>" +
                std::to_string(10 + (i * 7 + r) % 90) + ".00</td></tr>";
      }
      v.push_back("<h1>Invoice " + std::to_string(10000 + i) + "</h1><p>Customer " + std::to_string(i) +
                  ", Example Street " + std::to_string(i % 97) + "</p><table><thead><tr><th>Item</th><th>Qty</th>"
                  "<th>Price</th></tr></thead><tbody>" + rows + "</tbody></table><p>Thank you.</p>");
    }
    return v;
  }();
  return docs;
}

const char* kCss = "body{font-family:DejaVu Sans;font-size:10pt} td,th{padding:2pt 6pt} h1{font-size:16pt}";

Engine make_engine(JitMode mode) {
  EngineBuilder b;
  b.font_dir("/usr/share/fonts/truetype/dejavu").jit_mode(mode);
  auto e = std::move(b).build();
  if (!e) throw std::runtime_error(e.error().display());
  return std::move(e).value();
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The bytes of the first run of each call, to check every later run.
std::map<std::string, std::string>& reference_bytes() {
  static std::map<std::string, std::string> m;
  return m;
}

void check_bytes(benchmark::State& state, const std::string& key, const std::string& bytes) {
  auto [it, fresh] = reference_bytes().emplace(key, bytes);
  if (!fresh && it->second != bytes) state.SkipWithError("bytes differ between thread counts");
}

std::size_t threads_of(const benchmark::State& state) {
  return state.range(0) == 0 ? std::thread::hardware_concurrency() : static_cast<std::size_t>(state.range(0));
}

// The worker pool reads the process's cores when it first starts and its
// workers keep the mask of the thread that made them: start it, with every
// worker, before any run holds this thread to one core.
void start_pool_on_every_core() {
  static const bool started = [] {
    std::atomic<int> sink{0};
    tbb::parallel_for(0, 4096, [&](int i) {
      int x = i;
      for (int k = 0; k < 20000; ++k) x = x * 31 + k;
      sink.fetch_add(x & 1, std::memory_order_relaxed);
    });
    return sink.load() >= 0;
  }();
  (void)started;
}

// For a one-thread run, keeps this thread (and the threads it starts) on the
// core it runs on until the run ends; otherwise does nothing.
class OneCore {
 public:
  explicit OneCore(const benchmark::State& state) {
    if (threads_of(state) != 1 || sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
    const int cpu = sched_getcpu();
    if (cpu < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    held_ = sched_setaffinity(0, sizeof one, &one) == 0;
  }
  OneCore(const OneCore&) = delete;
  OneCore& operator=(const OneCore&) = delete;
  ~OneCore() {
    if (held_) sched_setaffinity(0, sizeof saved_, &saved_);
  }

 private:
  cpu_set_t saved_{};
  bool held_ = false;
};

void BM_ParallelToBuffer(benchmark::State& state) {
  const Engine engine = make_engine(JitMode::Off);
  start_pool_on_every_core();
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads_of(state));
  const OneCore core(state);
  for (auto _ : state) {
    auto r = qv::engine::render_many_parallel_to_buffer(engine, invoices(), kCss);
    if (!r) {
      state.SkipWithError(r.error().display().c_str());
      return;
    }
    check_bytes(state, "buffer", std::string(r->begin(), r->end()));
  }
  state.counters["threads"] = static_cast<double>(threads_of(state));
  state.counters["pages_per_second"] =
      benchmark::Counter(static_cast<double>(kDocs) * state.iterations(), benchmark::Counter::kIsRate);
}

void run_pipeline(benchmark::State& state, JitMode mode, const std::string& key) {
  const Engine engine = make_engine(mode);
  start_pool_on_every_core();
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads_of(state));
  const fs::path dir = fs::temp_directory_path() / ("qv_batch_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  qv::engine::FilePipelineOptions options;
  if (mode == JitMode::PlanAndReplay) options.spill_dir = dir / "spill";
  qv::engine::FilePipelineStats stats;
  const OneCore core(state);
  for (auto _ : state) {
    auto r = qv::engine::run_file_pipeline(engine, invoices(), kCss, dir / "out.pdf", options, &stats);
    if (!r) {
      state.SkipWithError(r.error().display().c_str());
      break;
    }
    check_bytes(state, key, read_file(dir / "out.pdf"));
  }
  fs::remove_all(dir);
  state.counters["threads"] = static_cast<double>(threads_of(state));
  state.counters["pages_per_second"] =
      benchmark::Counter(static_cast<double>(kDocs) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["pending_max"] = static_cast<double>(stats.pending_max);
  state.counters["send_count"] = static_cast<double>(stats.send_count);
  state.counters["send_blocked"] = static_cast<double>(stats.send_blocked);
  state.counters["spill_files"] = static_cast<double>(stats.spill_files);
}

void BM_FilePipelineMemory(benchmark::State& state) { run_pipeline(state, JitMode::Off, "memory"); }
void BM_FilePipelineReplay(benchmark::State& state) { run_pipeline(state, JitMode::PlanAndReplay, "replay"); }

void BM_IndependentRenders(benchmark::State& state) {
  const Engine engine = make_engine(JitMode::Off);
  const std::size_t threads = threads_of(state);
  start_pool_on_every_core();
  const OneCore core(state);
  for (auto _ : state) {
    std::vector<std::size_t> bytes(threads, 0);
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < threads; ++t) {
      pool.emplace_back([&, t] {
        for (std::size_t i = t; i < invoices().size(); i += threads) {
          auto r = engine.render_to_buffer(invoices()[i], kCss);
          if (r) bytes[t] += r->size();
        }
      });
    }
    for (auto& th : pool) th.join();
    std::size_t total = 0;
    for (std::size_t b : bytes) total += b;
    benchmark::DoNotOptimize(total);
  }
  state.counters["threads"] = static_cast<double>(threads);
  state.counters["pages_per_second"] =
      benchmark::Counter(static_cast<double>(kDocs) * state.iterations(), benchmark::Counter::kIsRate);
}

// Argument 0: every core.
BENCHMARK(BM_ParallelToBuffer)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilePipelineMemory)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilePipelineReplay)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IndependentRenders)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
