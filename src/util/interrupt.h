#pragma once
// Waits that could last for ever (a FIFO nobody opens for reading) ask here,
// between short steps, whether the user asked to stop. The check is one
// process-wide function pointer, set once by the embedding module when it is
// loaded (the Python module asks the interpreter whether a signal handler
// raised); with none set a wait is never cut short.

#include <sys/types.h>

namespace qv::util {

using InterruptCheck = bool (*)() noexcept;

void set_interrupt_check(InterruptCheck check) noexcept;
bool interrupt_requested() noexcept;

// open(path, O_WRONLY | O_CLOEXEC | flags, mode), except that a FIFO without
// a reader is waited for in steps of 50 ms, asking interrupt_requested()
// between them (and when a signal interrupts the open). The descriptor is
// blocking when returned. -1 with errno set on failure; EINTR when the wait
// was interrupted.
int open_for_writing(const char* path, int flags, mode_t mode) noexcept;

}  // namespace qv::util
