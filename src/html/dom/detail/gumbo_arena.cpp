#include "html/dom/detail/gumbo_arena.h"

#include <cstdlib>

namespace qv::html::detail {

// Every block carries a header linking it into the arena's list, so a parse
// abandoned half way can still be freed. Two pointers and the size keep the
// payload aligned as malloc's.
struct alignas(alignof(std::max_align_t)) GumboArena::Block {
  Block* prev;
  Block* next;
  std::size_t size;
};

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
  if (room >= sizeof(Block) && size <= room - sizeof(Block)) {
    b = static_cast<Block*>(std::malloc(sizeof(Block) + size));
  }
  // Only parser frames lie between here and the jump target: nothing with a
  // destructor is skipped.
  if (b == nullptr) std::longjmp(arena->out_of_memory_, 1);
  b->prev = nullptr;
  b->next = arena->head_;
  b->size = size;
  if (arena->head_ != nullptr) arena->head_->prev = b;
  arena->head_ = b;
  arena->held_ += sizeof(Block) + size;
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
  arena->held_ -= sizeof(Block) + b->size;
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
