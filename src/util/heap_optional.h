#pragma once
// An optional value kept on the heap, read like std::optional: for a member
// that is rarely set and would otherwise make every record as large as
// itself. Copies are deep.

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace qv::util {

template <typename T>
class HeapOptional {
 public:
  HeapOptional() = default;
  HeapOptional(std::nullopt_t) {}                                             // NOLINT
  HeapOptional(const T& value) : value_(std::make_unique<T>(value)) {}        // NOLINT
  HeapOptional(T&& value) : value_(std::make_unique<T>(std::move(value))) {}  // NOLINT
  HeapOptional(const std::optional<T>& o) { *this = o; }                      // NOLINT
  HeapOptional(std::optional<T>&& o) { *this = std::move(o); }                // NOLINT
  HeapOptional(const HeapOptional& o) : value_(o.value_ ? std::make_unique<T>(*o.value_) : nullptr) {}
  HeapOptional(HeapOptional&&) noexcept = default;
  ~HeapOptional() = default;
  HeapOptional& operator=(const HeapOptional& o) {
    if (this != &o) value_ = o.value_ ? std::make_unique<T>(*o.value_) : nullptr;
    return *this;
  }
  HeapOptional& operator=(HeapOptional&&) noexcept = default;
  // A value (or anything T is assigned from) replaces the held one in place.
  template <typename U = T>
    requires(!std::is_same_v<std::remove_cvref_t<U>, HeapOptional> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> && std::is_constructible_v<T, U &&> &&
             std::is_assignable_v<T&, U &&>)
  HeapOptional& operator=(U&& value) {
    if (value_) {
      *value_ = std::forward<U>(value);
    } else {
      value_ = std::make_unique<T>(std::forward<U>(value));
    }
    return *this;
  }
  HeapOptional& operator=(const std::optional<T>& o) {
    value_ = o ? std::make_unique<T>(*o) : nullptr;
    return *this;
  }
  HeapOptional& operator=(std::optional<T>&& o) {
    value_ = o ? std::make_unique<T>(std::move(*o)) : nullptr;
    return *this;
  }
  HeapOptional& operator=(std::nullopt_t) {
    value_.reset();
    return *this;
  }

  bool has_value() const noexcept { return value_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }
  const T& operator*() const { return *value_; }
  T& operator*() { return *value_; }
  const T* operator->() const { return value_.get(); }
  T* operator->() { return value_.get(); }
  const T& value() const {
    if (!value_) throw std::bad_optional_access();
    return *value_;
  }
  template <typename U>
  T value_or(U&& fallback) const {
    return value_ ? *value_ : static_cast<T>(std::forward<U>(fallback));
  }
  template <typename... Args>
  T& emplace(Args&&... args) {
    value_ = std::make_unique<T>(std::forward<Args>(args)...);
    return *value_;
  }
  // A copy as a std::optional.
  std::optional<T> as_optional() const { return value_ ? std::optional<T>(*value_) : std::nullopt; }
  // The value as a std::optional, leaving this empty.
  std::optional<T> take() {
    std::optional<T> out;
    if (value_) {
      out.emplace(std::move(*value_));
      value_.reset();
    }
    return out;
  }
  void reset() noexcept { value_.reset(); }

  friend bool operator==(const HeapOptional& a, const HeapOptional& b) {
    return a.has_value() ? b.has_value() && *a == *b : !b.has_value();
  }
  // Against a plain value, as std::optional compares: equal only when held.
  template <typename U>
    requires(!std::is_same_v<U, HeapOptional> && !std::is_same_v<U, std::nullopt_t>)
  friend bool operator==(const HeapOptional& a, const U& b) {
    return a.has_value() && *a == b;
  }
  friend bool operator==(const HeapOptional& a, std::nullopt_t) { return !a.has_value(); }
  // Against a std::optional: equal when both are empty or both hold equal
  // values.
  friend bool operator==(const HeapOptional& a, const std::optional<T>& b) {
    return a.has_value() ? b.has_value() && *a == *b : !b.has_value();
  }

 private:
  std::unique_ptr<T> value_;
};

}  // namespace qv::util
