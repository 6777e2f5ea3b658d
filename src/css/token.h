#pragma once
// CSS tokens and component values: the syntax-level form of every piece of
// CSS the engine reads. The tokenizer (tokenizer.h) turns text into Tokens;
// the parser (parser.h) groups them into ComponentValues (preserved tokens,
// functions and simple blocks), which is the form in which rule preludes,
// declaration values and at-rule descriptors are handed to every consumer.
//
// Texts are UTF-8 with escapes already resolved (a \41 in an identifier is
// the letter A in `text`); serialize.h writes them back with the escapes a
// reader needs. All numbers are finite 32-bit floats: literals beyond the
// float range are clamped to +-FLT_MAX, so no infinity or NaN ever comes out
// of the tokenizer.

#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::css {

// The 31 token kinds. The hash token is split by its type flag; comments are
// a kind of their own (the tokenizer drops them unless asked to keep them);
// the five attribute-match tokens of earlier CSS levels are kept as tokens.
enum class TokenKind : std::uint8_t {
  Ident,               // text: the name
  AtKeyword,           // text: the name after "@"
  HashUnrestricted,    // text: the name after "#"; not a valid identifier start (#123)
  HashId,              // text: the name after "#"; would start an identifier (#main)
  String,              // text: the contents, without the quotes
  Url,                 // text: the url of an unquoted url(...) token
  Delim,               // text: the one character as UTF-8; delim: its code point
  Number,              // value, is_integer, int_value, has_sign
  Percentage,          // value: the fraction (50% carries 0.5); has_sign
  Dimension,           // value, is_integer, int_value, has_sign; text: the unit as written
  Whitespace,          // text: the run as written
  Comment,             // text: the body between "/*" and "*/"
  Colon,
  Semicolon,
  Comma,
  IncludeMatch,        // ~=
  DashMatch,           // |=
  PrefixMatch,         // ^=
  SuffixMatch,         // $=
  SubstringMatch,      // *=
  Cdo,                 // <!--
  Cdc,                 // -->
  Function,            // text: the function name (without "(")
  ParenthesisBlock,    // (
  SquareBracketBlock,  // [
  CurlyBracketBlock,   // {
  BadUrl,              // text: the raw characters of the broken url(...)
  BadString,           // text: the contents read before the line break
  CloseParenthesis,    // )
  CloseSquareBracket,  // ]
  CloseCurlyBracket,   // }
};

inline constexpr int kTokenKindCount = 31;

// The text of a token: an owned UTF-8 string of 16 bytes. Up to 15 bytes
// stand in place; a longer text has one allocation of exactly its size. It
// reads like a std::string_view and converts to one (and to std::string).
class TokenText {
 public:
  static constexpr std::size_t kInlineCapacity = 15;

  TokenText() noexcept { set_inline_size(0); }
  TokenText(std::string_view s) { init(s); }  // NOLINT: implicit, as a string is
  TokenText(const char* s) : TokenText(std::string_view(s)) {}
  TokenText(const std::string& s) : TokenText(std::string_view(s)) {}
  TokenText(const TokenText& o) { init(o.view()); }
  TokenText(TokenText&& o) noexcept {
    take_bytes(o);
    o.set_inline_size(0);
  }
  ~TokenText() { release(); }

  TokenText& operator=(const TokenText& o) {
    if (this != &o) assign(o.view());
    return *this;
  }
  TokenText& operator=(TokenText&& o) noexcept {
    if (this != &o) {
      release();
      take_bytes(o);
      o.set_inline_size(0);
    }
    return *this;
  }
  TokenText& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  TokenText& operator=(const std::string& s) { return *this = std::string_view(s); }
  TokenText& operator=(const char* s) { return *this = std::string_view(s); }

  void assign(std::string_view s) {
    if (s.size() <= kInlineCapacity && !is_heap()) {
      // `s` may be a piece of this very text: set_inline reads all first.
      set_inline(s.data(), s.size());
      return;
    }
    assign_slow(s);
  }
  void assign(std::size_t count, char c) { assign(std::string(count, c)); }
  void clear() { assign(std::string_view()); }

  std::string_view view() const noexcept { return {data(), size()}; }
  operator std::string_view() const noexcept { return view(); }  // NOLINT
  operator std::string() const { return std::string(view()); }   // NOLINT
  std::string str() const { return std::string(view()); }

