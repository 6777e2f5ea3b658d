#pragma once
// An optional unsigned number in the number's own bytes: the largest value
// stands for "none". For a record kept by the hundred thousand (a draw
// command), where std::optional would double the member with its flag and
// padding. A value set at the largest (where a counter saturates) is kept as
// the one below it, so that setting a value never reads back as none.

#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

namespace qv::util {

template <typename T>
  requires std::is_unsigned_v<T>
class PackedOptional {
 public:
  static constexpr T kNone = std::numeric_limits<T>::max();

  constexpr PackedOptional() noexcept = default;
  constexpr PackedOptional(std::nullopt_t) noexcept {}                              // NOLINT: implicit by design
  constexpr PackedOptional(T value) noexcept : value_(value == kNone ? kNone - 1 : value) {}  // NOLINT: implicit by design
  constexpr PackedOptional(const std::optional<T>& o) noexcept  // NOLINT: implicit by design
      : value_(o ? PackedOptional(*o).value_ : kNone) {}

  constexpr bool has_value() const noexcept { return value_ != kNone; }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  // Only when held, as for std::optional.
  constexpr T operator*() const noexcept { return value_; }
  constexpr T value_or(T fallback) const noexcept { return has_value() ? value_ : fallback; }
  constexpr void reset() noexcept { value_ = kNone; }
  constexpr operator std::optional<T>() const noexcept {  // NOLINT: implicit by design
    return has_value() ? std::optional<T>(value_) : std::nullopt;
  }

  friend constexpr bool operator==(PackedOptional, PackedOptional) noexcept = default;
  friend constexpr bool operator==(PackedOptional a, T b) noexcept { return a == PackedOptional(b); }
  friend constexpr bool operator==(PackedOptional a, std::nullopt_t) noexcept { return !a.has_value(); }
  friend constexpr bool operator==(PackedOptional a, const std::optional<T>& b) noexcept {
    return a == PackedOptional(b);
  }

 private:
  T value_ = kNone;
};

}  // namespace qv::util
