#pragma once
// The HTML parser allocates without checking for failure, so it is given an
// allocator that never returns null: when memory runs out it jumps back out
// of the parse, and every block the parse had taken is freed in one sweep.
//
// The parser makes millions of small blocks for a large document, so small
// blocks are cut from chunks behind a one-word header and reused through a
// free list per size; only large ones are taken from the system one by one.

#include <gumbo.h>

#include <array>
#include <csetjmp>
#include <cstddef>
#include <limits>

namespace qv::html::detail {

class GumboArena {
 public:
  // `byte_limit` caps the bytes held at once; reaching it counts as running
  // out of memory (the default leaves only the system's own limit).
  explicit GumboArena(std::size_t byte_limit = std::numeric_limits<std::size_t>::max()) noexcept
      : limit_(byte_limit) {}
  GumboArena(const GumboArena&) = delete;
  GumboArena& operator=(const GumboArena&) = delete;
  ~GumboArena();

  // The parse of `html` with `options` (its allocator fields are replaced),
  // or null when memory ran out; everything allocated so far is freed then.
  // The output lives as long as the arena.
  GumboOutput* parse(GumboOptions options, const char* html, std::size_t size);

  // Chunks and large blocks taken from the system, headers included.
  std::size_t bytes_held() const noexcept { return held_; }

 private:
  struct Chunk;
  struct Large;
  // Payloads up to this size come from chunks, in steps of one word.
  static constexpr std::size_t kWord = sizeof(void*);
  static constexpr std::size_t kSmallMax = 1024;
  // Chunks start small, so that a short document holds little, and double up
  // to a size where the system's own bookkeeping no longer matters.
  static constexpr std::size_t kFirstChunk = 16 * 1024;
  static constexpr std::size_t kLastChunk = 1024 * 1024;

  static void* allocate(void* self, std::size_t size);
  static void deallocate(void* self, void* ptr);
  void* allocate_small(std::size_t granules);
  void* allocate_large(std::size_t size);
  void take_chunk(std::size_t need);
  [[noreturn]] void out_of_memory();
  GumboOutput* parse_guarded(const GumboOptions* options, const char* html, std::size_t size);
  void release_all() noexcept;

  Chunk* chunks_ = nullptr;
  Large* large_ = nullptr;
  char* cursor_ = nullptr;
  char* end_ = nullptr;
  std::size_t next_chunk_ = kFirstChunk;
  std::size_t held_ = 0;
  std::size_t limit_;
  // free_[n]: blocks of n words that were given back.
  std::array<void*, kSmallMax / kWord + 1> free_{};
  std::jmp_buf out_of_memory_;
};

}  // namespace qv::html::detail