  const char* data() const noexcept { return is_heap() ? heap_ptr() : bytes_; }
  std::size_t size() const noexcept {
    return is_heap() ? heap_size() : static_cast<std::size_t>(bytes_[kTagByte]);
  }
  std::size_t length() const noexcept { return size(); }
  bool empty() const noexcept { return size() == 0; }
  // What the text can hold without a new allocation (as std::string's).
  std::size_t capacity() const noexcept { return is_heap() ? size() : kInlineCapacity; }
  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + size(); }
  char operator[](std::size_t i) const noexcept { return data()[i]; }
  char front() const noexcept { return data()[0]; }
  char back() const noexcept { return data()[size() - 1]; }

  std::string_view substr(std::size_t pos, std::size_t n = std::string_view::npos) const {
    return view().substr(pos, n);
  }
  bool starts_with(std::string_view s) const noexcept { return view().starts_with(s); }
  bool starts_with(char c) const noexcept { return view().starts_with(c); }
  bool ends_with(std::string_view s) const noexcept { return view().ends_with(s); }
  std::size_t find(std::string_view s, std::size_t pos = 0) const noexcept {
    return view().find(s, pos);
  }
  std::size_t find(char c, std::size_t pos = 0) const noexcept { return view().find(c, pos); }
  std::size_t rfind(std::string_view s, std::size_t pos = std::string_view::npos) const noexcept {
    return view().rfind(s, pos);
  }
  int compare(std::string_view s) const noexcept { return view().compare(s); }
  int compare(std::size_t pos, std::size_t n, std::string_view s) const {
    return view().compare(pos, n, s);
  }

  friend bool operator==(const TokenText& a, const TokenText& b) noexcept {
    return a.view() == b.view();
  }
  friend bool operator==(const TokenText& a, std::string_view b) noexcept {
    return a.view() == b;
  }
  friend bool operator==(const TokenText& a, const char* b) noexcept {
    return a.view() == std::string_view(b);
  }
  friend bool operator==(const TokenText& a, const std::string& b) noexcept {
    return a.view() == std::string_view(b);
  }
  friend auto operator<=>(const TokenText& a, const TokenText& b) noexcept {
    return a.view() <=> b.view();
  }
  friend std::string operator+(const std::string& a, const TokenText& b) {
    std::string out = a;
    out += b.view();
    return out;
  }
  friend std::string operator+(const TokenText& a, const std::string& b) {
    std::string out(a.view());
    out += b;
    return out;
  }
  friend std::string operator+(const char* a, const TokenText& b) {
    std::string out(a);
    out += b.view();
    return out;
  }
  friend std::string operator+(const TokenText& a, const char* b) {
    std::string out(a.view());
    out += b;
    return out;
  }
  friend std::string operator+(char a, const TokenText& b) {
    std::string out(1, a);
    out += b.view();
    return out;
  }

 private:
  static constexpr std::size_t kTagByte = 15;
  static constexpr char kHeapTag = static_cast<char>(0x80);

  // In place: the bytes, then the size in the last byte. On the heap: the
  // pointer in bytes 0-7, the size in bytes 8-11, kHeapTag in the last byte.
  char* heap_ptr() const noexcept {
    char* p = nullptr;
    std::memcpy(&p, bytes_, sizeof p);
    return p;
  }
  std::size_t heap_size() const noexcept {
    std::uint32_t n = 0;
    std::memcpy(&n, bytes_ + 8, sizeof n);
    return n;
  }
  bool is_heap() const noexcept { return bytes_[kTagByte] == kHeapTag; }
  void set_inline_size(std::size_t n) noexcept {
    bytes_[kTagByte] = static_cast<char>(n);
  }
  void init(std::string_view s) {
    if (s.size() <= kInlineCapacity) {
      set_inline(s.data(), s.size());
      return;
    }
    init_heap(s);
  }

  void take_bytes(const TokenText& o) noexcept { std::memcpy(bytes_, o.bytes_, sizeof bytes_); }
  // The 16 bytes written at once: a text is mostly moved (read whole) right
  // after it was written, and a read that spans several narrower writes
  // would stall.
  void store_words(std::uint64_t low, std::uint64_t high) noexcept {
#if defined(__GNUC__)
    using Words = std::uint64_t __attribute__((vector_size(16)));
    const Words words = {low, high};
    std::memcpy(bytes_, &words, sizeof bytes_);
#else
    std::memcpy(bytes_, &low, 8);
    std::memcpy(bytes_ + 8, &high, 8);
#endif
  }
  // Writes n <= 15 bytes in place with their size, reading the whole source
  // first (it may overlap these bytes) and within its n bytes only.
  void set_inline(const char* src, std::size_t n) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
      std::uint64_t low = 0;
      std::uint64_t high = 0;
      if (n >= 8) {
        std::memcpy(&low, src, 8);
        if (n > 8) {
          std::memcpy(&high, src + n - 8, 8);
          high >>= 8 * (16 - n);
        }
      } else if (n >= 4) {
        std::uint32_t head = 0;
        std::uint32_t tail = 0;
        std::memcpy(&head, src, 4);
        std::memcpy(&tail, src + n - 4, 4);
        low = head | (std::uint64_t{tail} << (8 * (n - 4)));
      } else if (n > 0) {
        low = static_cast<unsigned char>(src[0]) |
              (std::uint64_t{static_cast<unsigned char>(src[n / 2])} << (8 * (n / 2))) |
              (std::uint64_t{static_cast<unsigned char>(src[n - 1])} << (8 * (n - 1)));
      }
      high |= std::uint64_t{n} << 56;
      store_words(low, high);
    } else {
      char copy[kInlineCapacity];
      if (n > 0) std::memcpy(copy, src, n);
      if (n > 0) std::memcpy(bytes_, copy, n);
      set_inline_size(n);
    }
  }
  void init_heap(std::string_view s);
  void assign_slow(std::string_view s);
  void release() noexcept {
    if (is_heap()) release_heap();
  }
  void release_heap() noexcept;

  alignas(8) char bytes_[16];
};

