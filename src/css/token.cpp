/*
 * Manages the heap side of token texts and of component value children, and supplies the name
 * comparison, closer lookup and trimming that work on them. Both owners replace their contents the
 * same way: a fresh object is built completely, then its bytes or address are taken over, so a
 * throw while building leaves the old contents in place. Children are themselves component values,
 * so copying, comparing and releasing them recurse through the nested blocks.
 */
#include "css/token.h"

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace qv::css {

namespace {

// Bytes outside A to Z pass through unchanged, so the parts of a multi-byte UTF-8 character are
// left alone and no locale plays a role.
char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
  }
  return true;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower_ascii(c);
  return out;
}

bool Token::is_ident(std::string_view name) const {
  return kind == TokenKind::Ident && ascii_iequals(text, name);
}

bool ComponentValue::is_function(std::string_view name) const {
  return token.kind == TokenKind::Function && ascii_iequals(token.text, name);
}

void TokenText::init_heap(std::string_view s) {
  // The size has to fit the four bytes it is stored in; a longer text would be recorded with a
  // truncated size.
  if (s.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("token text");
  char* p = static_cast<char*>(::operator new(s.size()));
  std::memcpy(p, s.data(), s.size());
  const auto size = static_cast<std::uint32_t>(s.size());
  std::memset(bytes_, 0, sizeof bytes_);
  std::memcpy(bytes_, &p, sizeof p);
  std::memcpy(bytes_ + 8, &size, sizeof size);
  // An in-place text has its size, 0 to 15, in this byte, so 0x80 cannot be mistaken for one.
  bytes_[kTagByte] = kHeapTag;
}

// The bytes still hold the old pointer and tag afterwards, so the caller must overwrite them or be
// ending the object's life.
void TokenText::release_heap() noexcept { ::operator delete(heap_ptr()); }

void TokenText::assign_slow(std::string_view s) {
  // `s` may point into this text: build the new one first.
  TokenText fresh(s);
  *this = std::move(fresh);
}

void ComponentChildren::allocate(std::size_t count, bool closed) {
  // No block reads as empty and closed. An empty but unclosed list still gets a block, because the
  // flag is kept there.
  if (count == 0 && closed) return;
  if (count > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("component values");
  void* memory = ::operator new(kHeaderBytes + count * sizeof(ComponentValue));
  // Only 48 address bits are stored; a higher address would lose its top bits in set_block, so the
  // memory is given back first.
  if (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(memory)) >> (8 * kAddressBytes) != 0) {
    ::operator delete(memory);
    throw std::bad_alloc();
  }
  Block* b = static_cast<Block*>(memory);
  b->size = 0;
  b->unclosed = !closed;
  set_block(b);
}

void ComponentChildren::assign(std::span<ComponentValue> values, bool closed) {
  ComponentChildren fresh;
  fresh.allocate(values.size(), closed);
  if (Block* b = fresh.block()) {
    ComponentValue* items = fresh.data();
    for (ComponentValue& v : values) {
      ::new (static_cast<void*>(items + b->size)) ComponentValue(std::move(v));
      // Counted only once constructed, so that release destroys exactly the values that exist.
      ++b->size;
    }
  }
  *this = std::move(fresh);
}

void ComponentChildren::copy_from(ComponentSpan values, bool closed) {
  // Copies may throw: the values built so far are released with `fresh`.
  ComponentChildren fresh;
  fresh.allocate(values.size(), closed);
  if (Block* b = fresh.block()) {
    ComponentValue* items = fresh.data();
    for (const ComponentValue& v : values) {
      ::new (static_cast<void*>(items + b->size)) ComponentValue(v);
      ++b->size;
    }
  }
  // The old block goes only after copying, since `values` may lie inside it, as when a list is
  // assigned from one of its own descendants.
  release();
  take_from(fresh);
}

ComponentChildren& ComponentChildren::operator=(const ComponentChildren& o) {
  if (this != &o) copy_from(o.span(), o.closed());
  return *this;
}

void ComponentChildren::release() noexcept {
  Block* b = block();
  if (!b) return;
  ComponentValue* items = data();
  for (std::uint32_t i = b->size; i > 0; --i) items[i - 1].~ComponentValue();
  ::operator delete(static_cast<void*>(b));
  // Cleared so that a later release or the destructor does not free the block again.
  set_block(nullptr);
}

ComponentValues ComponentChildren::to_vector() const { return ComponentValues(begin(), end()); }

bool operator==(const ComponentChildren& a, const ComponentChildren& b) {
  // An unclosed block differs from a closed one with equal contents.
  if (a.closed() != b.closed() || a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

static_assert(sizeof(TokenText) == 16);
static_assert(sizeof(Token) == 32);
static_assert(sizeof(ComponentChildren) == 6 && alignof(ComponentChildren) == 1);
// 26 bytes of token data plus 6 of children; this fails if the children no longer fit in the
// token's tail.
static_assert(sizeof(ComponentValue) == 32);

TokenKind closing_kind(TokenKind open) {
  switch (open) {
    case TokenKind::Function:
    case TokenKind::ParenthesisBlock:
      return TokenKind::CloseParenthesis;
    case TokenKind::SquareBracketBlock:
      return TokenKind::CloseSquareBracket;
    case TokenKind::CurlyBracketBlock:
      return TokenKind::CloseCurlyBracket;
    // A kind that opens nothing comes back unchanged.
    default:
      return open;
  }
}

ComponentSpan trim_whitespace(ComponentSpan values) {
  std::size_t begin = 0;
  std::size_t end = values.size();
  auto blank = [](const ComponentValue& v) {
    return v.token.kind == TokenKind::Whitespace || v.token.kind == TokenKind::Comment;
  };
  while (begin < end && blank(values[begin])) ++begin;
  while (end > begin && blank(values[end - 1])) --end;
  // A view into the caller's array, not a copy: for space, comment, a, space, b, space it starts
  // at 2 with length 3, keeping the inner space. All-blank input gives an empty span.
  return values.subspan(begin, end - begin);
}

}  // namespace qv::css
