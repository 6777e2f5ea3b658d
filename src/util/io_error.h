#pragma once
// An input/output failure: a kind and a message. The engine wraps it as
// EngineError::Io; its display text is the message alone.

#include <string>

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

}  // namespace qv::util
