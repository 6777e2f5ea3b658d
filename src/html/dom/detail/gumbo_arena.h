#pragma once
// The HTML parser allocates without checking for failure, so it is given an
// allocator that never returns null: when memory runs out it jumps back out
// of the parse, and every block the parse had taken is freed in one sweep.
//
// The parser makes millions of small blocks for a large document, so small
// blocks are cut from pages that each hold blocks of one size, and reused
// through a free list per size (a block's size is in the header of its page,
// found from its address, so the block carries none); only large ones are
// taken from the system one by one. Once the tree has been read, a chunk
// of pages whose blocks have all been given back is returned to the system
// at once, while the copy of the tree is still being made.

#include <gumbo.h>

#include <array>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace qv::html::detail {

// Where the largest chunks come from: mapped from the system (each leaves
// the process as soon as it empties), from the heap (reusing free room an
// earlier document left there), or mapped unless the heap has room for the
// tree.
enum class LargeChunks : std::uint8_t { Auto, Mapped, Heap };

class GumboArena {
 public:
  // `byte_limit` caps the bytes held at once; reaching it counts as running
  // out of memory (the default leaves only the system's own limit).
  explicit GumboArena(std::size_t byte_limit = std::numeric_limits<std::size_t>::max(),
                      LargeChunks large_chunks = LargeChunks::Auto) noexcept
      : limit_(byte_limit), large_chunks_(large_chunks) {}
  GumboArena(const GumboArena&) = delete;
  GumboArena& operator=(const GumboArena&) = delete;
  ~GumboArena();

  // The parse of `html` with `options` (its allocator fields are replaced),
  // or null when memory ran out; everything allocated so far is freed then.
  // The output lives as long as the arena.
  GumboOutput* parse(GumboOptions options, const char* html, std::size_t size);

  // Gives back one block of the output (a node, an attribute, a string, a
  // vector's data) once it has been read for the last time; null is ignored.
  // Nothing is handed out after the parse, so the block is not reused: a
  // chunk whose blocks are all back is returned at once, and so is a large
  // block.
  void give_back(void* block) noexcept;

  // Chunks and large blocks taken from the system and not yet returned,
  // headers included.
  std::size_t bytes_held() const noexcept { return held_; }

 private:
  struct Chunk;
  struct Page;
  struct Large;
  // Payloads up to this size come from pages, in steps of one word.
  static constexpr std::size_t kWord = sizeof(void*);
  static constexpr std::size_t kSmallMax = 1024;
  // Pages and large blocks are aligned to this, so that the header at the
  // start of a block's page is found from the block's address.
  static constexpr std::size_t kPage = 4096;
  // Chunks start small, so that a short document holds little, and double up
  // to a size where the system's own bookkeeping no longer matters.
  static constexpr std::size_t kFirstPages = 4;
  static constexpr std::size_t kMaxPages = 256;
  // Free heap room, per byte of text, that the largest chunks are taken
  // from rather than mapped: a tree takes about this much or more.
  static constexpr std::size_t kHeapRoomPerTextByte = 8;

  // Where blocks of one size are cut from, and those given back.
  struct SizeClass {
    Page* page;  // the one being cut
    char* cursor;
    char* end;
    void* free;
  };

  static void* allocate(void* self, std::size_t size);
  static void deallocate(void* self, void* ptr);
  static Page* page_of(const void* ptr) noexcept;
  void* allocate_small(std::size_t words);
  void* allocate_large(std::size_t size);
  void free_large(Large* block) noexcept;
  void take_page(std::size_t words);
  void take_chunk();
  void free_chunk(Chunk* chunk) noexcept;
  static void release_chunk(Chunk* chunk) noexcept;
  void count_live() noexcept;
  [[noreturn]] void out_of_memory();
  GumboOutput* parse_guarded(const GumboOptions* options, const char* html, std::size_t size);
  void release_all() noexcept;

  Chunk* chunks_ = nullptr;
  Large* large_ = nullptr;
  // The newest chunk's pages not yet handed out.
  Chunk* newest_ = nullptr;
  char* page_cursor_ = nullptr;
  char* page_end_ = nullptr;
  std::size_t next_pages_ = kFirstPages;
  // The text being parsed, and whether its largest chunks are mapped
  // (decided at the first of them).
  std::size_t text_size_ = 0;
  bool map_decided_ = false;
  bool map_chunks_ = true;
  std::size_t held_ = 0;
  std::size_t limit_;
  LargeChunks large_chunks_;
  // classes_[n]: blocks of n words.
  std::array<SizeClass, kSmallMax / kWord + 1> classes_{};
  std::jmp_buf out_of_memory_;
};

}  // namespace qv::html::detail
