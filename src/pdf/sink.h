#pragma once
// Where the bytes of a PDF go: an in-memory buffer or the caller's open file.
// Both writers hand every piece to a ByteSink through write_all.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

#include "util/io_error.h"
#include "util/result.h"

namespace qv::pdf {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Takes some or all of the bytes and says how many it took; 0 means it takes
  // no more. An interrupted system write is retried inside the sink.
  virtual util::Result<std::size_t, util::IoError> write(std::span<const std::uint8_t> bytes) = 0;
  // A hint that about `more` bytes follow, so that a buffer can grow once
  // for them rather than copy what it holds on the way. Changes no byte.
  virtual void expect(std::size_t more) { (void)more; }
};

// Hands all bytes to the sink; a sink that takes nothing fails with "failed
// to write whole buffer". On failure some leading bytes may have been taken.
util::Status<util::IoError> write_all(ByteSink& sink, std::span<const std::uint8_t> bytes);
util::Status<util::IoError> write_all(ByteSink& sink, std::string_view bytes);

// Appends to a growing buffer; never fails.
class MemorySink final : public ByteSink {
 public:
  util::Result<std::size_t, util::IoError> write(std::span<const std::uint8_t> bytes) override;
  void expect(std::size_t more) override;
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// A borrowed stdio file: the sink only writes to it, never flushes, seeks or
// closes it; the caller owns the FILE and its buffering.
class FileSink final : public ByteSink {
 public:
  explicit FileSink(std::FILE* file) : file_(file) {}
  util::Result<std::size_t, util::IoError> write(std::span<const std::uint8_t> bytes) override;

 private:
  std::FILE* file_;
};

}  // namespace qv::pdf
