#pragma once
// Spill files: rendered documents parked on disk while the parallel file
// pipeline waits to append them in index order. A document is its page size,
// its pages and every page's draw commands, each command a one-byte tag and
// its fields, little-endian, lengths in thousandths of a point.
//
// A store is private to one pipeline call: a fresh directory made with
// mkdtemp (mode 0700) inside the configured spill directory, files created
// exclusively (never through a symbolic link) with mode 0600. Dropping the
// store removes its directory and everything in it, whatever happened.
// The reader trusts nothing: every count is bounded by the bytes left in the
// file, so a damaged file can never make it allocate more than the file
// holds.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "canvas/command.h"
#include "util/io_error.h"
#include "util/result.h"

namespace qv::engine {

// Form definitions below this many levels are written with an empty command
// list: the PDF writer never writes them, and it keeps the coder's recursion
// bounded. The reader refuses anything deeper.
inline constexpr std::size_t kSpillMaxFormDepth = canvas::kMaxFormNesting + 1;

class SpillStore {
 public:
  // Makes a new private directory inside `parent` (which must exist).
  static util::Result<std::shared_ptr<SpillStore>, util::IoError> create(const std::filesystem::path& parent);

  SpillStore(const SpillStore&) = delete;
  SpillStore& operator=(const SpillStore&) = delete;
  // Removes the private directory with every file in it.
  ~SpillStore();

  const std::filesystem::path& dir() const { return dir_; }
  // Files written completely, and the sum of their sizes.
  std::uint64_t files() const { return files_.load(); }
  std::uint64_t bytes() const { return bytes_.load(); }

  // "quirevane_spill_{n}.bin" inside dir(), n taken from the next number.
  std::filesystem::path next_path();
  void count_file(std::uint64_t size);

 private:
  explicit SpillStore(std::filesystem::path dir) : dir_(std::move(dir)) {}

  std::filesystem::path dir_;
  std::atomic<std::uint64_t> next_id_{0};
  std::atomic<std::uint64_t> files_{0};
  std::atomic<std::uint64_t> bytes_{0};
};

// Buffered (8 KiB) writer over an open file descriptor, or over memory when
// there is none.
class SpillWriter {
 public:
  SpillWriter() = default;  // memory
  explicit SpillWriter(int fd) : fd_(fd) {}

  util::Status<util::IoError> u8(std::uint8_t v) { return raw(&v, 1); }
  util::Status<util::IoError> u16(std::uint16_t v);
  util::Status<util::IoError> u32(std::uint32_t v);
  util::Status<util::IoError> i64(std::int64_t v);
  util::Status<util::IoError> f32(float v);
  util::Status<util::IoError> boolean(bool v) { return u8(v ? 1 : 0); }
  util::Status<util::IoError> length(canvas::Pt v) { return i64(v.to_milli()); }
  // Lists and strings longer than 32 bits can count are refused.
  util::Status<util::IoError> count(std::size_t n);
  util::Status<util::IoError> string(std::string_view s);
  util::Status<util::IoError> raw(const void* data, std::size_t n);
  util::Status<util::IoError> flush();

  // Memory mode: everything written so far.
  const std::vector<std::uint8_t>& bytes() const { return buf_; }

 private:
  int fd_ = -1;
  std::vector<std::uint8_t> buf_;
};

// Buffered (8 KiB) reader over an open file descriptor of known size, or
// over memory.
class SpillReader {
 public:
  explicit SpillReader(std::span<const std::uint8_t> memory) : mem_(memory), size_(memory.size()) {}
  SpillReader(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

  util::Result<std::uint8_t, util::IoError> u8();
  util::Result<std::uint16_t, util::IoError> u16();
  util::Result<std::uint32_t, util::IoError> u32();
  util::Result<std::int64_t, util::IoError> i64();
  util::Result<float, util::IoError> f32();
  util::Result<bool, util::IoError> boolean();
  util::Result<canvas::Pt, util::IoError> length();
  // A count whose elements, each at least `min_element_bytes` long, fit in
  // the bytes left; "invalid data" otherwise.
  util::Result<std::uint32_t, util::IoError> count(std::size_t min_element_bytes);
  util::Result<std::string, util::IoError> string();

  std::uint64_t remaining() const { return size_ - consumed_; }

 private:
  util::Status<util::IoError> take(void* out, std::size_t n);

  int fd_ = -1;
  std::span<const std::uint8_t> mem_;
  std::uint64_t size_ = 0;
  std::uint64_t consumed_ = 0;
  std::vector<std::uint8_t> buf_;
  std::size_t buf_pos_ = 0;
};

util::Status<util::IoError> spill_write_command(SpillWriter& out, const canvas::Command& command);
util::Result<canvas::Command, util::IoError> spill_read_command(SpillReader& in);
util::Status<util::IoError> spill_write_shading(SpillWriter& out, const canvas::Shading& shading);
util::Result<canvas::Shading, util::IoError> spill_read_shading(SpillReader& in);
util::Status<util::IoError> spill_write_filter(SpillWriter& out, const canvas::PaintFilterSpec& filter);
util::Result<canvas::PaintFilterSpec, util::IoError> spill_read_filter(SpillReader& in);

// The whole document encoding, in memory.
std::vector<std::uint8_t> spill_encode_document(const canvas::Document& document);
util::Result<canvas::Document, util::IoError> spill_decode_document(std::span<const std::uint8_t> bytes);

// Writes the document to the store's next file; returns its path. A failed
// write removes its file (its number stays used).
util::Result<std::filesystem::path, util::IoError> spill_write_document(SpillStore& store,
                                                                        const canvas::Document& document);
// Reads the file back and deletes it.
util::Result<canvas::Document, util::IoError> spill_read_document(SpillStore& store,
                                                                  const std::filesystem::path& path);

// The spill tag of a command kind (Command::kind(), 0..44), and back
// (tags 1..45; 0 for anything else).
std::uint8_t spill_tag_of_kind(std::size_t kind);
std::optional<std::size_t> spill_kind_of_tag(std::uint8_t tag);

}  // namespace qv::engine
