#include "html/dom/detail/gumbo_arena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "util/free_heap.h"

namespace qv::html::detail {

// The start of every page of blocks, and of every large block (whose
// `chunk` is null).
struct GumboArena::Page {
  Chunk* chunk;
  std::uint32_t words;  // the size of the page's blocks
  std::uint32_t cut;    // blocks cut from it, once another page is cut
};

// Alone on the first page of a chunk; the pages of blocks follow.
struct GumboArena::Chunk {
  Chunk* prev;
  Chunk* next;
  // Blocks handed out and not yet given back, counted once the parse is
  // done (counting each block as it comes and goes would cost the parse).
  std::size_t live;
  std::size_t pages;
  bool mapped;  // taken from the system directly, not from the heap
};

// A large block is linked both ways, so that giving one back is constant
// time; its payload follows.
struct GumboArena::Large {
  Page page;
  Large* prev;
  Large* next;
  std::size_t size;
};

namespace {

std::uintptr_t address(const void* ptr) { return reinterpret_cast<std::uintptr_t>(ptr); }

// Takes `node` out of the list that starts at `head`.
template <class Node>
void unlink(Node*& head, Node* node) noexcept {
  if (node->prev != nullptr) {
    node->prev->next = node->next;
  } else {
    head = node->next;
  }
  if (node->next != nullptr) node->next->prev = node->prev;
}

}  // namespace

// The header of the page `ptr` lies in (for a large block, its own).
GumboArena::Page* GumboArena::page_of(const void* ptr) noexcept {
  return reinterpret_cast<Page*>(address(ptr) & ~(kPage - 1));
}

GumboArena::~GumboArena() { release_all(); }

void GumboArena::release_chunk(Chunk* c) noexcept {
  if (c->mapped) {
    munmap(c, (c->pages + 1) * kPage);
  } else {
    std::free(c);
  }
}

void GumboArena::release_all() noexcept {
  for (Chunk* c = chunks_; c != nullptr;) {
    Chunk* next = c->next;
    release_chunk(c);
    c = next;
  }
  for (Large* b = large_; b != nullptr;) {
    Large* next = b->next;
    std::free(b);
    b = next;
  }
  chunks_ = newest_ = nullptr;
  large_ = nullptr;
  page_cursor_ = page_end_ = nullptr;
  next_pages_ = kFirstPages;
  map_decided_ = false;
  held_ = 0;
  classes_.fill(SizeClass{});
}

void GumboArena::out_of_memory() {
  // Only parser frames lie between here and the jump target: nothing with a
  // destructor is skipped.
  std::longjmp(out_of_memory_, 1);
}

void GumboArena::take_chunk() {
  static_assert(sizeof(Chunk) <= kPage && sizeof(Large) < kPage);
  const std::size_t pages = next_pages_;
  const std::size_t size = (pages + 1) * kPage;
  if (limit_ - held_ < size) out_of_memory();  // held_ never exceeds limit_
  // Chunks of the largest size are mapped directly, so that one freed
  // leaves the process at once (the system allocator could keep it in its
  // heap, resident); the first, smaller ones come from the heap, which a
  // short document then takes its few chunks from without a system call.
  // When the heap already holds free room for a tree several times the
  // text's size (left by an earlier document), the chunks reuse it instead:
  // mapped ones would come on top of it.
  if (pages == kMaxPages && !map_decided_) {
    map_decided_ = true;
    constexpr std::size_t kMost = std::numeric_limits<std::size_t>::max();
    const std::size_t room =
        text_size_ > kMost / kHeapRoomPerTextByte ? kMost : kHeapRoomPerTextByte * text_size_;
    map_chunks_ = large_chunks_ == LargeChunks::Mapped ||
                  (large_chunks_ == LargeChunks::Auto && util::free_heap_bytes() < room);
  }
  const bool mapped = pages == kMaxPages && map_chunks_;
  void* raw = nullptr;
  if (mapped) {
    raw = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) out_of_memory();
  } else if (posix_memalign(&raw, kPage, size) != 0) {
    out_of_memory();
  }
  auto* c = new (raw) Chunk{nullptr, chunks_, 0, pages, mapped};
  if (chunks_ != nullptr) chunks_->prev = c;
  chunks_ = c;
  held_ += size;
  newest_ = c;
  page_cursor_ = static_cast<char*>(raw) + kPage;
  page_end_ = page_cursor_ + pages * kPage;
  next_pages_ = std::min(kMaxPages, pages * 2);
}

