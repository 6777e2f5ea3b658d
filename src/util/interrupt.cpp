#include "util/interrupt.h"

#include <atomic>
#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace qv::util {
namespace {

std::atomic<InterruptCheck> g_interrupt_check{nullptr};

// How long a writer waits between two looks for a FIFO's reader: short
// enough that Ctrl-C ends the wait at once for a person.
constexpr long kReaderPollNanoseconds = 50'000'000;

}  // namespace

void set_interrupt_check(InterruptCheck check) noexcept { g_interrupt_check.store(check); }

bool interrupt_requested() noexcept {
  const InterruptCheck check = g_interrupt_check.load();
  return check != nullptr && check();
}

int open_for_writing(const char* path, int flags, mode_t mode) noexcept {
  for (;;) {
    // Non-blocking, the open of a FIFO without a reader fails at once
    // (ENXIO) instead of waiting where no signal handler can end it.
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC | O_NONBLOCK | flags, mode);
    if (fd >= 0) {
      const int status = ::fcntl(fd, F_GETFL);
      if (status < 0 || ((flags & O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0)) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
      }
      return fd;
    }
    if (errno != ENXIO && errno != EINTR) return -1;
    if (interrupt_requested()) {
      errno = EINTR;
      return -1;
    }
    if (errno == ENXIO) {
      const timespec step{0, kReaderPollNanoseconds};
      (void)::nanosleep(&step, nullptr);
    }
  }
}

}  // namespace qv::util
