#pragma once
// The C library gives a thread the thread-local block of a library loaded
// after the program started (this module and the libraries it brought) on
// the thread's first use of it, and ends the process when it cannot allocate
// it then: typically at the first exception the thread throws, the
// std::bad_alloc of memory that ran out. Parallel work claims every such
// block when a thread takes a task, before the task's own allocations: once
// per thread, then a cheap look-up.

namespace qv::util {

void claim_thread_local_blocks() noexcept;

}  // namespace qv::util