void GumboArena::take_page(std::size_t words) {
  if (page_cursor_ == page_end_) take_chunk();
  auto* page = new (page_cursor_) Page{newest_, static_cast<std::uint32_t>(words), 0};
  page_cursor_ += kPage;
  const std::size_t bytes = words * kWord;
  SizeClass& sc = classes_[words];
  if (sc.page != nullptr) {
    const auto cut = static_cast<std::size_t>(sc.cursor - reinterpret_cast<char*>(sc.page + 1)) / bytes;
    sc.page->cut = static_cast<std::uint32_t>(cut);
  }
  sc.page = page;
  sc.cursor = reinterpret_cast<char*>(page + 1);
  sc.end = sc.cursor + (kPage - sizeof(Page)) / bytes * bytes;
}

void* GumboArena::allocate_small(std::size_t words) {
  SizeClass& sc = classes_[words];
  void* block = sc.free;
  if (block != nullptr) {
    std::memcpy(&sc.free, block, sizeof(void*));
    return block;
  }
  const std::size_t bytes = words * kWord;
  // A page left in an older chunk is not cut further: blocks are cut in
  // document order, and a chunk is returned once the copy has passed it.
  if (static_cast<std::size_t>(sc.end - sc.cursor) < bytes || sc.page->chunk != newest_) take_page(words);
  block = sc.cursor;
  sc.cursor += bytes;
  return block;
}

void* GumboArena::allocate_large(std::size_t size) {
  const std::size_t room = limit_ - held_;
  const std::size_t overhead = sizeof(Large);
  if (room < overhead || size > room - overhead) out_of_memory();
  void* raw = nullptr;
  if (posix_memalign(&raw, kPage, overhead + size) != 0) out_of_memory();
  auto* b = new (raw) Large{Page{nullptr, 0, 0}, nullptr, large_, size};
  if (large_ != nullptr) large_->prev = b;
  large_ = b;
  held_ += overhead + size;
  return b + 1;
}

void GumboArena::free_large(Large* b) noexcept {
  unlink(large_, b);
  held_ -= sizeof(Large) + b->size;
  std::free(b);
}

void GumboArena::free_chunk(Chunk* c) noexcept {
  unlink(chunks_, c);
  held_ -= (c->pages + 1) * kPage;
  release_chunk(c);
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
  Page* page = page_of(ptr);
  if (page->chunk == nullptr) {
    arena->free_large(reinterpret_cast<Large*>(page));
    return;
  }
  SizeClass& sc = arena->classes_[page->words];
  std::memcpy(ptr, &sc.free, sizeof(void*));
  sc.free = ptr;
}

void GumboArena::give_back(void* block) noexcept {
  if (block == nullptr) return;
  Page* page = page_of(block);
  if (page->chunk == nullptr) {
    free_large(reinterpret_cast<Large*>(page));
  } else if (--page->chunk->live == 0) {
    free_chunk(page->chunk);
  }
}

void GumboArena::count_live() noexcept {
  // Blocks cut from each page, less those on the free lists.
  for (Chunk* c = chunks_; c != nullptr; c = c->next) {
    c->live = 0;
    char* const first = reinterpret_cast<char*>(c) + kPage;
    char* const end = c == newest_ ? page_cursor_ : first + c->pages * kPage;
    for (char* at = first; at != end; at += kPage) {
      const auto* page = reinterpret_cast<const Page*>(at);
      const SizeClass& sc = classes_[page->words];
      const auto* blocks = reinterpret_cast<const char*>(page + 1);
      c->live += sc.page == page ? static_cast<std::size_t>(sc.cursor - blocks) / (page->words * kWord) : page->cut;
    }
  }
  for (const SizeClass& sc : classes_) {
    for (void* block = sc.free; block != nullptr;) {
      --page_of(block)->chunk->live;
      std::memcpy(&block, block, sizeof(void*));
    }
  }
}

GumboOutput* GumboArena::parse_guarded(const GumboOptions* options, const char* html, std::size_t size) {
  if (setjmp(out_of_memory_) != 0) return nullptr;
  return gumbo_parse_with_options(options, html, size);
}

GumboOutput* GumboArena::parse(GumboOptions options, const char* html, std::size_t size) {
  options.allocator = &GumboArena::allocate;
  options.deallocator = &GumboArena::deallocate;
  options.userdata = this;
  text_size_ = size;
  GumboOutput* out = parse_guarded(&options, html, size);
  if (out == nullptr) {
    release_all();
    return nullptr;
  }
  // Blocks given back from now on are not reused, so the free lists and
  // what is left of the pages go, and so do the chunks that hold nothing
  // but the parse's scratch.
  count_live();
  classes_.fill(SizeClass{});
  newest_ = nullptr;
  page_cursor_ = page_end_ = nullptr;
  for (Chunk* c = chunks_; c != nullptr;) {
    Chunk* next = c->next;
    if (c->live == 0) free_chunk(c);
    c = next;
  }
  return out;
}

}  // namespace qv::html::detail
