#pragma once
// SharedValueList<T>: an immutable list that styles share. Copying a list
// gains a reference instead of copying the items; assigning a new list
// replaces the pointer, so every earlier copy keeps the items it had. Reads
// are a vector's. An empty list holds no storage at all. Two lists are equal
// when their items are, wherever they live.
//
// The reference counts are shared_ptr's atomic ones: lists may be copied
// and dropped on many threads at once.

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace qv::style {

template <class T>
class SharedValueList {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using const_reference = const T&;
  using reference = const T&;
  using const_iterator = const T*;
  using iterator = const T*;

  SharedValueList() = default;
  SharedValueList(std::vector<T>&& items) { adopt(std::move(items)); }
  SharedValueList(const std::vector<T>& items) {
    if (!items.empty()) list_ = std::make_shared<const std::vector<T>>(items);
  }
  SharedValueList(std::initializer_list<T> items) {
    if (items.size() != 0) list_ = std::make_shared<const std::vector<T>>(items);
  }

  size_type size() const { return list_ ? list_->size() : 0; }
  bool empty() const { return size() == 0; }
  const T* begin() const { return list_ ? list_->data() : nullptr; }
  const T* end() const { return list_ ? list_->data() + list_->size() : nullptr; }
  const T& operator[](size_type i) const { return (*list_)[i]; }
  const T& front() const { return list_->front(); }
  const T& back() const { return list_->back(); }

  // Drops this copy's reference: the list reads empty.
  void clear() { list_.reset(); }

  // Whether both read the one stored list (or are both empty).
  bool shares_with(const SharedValueList& other) const { return list_ == other.list_; }

  friend bool operator==(const SharedValueList& a, const SharedValueList& b) {
    return a.list_ == b.list_ || equal_items(a, b.begin(), b.size());
  }
  friend bool operator==(const SharedValueList& a, const std::vector<T>& b) {
    return equal_items(a, b.data(), b.size());
  }

 private:
  void adopt(std::vector<T>&& items) {
    if (!items.empty()) list_ = std::make_shared<const std::vector<T>>(std::move(items));
  }
  static bool equal_items(const SharedValueList& a, const T* b, size_type n) {
    if (a.size() != n) return false;
    const T* p = a.begin();
    for (size_type i = 0; i < n; ++i) {
      if (!(p[i] == b[i])) return false;
    }
    return true;
  }

  std::shared_ptr<const std::vector<T>> list_;
};

}  // namespace qv::style
