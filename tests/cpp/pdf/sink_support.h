#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "pdf/sink.h"

namespace qv::pdf::testing {

// Takes at most `budget` bytes in all, at most `chunk` per call, then either
// takes nothing or fails with its own error.
class LimitedSink final : public ByteSink {
 public:
  LimitedSink(std::size_t budget, std::size_t chunk = SIZE_MAX, bool fail_with_error = false)
      : budget_(budget), chunk_(chunk), error_(fail_with_error) {}

  util::Result<std::size_t, util::IoError> write(std::span<const std::uint8_t> bytes) override {
    if (budget_ == 0 && error_) return util::unexpected(util::IoError{util::IoErrorKind::Other, "disk full"});
    const std::size_t n = std::min({bytes.size(), budget_, chunk_});
    data.append(reinterpret_cast<const char*>(bytes.data()), n);
    budget_ -= n;
    return n;
  }

  std::string data;

 private:
  std::size_t budget_;
  std::size_t chunk_;
  bool error_;
};

}  // namespace qv::pdf::testing
