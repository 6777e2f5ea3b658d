#include "util/thread_blocks.h"

#include <link.h>
#include <pthread.h>

#include <cstddef>
#include <exception>

// The C library's entry for a module's thread-local block (the ABI's, not
// declared in any header).
extern "C" void* __tls_get_addr(void*);

namespace qv::util {
namespace {

struct TlsIndex {
  unsigned long module;
  unsigned long offset;
};

// Marks the threads that claimed their blocks. A thread key, not a
// thread_local: reading it allocates nothing.
pthread_key_t claimed_key;
const bool claimed_key_made = pthread_key_create(&claimed_key, nullptr) == 0;

}  // namespace

void claim_thread_local_blocks() noexcept {
  if (!claimed_key_made || pthread_getspecific(claimed_key) != nullptr) return;
  // The C++ runtime's exception globals first: what the first throw needs.
  (void)std::uncaught_exceptions();
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) -> int {
        if (info->dlpi_tls_modid != 0) {
          TlsIndex index{static_cast<unsigned long>(info->dlpi_tls_modid), 0};
          (void)__tls_get_addr(&index);
        }
        return 0;
      },
      nullptr);
  (void)pthread_setspecific(claimed_key, &claimed_key);
}

}  // namespace qv::util
