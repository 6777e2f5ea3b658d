#pragma once
// An optional value kept on the heap, read like std::optional: for a member
// that is rarely set and would otherwise make every record as large as
// itself. Copies are deep.

#include <memory>
#include <optional>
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
  HeapOptional& operator=(const T& value) {
    value_ = std::make_unique<T>(value);
    return *this;
  }
  HeapOptional& operator=(T&& value) {
    value_ = std::make_unique<T>(std::move(value));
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
  void reset() noexcept { value_.reset(); }

  friend bool operator==(const HeapOptional& a, const HeapOptional& b) {
    return a.has_value() ? b.has_value() && *a == *b : !b.has_value();
  }

 private:
  std::unique_ptr<T> value_;
};

}  // namespace qv::util
