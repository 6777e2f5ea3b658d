#pragma once
// An input/output failure: a kind and a message. The engine wraps it as
// EngineError::Io; its display text is the message alone.

#include <string>

#include <sys/types.h>

namespace qv::util {

enum class IoErrorKind {
  InvalidInput,  // the caller handed data the operation refuses
  NotFound,      // a file or resource that does not exist
  Other,         // the operating system's or the sink's own failure
};

struct IoError {
  IoErrorKind kind = IoErrorKind::Other;
  std::string message;

  const std::string& display() const { return message; }
  bool operator==(const IoError&) const = default;
};

// The operating system's text for an errno value followed by
// " (os error {n})", e.g. "No such file or directory (os error 2)".
std::string os_error_message(int err);

// An IoError of that text: NotFound for ENOENT, Other for every other value.
IoError os_io_error(int err);

// What a stat mode that is not a regular file names, for refusals:
// "directory", "character device", "block device", "FIFO", "socket" or
// "special file".
const char* file_type_name(mode_t mode);

}  // namespace qv::util
