#pragma once
// What a file render sent to its output, seen as the bytes are written: their
// count and, when asked, their SHA-256. A FIFO or a device cannot be read
// back, and reading a regular file again costs a second pass, so the
// deterministic hash of a file output is taken here, in the one pass.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "pdf/sink.h"
#include "util/sha256.h"

namespace qv::engine {

class OutputTap {
 public:
  explicit OutputTap(bool hash) {
    if (hash) sha_.emplace();
  }

  void take(std::span<const std::uint8_t> bytes) {
    count_ += bytes.size();
    if (sha_) sha_->update(bytes);
  }

  std::uint64_t bytes() const { return count_; }
  bool hashing() const { return sha_.has_value(); }
  // The lower-case hex digest of every byte taken; empty when not hashing.
  // Ends the message: later bytes start a new one.
  std::string finish_hex() { return sha_ ? sha_->finish_hex() : std::string(); }

 private:
  std::uint64_t count_ = 0;
  std::optional<util::Sha256> sha_;
};

// A file sink that shows the tap (when there is one) every byte the file took.
class TappedFileSink final : public pdf::ByteSink {
 public:
  TappedFileSink(std::FILE* file, OutputTap* tap) : inner_(file), tap_(tap) {}

  util::Result<std::size_t, util::IoError> write(std::span<const std::uint8_t> bytes) override {
    auto taken = inner_.write(bytes);
    if (taken && tap_ != nullptr) tap_->take(bytes.first(std::min(*taken, bytes.size())));
    return taken;
  }

 private:
  pdf::FileSink inner_;
  OutputTap* tap_;
};

}  // namespace qv::engine
