#pragma once
// What the C library's allocator holds free, read and handed back where it
// can tell (glibc). Elsewhere nothing is known and nothing is handed back.

#include <cstddef>

namespace qv::util {

// Bytes the heap holds free and could hand out again; 0 where unknown.
std::size_t free_heap_bytes() noexcept;

// Hands free heap memory back to the system.
void return_free_heap() noexcept;

}  // namespace qv::util
