#pragma once
// A value kept on the heap, always held: for a large member that is rare
// among the alternatives of a variant and would otherwise make every
// alternative as large as itself. Reads like a pointer to the value;
// copies are deep and equality compares the values.

#include <memory>
#include <type_traits>
#include <utility>

namespace qv::util {

template <typename T>
class HeapValue {
 public:
  HeapValue() : value_(std::make_unique<T>()) {}
  HeapValue(const T& value) : value_(std::make_unique<T>(value)) {}        // NOLINT: implicit by design
  HeapValue(T&& value) : value_(std::make_unique<T>(std::move(value))) {}  // NOLINT: implicit by design
  HeapValue(const HeapValue& o) : value_(std::make_unique<T>(*o)) {}
  // A moved-from value may only be destroyed or assigned to.
  HeapValue(HeapValue&&) noexcept = default;
  HeapValue& operator=(const HeapValue& o) {
    if (this == &o) return *this;
    if (value_) {
      *value_ = *o;
    } else {
      value_ = std::make_unique<T>(*o);
    }
    return *this;
  }
  HeapValue& operator=(HeapValue&&) noexcept = default;
  ~HeapValue() = default;

  const T& operator*() const { return *value_; }
  T& operator*() { return *value_; }
  const T* operator->() const { return value_.get(); }
  T* operator->() { return value_.get(); }

  friend bool operator==(const HeapValue& a, const HeapValue& b) { return *a == *b; }

 private:
  std::unique_ptr<T> value_;
};

}  // namespace qv::util
