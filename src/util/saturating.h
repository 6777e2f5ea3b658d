#pragma once
// Sums that stop at the type's limits instead of wrapping: counts, sizes and
// positions read from input may be as large as the type holds. The second
// term is taken in the type of the first.

#include <concepts>
#include <limits>
#include <type_traits>

namespace qv::util {

template <std::integral T>
constexpr T saturating_add(T a, std::type_identity_t<T> b) noexcept {
  constexpr T kMax = std::numeric_limits<T>::max();
  constexpr T kMin = std::numeric_limits<T>::min();
  if constexpr (std::is_signed_v<T>) {
    if (b > 0 && a > kMax - b) return kMax;
    if (b < 0 && a < kMin - b) return kMin;
    return static_cast<T>(a + b);
  } else {
    return a > kMax - b ? kMax : static_cast<T>(a + b);
  }
}

}  // namespace qv::util
