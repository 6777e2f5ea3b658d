#include "html/dom/detail/gumbo_arena.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qv::html::detail {
// Chunks are linked so that they can all be freed at once; the header keeps
// the first block word-aligned.
struct GumboArena::Chunk {
  Chunk* next;
  std::size_t size;
};

// A large block is linked both ways, so that giving one back is constant
// time, and is followed by the size word every block carries.
struct GumboArena::Large {
  Large* prev;
  Large* next;
};

// Every payload follows a word holding its size: a small block's size in
// bytes, rounded up to whole words (at most kSmallMax), or a large block's
// exact size (always more), which tells the two apart when one is given back.

GumboArena::~GumboArena() { release_all(); }

void GumboArena::release_all() noexcept {
  for (Chunk* c = chunks_; c != nullptr;) {
    Chunk* next = c->next;
    std::free(c);
    c = next;
  }
  for (Large* b = large_; b != nullptr;) {
    Large* next = b->next;
    std::free(b);
    b = next;
  }
  chunks_ = nullptr;
  large_ = nullptr;
  cursor_ = end_ = nullptr;
  next_chunk_ = kFirstChunk;
  held_ = 0;
  free_.fill(nullptr);
}

void GumboArena::out_of_memory() {
  // Only parser frames lie between here and the jump target: nothing with a
  // destructor is skipped.
  std::longjmp(out_of_memory_, 1);
}

void GumboArena::take_chunk(std::size_t need) {
  const std::size_t room = limit_ - held_;  // held_ never exceeds limit_
  const std::size_t least = sizeof(Chunk) + need;
  if (least > room) out_of_memory();
  std::size_t size = std::max(next_chunk_, least);
  if (size > room) size = least;
  auto* c = static_cast<Chunk*>(std::malloc(size));
  if (c == nullptr) out_of_memory();
  c->next = chunks_;
  c->size = size;
  chunks_ = c;
  held_ += size;
  // What was left of the previous chunk is too small for this block and is
  // not worth a free list of its own.
  cursor_ = reinterpret_cast<char*>(c + 1);
  end_ = reinterpret_cast<char*>(c) + size;
  next_chunk_ = std::min(kLastChunk, next_chunk_ * 2);
}

void* GumboArena::allocate_small(std::size_t words) {
  if (void* reused = free_[words]) {
    std::memcpy(&free_[words], reused, sizeof(void*));
    return reused;
  }
  const std::size_t need = kWord + words * kWord;
  if (static_cast<std::size_t>(end_ - cursor_) < need) take_chunk(need);
  const std::size_t bytes = words * kWord;
  std::memcpy(cursor_, &bytes, kWord);
  void* payload = cursor_ + kWord;
  cursor_ += need;
  return payload;
}

void* GumboArena::allocate_large(std::size_t size) {
  const std::size_t room = limit_ - held_;
  const std::size_t overhead = sizeof(Large) + kWord;
  if (room < overhead || size > room - overhead) out_of_memory();
  auto* b = static_cast<Large*>(std::malloc(overhead + size));
  if (b == nullptr) out_of_memory();
  b->prev = nullptr;
  b->next = large_;
  if (large_ != nullptr) large_->prev = b;
  large_ = b;
  held_ += overhead + size;
  char* word = reinterpret_cast<char*>(b + 1);
  std::memcpy(word, &size, kWord);
  return word + kWord;
}

void* GumboArena::allocate(void* self, std::size_t size) {
  auto* arena = static_cast<GumboArena*>(self);
  if (size <= kSmallMax) {
    // At least one word, which holds the free list's link once given back.
    return arena->allocate_small(std::max<std::size_t>(1, (size + kWord - 1) / kWord));
  }
  return arena->allocate_large(size);
}

void GumboArena::deallocate(void* self, void* ptr) {
  if (ptr == nullptr) return;
  auto* arena = static_cast<GumboArena*>(self);
  char* word = static_cast<char*>(ptr) - kWord;
  std::size_t size;
  std::memcpy(&size, word, kWord);
  if (size <= kSmallMax) {
    const std::size_t words = size / kWord;
    std::memcpy(ptr, &arena->free_[words], sizeof(void*));
    arena->free_[words] = ptr;
    return;
  }
  Large* b = reinterpret_cast<Large*>(word) - 1;
  if (b->prev != nullptr) {
    b->prev->next = b->next;
  } else {
    arena->large_ = b->next;
  }
  if (b->next != nullptr) b->next->prev = b->prev;
  arena->held_ -= sizeof(Large) + kWord + size;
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
