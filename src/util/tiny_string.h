#pragma once
// An immutable text in one machine word: up to seven bytes are held in
// place, longer texts on the heap. For a text member of a record that is
// kept by the hundred thousand (a tag's role, a resource name), where a
// std::string would make every record 24 bytes larger. Reads as a
// std::string_view; copies are deep.

#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <new>
#include <string>
#include <string_view>

namespace qv::util {

class TinyString {
 public:
  static constexpr std::size_t kInlineCapacity = 7;

  TinyString() noexcept { set_inline({}); }
  TinyString(std::string_view text) { assign(text); }                        // NOLINT: implicit by design
  TinyString(const char* text) : TinyString(std::string_view(text)) {}      // NOLINT: implicit by design
  TinyString(const std::string& text) : TinyString(std::string_view(text)) {}  // NOLINT: implicit by design
  TinyString(const TinyString& other) { assign(other.view()); }
  TinyString(TinyString&& other) noexcept {
    std::memcpy(raw_, other.raw_, sizeof raw_);
    other.set_inline({});
  }
  TinyString& operator=(const TinyString& other) {
    if (this != &other) {
      TinyString copy(other);
      swap(copy);
    }
    return *this;
  }
  TinyString& operator=(TinyString&& other) noexcept {
    if (this != &other) {
      release();
      std::memcpy(raw_, other.raw_, sizeof raw_);
      other.set_inline({});
    }
    return *this;
  }
  ~TinyString() { release(); }

  void swap(TinyString& other) noexcept {
    char tmp[sizeof raw_];
    std::memcpy(tmp, raw_, sizeof raw_);
    std::memcpy(raw_, other.raw_, sizeof raw_);
    std::memcpy(other.raw_, tmp, sizeof raw_);
  }

  std::string_view view() const noexcept {
    if (is_inline()) return {raw_ + kFirstChar, inline_size()};
    const char* block = heap_block();
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    return {block + sizeof size, size};
  }
  operator std::string_view() const noexcept { return view(); }  // NOLINT: implicit by design
  operator std::string() const { return std::string(view()); }   // NOLINT: implicit by design
  std::string str() const { return std::string(view()); }

  std::size_t size() const noexcept { return view().size(); }
  bool empty() const noexcept { return is_inline() && inline_size() == 0; }
  const char* data() const noexcept { return view().data(); }
  const char* begin() const noexcept { return view().data(); }
  const char* end() const noexcept { return view().data() + view().size(); }
  char operator[](std::size_t i) const noexcept { return view()[i]; }
  bool starts_with(std::string_view prefix) const noexcept { return view().starts_with(prefix); }
  bool ends_with(std::string_view suffix) const noexcept { return view().ends_with(suffix); }

  friend bool operator==(const TinyString& a, const TinyString& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const TinyString& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const TinyString& a, const std::string& b) noexcept { return a.view() == b; }
  friend bool operator==(const TinyString& a, const char* b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const TinyString& a, const TinyString& b) noexcept {
    return a.view().compare(b.view()) <=> 0;
  }
  template <class CharT, class Traits>
  friend std::basic_ostream<CharT, Traits>& operator<<(std::basic_ostream<CharT, Traits>& os, const TinyString& s) {
    return os << s.view();
  }

 private:
  // One byte of the word tells the two forms apart: odd with the size in
  // its upper bits when the text is in place; in heap form it is the low
  // byte of a pointer from operator new, which is always even.
  static constexpr std::size_t kTag = std::endian::native == std::endian::little ? 0 : sizeof(void*) - 1;
  static constexpr std::size_t kFirstChar = kTag == 0 ? 1 : 0;
  static_assert(sizeof(void*) == 8, "seven bytes in place need a 64-bit word");

  bool is_inline() const noexcept { return (static_cast<unsigned char>(raw_[kTag]) & 1u) != 0; }
  std::size_t inline_size() const noexcept { return static_cast<unsigned char>(raw_[kTag]) >> 1; }
  char* heap_block() const noexcept {
    char* block = nullptr;
    std::memcpy(&block, raw_, sizeof block);
    return block;
  }
  void set_inline(std::string_view text) noexcept {
    std::memset(raw_, 0, sizeof raw_);
    raw_[kTag] = static_cast<char>((text.size() << 1) | 1u);
    if (!text.empty()) std::memcpy(raw_ + kFirstChar, text.data(), text.size());
  }
  void assign(std::string_view text) {
    if (text.size() <= kInlineCapacity) {
      set_inline(text);
      return;
    }
    const std::size_t size = text.size();
    char* block = static_cast<char*>(::operator new(sizeof size + size));
    std::memcpy(block, &size, sizeof size);
    std::memcpy(block + sizeof size, text.data(), size);
    std::memcpy(raw_, &block, sizeof block);
  }
  void release() noexcept {
    if (!is_inline()) ::operator delete(heap_block());
  }

  alignas(void*) char raw_[sizeof(void*)];
};

}  // namespace qv::util
