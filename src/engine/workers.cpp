#include "engine/workers.h"

#include <pthread.h>

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace qv::engine {
namespace {

// Touching it gives a thread this module's thread-local block, which the
// system otherwise allocates on first use, and cannot report failing then.
thread_local int t_pool_ready = 0;

// How long the start-up job waits for the pool's threads to join it. Only
// the start-up cost depends on it, never a result.
constexpr std::chrono::milliseconds kJoinWait{200};

void* idle_thread(void*) { return nullptr; }

// The cap on the pool set when fewer threads could start than it wanted;
// kept for the life of the process (never destroyed, so that it outlives
// every use of the pool at exit).
tbb::global_control* pool_cap = nullptr;

void start_pool() noexcept {
  try {
    const std::size_t arena = static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
    const std::size_t allowed = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
    const std::size_t threads = std::max<std::size_t>(1, std::min(arena, allowed));
    const std::size_t stack = tbb::global_control::active_value(tbb::global_control::thread_stack_size);
    const std::size_t workers = startable_threads(threads - 1, stack);
    if (workers + 1 < threads) {
      pool_cap = new tbb::global_control(tbb::global_control::max_allowed_parallelism, workers + 1);
    }
    t_pool_ready = 1;
    if (workers == 0) return;
    // One job per thread, each waiting a little for the others, so that
    // every worker is started (and has its thread-local block) now.
    // The jobs sleep while they wait: spinning here cost every engine's
    // first start tens of milliseconds of CPU while the threads came up.
    const std::size_t jobs = workers + 1;
    std::mutex join_mutex;
    std::condition_variable joined;
    std::size_t arrived = 0;
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, jobs, 1),
        [&](const tbb::blocked_range<std::size_t>&) {
          t_pool_ready = 1;
          const auto until = std::chrono::steady_clock::now() + kJoinWait;
          std::unique_lock<std::mutex> lock(join_mutex);
          if (++arrived >= jobs) {
            joined.notify_all();
            return;
          }
          joined.wait_until(lock, until, [&] { return arrived >= jobs; });
        },
        tbb::simple_partitioner());
  } catch (...) {
    // Out of memory already: the pool starts its threads on demand.
  }
}

}  // namespace

std::size_t startable_threads(std::size_t wanted, std::size_t stack_bytes) noexcept {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return 0;
  if (stack_bytes > 0) (void)pthread_attr_setstacksize(&attr, stack_bytes);
  std::vector<pthread_t> started;
  try {
    started.reserve(wanted);
  } catch (...) {
    pthread_attr_destroy(&attr);
    return 0;
  }
  for (std::size_t i = 0; i < wanted; ++i) {
    pthread_t t;
    if (pthread_create(&t, &attr, &idle_thread, nullptr) != 0) break;
    started.push_back(t);
  }
  for (pthread_t t : started) pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
  return started.size();
}

void prepare_worker_pool() noexcept {
  static std::once_flag once;
  try {
    std::call_once(once, start_pool);
  } catch (...) {
    // call_once itself could not run (no resources): nothing is prepared.
  }
}

}  // namespace qv::engine
