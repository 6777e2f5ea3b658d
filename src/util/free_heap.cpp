/*
 * Queries and trims glibc's malloc heap; with other C libraries it reports 0 and does nothing.
 */
#include "util/free_heap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qv::util {

std::size_t free_heap_bytes() noexcept {
#if defined(__GLIBC__)
  return mallinfo2().fordblks;
#else
  return 0;
#endif
}

void return_free_heap() noexcept {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace qv::util

