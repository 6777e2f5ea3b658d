#pragma once
// The HTML parser allocates without checking for failure, so it is given an
// allocator that never returns null: when memory runs out it jumps back out
// of the parse, and every block the parse had taken is freed in one sweep.

#include <gumbo.h>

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

  std::size_t bytes_held() const noexcept { return held_; }

 private:
  struct Block;
  static void* allocate(void* self, std::size_t size);
  static void deallocate(void* self, void* ptr);
  GumboOutput* parse_guarded(const GumboOptions* options, const char* html, std::size_t size);
  void release_all() noexcept;

  Block* head_ = nullptr;
  std::size_t held_ = 0;
  std::size_t limit_;
  std::jmp_buf out_of_memory_;
};

}  // namespace qv::html::detail
