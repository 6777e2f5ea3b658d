#include "html/dom/detail/gumbo_arena.h"

#include <malloc.h>

#include <cstdlib>

namespace qv::html::detail {

// Every block carries a header linking it into the arena's list, so a parse
// abandoned half way can still be freed. Two pointers keep the payload
// aligned as malloc's; a block's size is the allocator's own record of it, so
// the many small blocks of a parse carry no third word (which alignment would
// make two).
struct alignas(alignof(std::max_align_t)) GumboArena::Block {
  Block* prev;
  Block* next;
};

namespace {

// What a block holds of memory, the same when it is taken and when it is
// given back.
std::size_t block_bytes(void* block) { return malloc_usable_size(block); }

}  // namespace

GumboArena::~GumboArena() { release_all(); }

void GumboArena::release_all() noexcept {
  for (Block* b = head_; b != nullptr;) {
    Block* next = b->next;
    std::free(b);
    b = next;
  }
  head_ = nullptr;
  held_ = 0;
}

void* GumboArena::allocate(void* self, std::size_t size) {
  auto* arena = static_cast<GumboArena*>(self);
  const std::size_t room = arena->limit_ - arena->held_;  // held_ never exceeds limit_
  Block* b = nullptr;
  std::size_t bytes = 0;
  if (room >= sizeof(Block) && size <= room - sizeof(Block)) {
    b = static_cast<Block*>(std::malloc(sizeof(Block) + size));
    if (b != nullptr) {
      bytes = block_bytes(b);
      if (bytes > room) {
        std::free(b);
        b = nullptr;
      }
    }
  }
  // Only parser frames lie between here and the jump target: nothing with a
  // destructor is skipped.
  if (b == nullptr) std::longjmp(arena->out_of_memory_, 1);
  b->prev = nullptr;
  b->next = arena->head_;
  if (arena->head_ != nullptr) arena->head_->prev = b;
  arena->head_ = b;
  arena->held_ += bytes;
  return b + 1;
}

void GumboArena::deallocate(void* self, void* ptr) {
  if (ptr == nullptr) return;
  auto* arena = static_cast<GumboArena*>(self);
  Block* b = static_cast<Block*>(ptr) - 1;
  if (b->prev != nullptr) {
    b->prev->next = b->next;
  } else {
    arena->head_ = b->next;
  }
  if (b->next != nullptr) b->next->prev = b->prev;
  arena->held_ -= block_bytes(b);
  std::free(b);
}

GumboOutput* GumboArena::parse_guarded(const GumboOptions* options, const char* html, std::size_t size) {
  if (setjmp(out_of_memory_) != 0) return nullptr;
  return gumbo_parse_with_options(options, html, size);
}

GumboOutput* GumboArena::parse(GumboOptions options, const char* html, std::size_t size) {
  options.allocator = &GumboArena::allocate;
  options.deallocator = &GumboArena::deallocate;
  options.userdata = this;
  GumboOutput* out = parse_guarded(&options, html, size);
  if (out == nullptr) release_all();
  return out;
}

}  // namespace qv::html::detail
