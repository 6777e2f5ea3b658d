/*
 * Keeps two 32-bit counts and the elements in a single heap block reached through block_, and
 * reads a null block_ as size and capacity 0. Growth goes through grow_to, which moves the bytes
 * to a new block and frees the old one, so pointers, references and iterators into the array die
 * with it. The constructors that take values fill a fresh object through assign, while moves only
 * hand the pointer over.
 */
#pragma once
// A growable array of plain values (copied as bytes, never destroyed) in
// one pointer: the size and capacity live on the heap with the elements,
// and an empty array holds nothing. For a list member of a record kept by
// the hundred thousand, where a std::vector would make every record 16
// bytes larger. Reads like a std::vector; copies are deep.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace qv::util {

template <typename T>
class ThinVector {
  static_assert(std::is_trivially_copy_constructible_v<T> && std::is_trivially_destructible_v<T>,
                "elements are copied as bytes and never destroyed");
  // The block comes from plain operator new, which does not serve over-aligned types.
  static_assert(alignof(T) <= alignof(std::max_align_t));

 public:
  using value_type = T;
  using size_type = std::size_t;
  using iterator = T*;
  using const_iterator = const T*;
  using reference = T&;
  using const_reference = const T&;

  ThinVector() noexcept = default;
  ThinVector(std::initializer_list<T> values) { assign(values.begin(), values.size()); }
  ThinVector(const std::vector<T>& values) { assign(values.data(), values.size()); }  // NOLINT: implicit by design
  ThinVector(const ThinVector& other) { assign(other.data(), other.size()); }
  ThinVector(ThinVector&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  ThinVector& operator=(const ThinVector& other) {
    if (this != &other) {
      // The copy is made before anything is changed, so a failed allocation leaves this array as
      // it was; the old block is freed with `copy`.
      ThinVector copy(other);
      std::swap(block_, copy.block_);
    }
    return *this;
  }
  ThinVector& operator=(ThinVector&& other) noexcept {
    if (this != &other) {
      ::operator delete(block_);
      // The source is left null, a valid empty array, so the block has one owner.
      block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
  }
  ~ThinVector() { ::operator delete(block_); }

  std::size_t size() const noexcept { return block_ != nullptr ? header().size : 0; }
  std::size_t capacity() const noexcept { return block_ != nullptr ? header().capacity : 0; }
  bool empty() const noexcept { return size() == 0; }
  T* data() noexcept { return block_ != nullptr ? elements() : nullptr; }
  const T* data() const noexcept { return block_ != nullptr ? elements() : nullptr; }
  T* begin() noexcept { return data(); }
  T* end() noexcept { return data() + size(); }
  const T* begin() const noexcept { return data(); }
  const T* end() const noexcept { return data() + size(); }
  T& operator[](std::size_t i) noexcept { return data()[i]; }
  const T& operator[](std::size_t i) const noexcept { return data()[i]; }
  // front() and back() need at least one element; back() on an empty array would index with 0 - 1.
  T& front() noexcept { return data()[0]; }
  const T& front() const noexcept { return data()[0]; }
  T& back() noexcept { return data()[size() - 1]; }
  const T& back() const noexcept { return data()[size() - 1]; }

  void reserve(std::size_t n) {
    // Allocates exactly n elements and never shrinks.
    if (n > capacity()) grow_to(n);
  }
  void push_back(const T& value) {
    const T copy = value;  // `value` may lie in the block that grows
    // Capacity runs 0, 4, 8, 16 under repeated appends; after reserve(3) the next step is 6.
    if (size() == capacity()) grow_to(std::max<std::size_t>(4, 2 * capacity()));
    ::new (static_cast<void*>(elements() + header().size)) T(copy);
    ++header().size;
  }
  template <typename... Args>
  T& emplace_back(Args&&... args) {
    push_back(T(std::forward<Args>(args)...));
    return back();
  }
  void clear() noexcept {
    // The block and its capacity stay for reuse.
    if (block_ != nullptr) header().size = 0;
  }

  friend bool operator==(const ThinVector& a, const ThinVector& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }
  friend bool operator==(const ThinVector& a, const std::vector<T>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  struct Header {
    std::uint32_t size;
    std::uint32_t capacity;
  };
  // Elements start past the eight-byte header at an offset their alignment divides: 8 for a 4-byte
  // integer, 16 for a type aligned to 16.
  static constexpr std::size_t kOffset = std::max(sizeof(Header), alignof(T));

  Header& header() const noexcept { return *std::launder(reinterpret_cast<Header*>(block_)); }
  T* elements() const noexcept { return reinterpret_cast<T*>(static_cast<char*>(block_) + kOffset); }

  // n must be at least size(), since all current elements are copied over. Both throwing steps
  // come before any change to the array.
  void grow_to(std::size_t n) {
    if (n > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    void* block = ::operator new(kOffset + n * sizeof(T));
    const std::size_t count = size();
    // Without a block there is nothing to copy, and elements() would be computed from null.
    if (count > 0) std::memcpy(static_cast<char*>(block) + kOffset, elements(), count * sizeof(T));
    ::new (block) Header{static_cast<std::uint32_t>(count), static_cast<std::uint32_t>(n)};
    ::operator delete(block_);
    block_ = block;
  }
  void assign(const T* values, std::size_t n) {
    // An empty source allocates nothing and leaves block_ null.
    if (n == 0) return;
    grow_to(n);
    std::memcpy(static_cast<void*>(elements()), values, n * sizeof(T));
    // grow_to carried over the old count, 0 here, so the size is set once the bytes are in place.
    header().size = static_cast<std::uint32_t>(n);
  }

  void* block_ = nullptr;
};

}  // namespace qv::util