// One token. Fields not named for a kind above keep their defaults. The
// text stands first and the one-byte fields last, so that no padding lies
// between them: a token is 32 bytes of which 26 hold data (texts of up to 15
// bytes need no allocation of their own), and a ComponentValue keeps its
// children in the remaining 6.
struct Token {
  TokenText text;
  // Number, Percentage, Dimension: the value as a 32-bit float.
  float value = 0.0f;
  // No kind uses both, so they share their storage (a token of any other
  // kind reads 0 from both).
  union {
    // Number, Dimension: the value saturated to 32 bits (see is_integer).
    std::int32_t int_value = 0;
    // Delim: the code point.
    char32_t delim;
  };
  TokenKind kind = TokenKind::Whitespace;
  // Number, Dimension: written without a fraction and without an exponent
  // ("12", "-3", "+4").
  bool is_integer : 1 = false;
  // Number, Percentage, Dimension: a "+" or "-" was written.
  bool has_sign : 1 = false;

  friend bool operator==(const Token& a, const Token& b) noexcept {
    return a.kind == b.kind && a.value == b.value && a.int_value == b.int_value &&
           a.is_integer == b.is_integer && a.has_sign == b.has_sign && a.text == b.text;
  }

  bool is(TokenKind k) const { return kind == k; }
  bool is_delim(char32_t c) const { return kind == TokenKind::Delim && delim == c; }
  // Ident whose text equals `name` ignoring ASCII case.
  bool is_ident(std::string_view name) const;
};

struct ComponentValue;
using ComponentValues = std::vector<ComponentValue>;
using ComponentSpan = std::span<const ComponentValue>;

// The contents of a function or block: an owned array of exactly its size
// (empty holds no allocation). It reads like a const std::vector; it is
// written whole (assign), never grown in place. It also keeps whether the
// function or block was closed (see ComponentValue).
//
// The address of the array is kept in 6 bytes, byte-aligned, so that it fits
// in the tail of a Token: user-space addresses of the 64-bit targets built
// here have their top 16 bits clear, and an allocation that does not is
// refused as std::bad_alloc.
class ComponentChildren {
 public:
  ComponentChildren() noexcept = default;
  ComponentChildren(ComponentValues&& values) { assign(std::span<ComponentValue>(values), true); }  // NOLINT
  ComponentChildren(const ComponentValues& values) { copy_from(values, true); }  // NOLINT
  ComponentChildren(const ComponentChildren& o) { copy_from(o.span(), o.closed()); }
  ComponentChildren(ComponentChildren&& o) noexcept { take_from(o); }
  ~ComponentChildren() {
    if (block()) release();
  }
  ComponentChildren& operator=(const ComponentChildren& o);
  ComponentChildren& operator=(ComponentChildren&& o) noexcept {
    if (this != &o) {
      release();
      take_from(o);
    }
    return *this;
  }
  ComponentChildren& operator=(ComponentValues&& values) {
    assign(std::span<ComponentValue>(values), closed());
    return *this;
  }

  // Takes the values over (they are moved from); `closed` as for closed().
  void assign(std::span<ComponentValue> values, bool closed);

  std::size_t size() const noexcept {
    const Block* b = block();
    return b ? b->size : 0;
  }
  bool empty() const noexcept { return size() == 0; }
  std::size_t capacity() const noexcept { return size(); }
  const ComponentValue* data() const noexcept;
  ComponentValue* data() noexcept;
  const ComponentValue* begin() const noexcept { return data(); }
  const ComponentValue* end() const noexcept;
  ComponentValue* begin() noexcept { return data(); }
  ComponentValue* end() noexcept;
  const ComponentValue& operator[](std::size_t i) const noexcept;
  ComponentValue& operator[](std::size_t i) noexcept;
  const ComponentValue& front() const noexcept { return (*this)[0]; }
  const ComponentValue& back() const noexcept { return (*this)[size() - 1]; }
  ComponentSpan span() const noexcept;
  operator ComponentSpan() const noexcept { return span(); }  // NOLINT
  ComponentValues to_vector() const;

