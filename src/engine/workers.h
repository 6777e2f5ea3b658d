#pragma once
// The worker pool's threads are started once per process, when the first
// engine is built, rather than in the middle of a render: a thread the
// system cannot start later, when a large document has taken the memory,
// would end the process inside the pool (which cannot report it). Threads
// that cannot start now are left out: the pool is capped at the threads that
// could start, down to the calling thread alone.

#include <cstddef>

namespace qv::engine {

// Idempotent and thread-safe; later calls return at once.
void prepare_worker_pool() noexcept;

// The bare threads of `stack_bytes` that could be started and held at once,
// up to `wanted` (all are joined again before this returns).
std::size_t startable_threads(std::size_t wanted, std::size_t stack_bytes) noexcept;

}  // namespace qv::engine