  // False only for a function or block that the input ended inside.
  bool closed() const noexcept {
    const Block* b = block();
    return !b || !b->unclosed;
  }

  friend bool operator==(const ComponentChildren& a, const ComponentChildren& b);

 private:
  struct Block {
    std::uint32_t size;
    bool unclosed;
  };
  static constexpr std::size_t kHeaderBytes = 8;
  static constexpr std::size_t kAddressBytes = 6;

  // The address is stored least significant byte first.
  Block* block() const noexcept {
    std::uint64_t bits = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::uint32_t low = 0;
      std::uint16_t high = 0;
      std::memcpy(&low, address_, 4);
      std::memcpy(&high, address_ + 4, 2);
      bits = low | (std::uint64_t{high} << 32);
    } else {
      for (std::size_t i = kAddressBytes; i > 0; --i) bits = (bits << 8) | address_[i - 1];
    }
    return reinterpret_cast<Block*>(static_cast<std::uintptr_t>(bits));
  }
  void set_block(Block* b) noexcept {
    auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(b));
    if constexpr (std::endian::native == std::endian::little) {
      const auto low = static_cast<std::uint32_t>(bits);
      const auto high = static_cast<std::uint16_t>(bits >> 32);
      std::memcpy(address_, &low, 4);
      std::memcpy(address_ + 4, &high, 2);
    } else {
      for (std::size_t i = 0; i < kAddressBytes; ++i) {
        address_[i] = static_cast<unsigned char>(bits);
        bits >>= 8;
      }
    }
  }
  void take_from(ComponentChildren& o) noexcept {
    std::memcpy(address_, o.address_, kAddressBytes);
    std::memset(o.address_, 0, kAddressBytes);
  }
  void copy_from(ComponentSpan values, bool closed);
  // An empty block with room for `count` values (none for an empty closed
  // list), owned by this holder, which must hold none.
  void allocate(std::size_t count, bool closed);
  void release() noexcept;

  unsigned char address_[kAddressBytes] = {};
};

// A component value: a preserved token, a function, or a simple block.
//
// - Function: token.kind == Function, token.text is the name, children are
//   the arguments (everything up to the matching ")").
// - Simple block: token.kind is ParenthesisBlock, SquareBracketBlock or
//   CurlyBracketBlock (the opening token); children are the contents.
// - Anything else is a preserved token and has no children.
//
// closed() is false only for a function or block that ran to the end of the
// input without its closing token (the serialiser writes the closer anyway).
// A component value is 32 bytes: the children stand in the token's tail.
struct ComponentValue {
  [[no_unique_address]] Token token;
  ComponentChildren children;

  bool operator==(const ComponentValue&) const = default;

  bool closed() const { return children.closed(); }
  TokenKind kind() const { return token.kind; }
  bool is_function() const { return token.kind == TokenKind::Function; }
  // Function named `name` ignoring ASCII case.
  bool is_function(std::string_view name) const;
  bool is_block() const {
    return token.kind == TokenKind::ParenthesisBlock ||
           token.kind == TokenKind::SquareBracketBlock ||
           token.kind == TokenKind::CurlyBracketBlock;
  }
  bool is_whitespace() const { return token.kind == TokenKind::Whitespace; }
};

inline const ComponentValue* ComponentChildren::data() const noexcept {
  const Block* b = block();
  return b ? reinterpret_cast<const ComponentValue*>(reinterpret_cast<const char*>(b) +
                                                     kHeaderBytes)
           : nullptr;
}
inline ComponentValue* ComponentChildren::data() noexcept {
  Block* b = block();
  return b ? reinterpret_cast<ComponentValue*>(reinterpret_cast<char*>(b) + kHeaderBytes)
           : nullptr;
}
inline const ComponentValue* ComponentChildren::end() const noexcept { return data() + size(); }
inline ComponentValue* ComponentChildren::end() noexcept { return data() + size(); }
inline const ComponentValue& ComponentChildren::operator[](std::size_t i) const noexcept {
  return data()[i];
}
inline ComponentValue& ComponentChildren::operator[](std::size_t i) noexcept { return data()[i]; }
inline ComponentSpan ComponentChildren::span() const noexcept { return {data(), size()}; }

// The closing token kind of an opening block or function token.
TokenKind closing_kind(TokenKind open);

// ASCII-case-insensitive comparison (A to Z only); the helpers every reader
// of names uses.
bool ascii_iequals(std::string_view a, std::string_view b);
std::string ascii_lower(std::string_view s);

// The span without leading and trailing whitespace (and comment) tokens.
ComponentSpan trim_whitespace(ComponentSpan values);

}  // namespace qv::css
