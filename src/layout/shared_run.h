#pragma once
// A read-only list that records cut from one another share: a run of items
// of one immutable list, with at most one item of the run's own in front
// and one behind. A box cut page by page hands its rest on as a run of the
// list it was built with (the piece of a child cut in two in front), so a
// cut costs the same however many items the rest still holds, where a
// copy of the rest would make n items over n pages cost n^2.
//
// Reads as a vector would (size, indexing, iteration in order); copies are
// cheap and share the list.

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace qv::layout {

template <class T>
class SharedRun {
 public:
  using value_type = T;
  using List = std::vector<T>;

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    const_iterator() = default;
    reference operator*() const { return (*run_)[index_]; }
    pointer operator->() const { return &(*run_)[index_]; }
    reference operator[](difference_type n) const { return (*run_)[index_ + static_cast<std::size_t>(n)]; }
    const_iterator& operator++() { return ++index_, *this; }
    const_iterator operator++(int) { const_iterator t = *this; ++index_; return t; }
    const_iterator& operator--() { return --index_, *this; }
    const_iterator operator--(int) { const_iterator t = *this; --index_; return t; }
    const_iterator& operator+=(difference_type n) { return index_ += static_cast<std::size_t>(n), *this; }
    const_iterator& operator-=(difference_type n) { return index_ -= static_cast<std::size_t>(n), *this; }
    friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
    friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
    friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.index_ <=> b.index_; }

   private:
    friend class SharedRun;
    const_iterator(const SharedRun* run, std::size_t index) : run_(run), index_(index) {}
    const SharedRun* run_ = nullptr;
    std::size_t index_ = 0;
  };

  SharedRun() = default;
  // The whole list, now shared: one block holds the items and the count.
  SharedRun(List items)  // NOLINT(google-explicit-constructor): reads as the list it was made of
      : count_(items.size()) {
    switch (count_) {
      case 0: return;
      case 1: items_ = small_block<1>(items); return;
      case 2: items_ = small_block<2>(items); return;
      case 3: items_ = small_block<3>(items); return;
      case 4: items_ = small_block<4>(items); return;
      default: break;
    }
    std::shared_ptr<T[]> block = std::make_shared<T[]>(count_);
    for (std::size_t i = 0; i < count_; ++i) block[i] = std::move(items[i]);
    items_ = std::move(block);
  }
  // Items [begin, end) of the `count` items of a shared block (end clamped
  // to count), with the given items before and after them.
  SharedRun(std::shared_ptr<const T[]> items, std::size_t count, std::size_t begin, std::size_t end,
            std::optional<T> lead = std::nullopt, std::optional<T> trail = std::nullopt)
      : items_(std::move(items)), count_(items_ ? count : 0) {
    end = std::min(end, count_);
    begin = std::min(begin, end);
    if (begin != 0 || end != count_ || lead || trail) {
      window_ = std::make_unique<const Window>(Window{begin, end, std::move(lead), std::move(trail)});
    }
  }
  // A copy reads the same block; a window of the source's own is copied.
  SharedRun(const SharedRun& other)
      : items_(other.items_),
        count_(other.count_),
        window_(other.window_ ? std::make_unique<const Window>(*other.window_) : nullptr) {}
  SharedRun(SharedRun&&) noexcept = default;
  SharedRun& operator=(const SharedRun& other) {
    if (this != &other) *this = SharedRun(other);
    return *this;
  }
  SharedRun& operator=(SharedRun&&) noexcept = default;
  ~SharedRun() = default;

  std::size_t size() const {
    if (!window_) return count_;
    return (window_->lead ? 1 : 0) + (window_->end - window_->begin) + (window_->trail ? 1 : 0);
  }
  bool empty() const { return size() == 0; }
  const T& operator[](std::size_t i) const {
    if (!window_) return items_[i];
    if (window_->lead) {
      if (i == 0) return *window_->lead;
      --i;
    }
    if (i < window_->end - window_->begin) return items_[window_->begin + i];
    return *window_->trail;
  }
  const T& at(std::size_t i) const {
    if (i >= size()) throw std::out_of_range("SharedRun::at");
    return (*this)[i];
  }
  const T& front() const { return (*this)[0]; }
  const T& back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }

  // Items [from, to) of this run (to clamped to its size), with `lead` in
  // front of them and `trail` behind when given. Shares the block, unless
  // an own item would be needed where this run already has one of its own
  // kept; then the result is a block of its own.
  SharedRun sub(std::size_t from, std::size_t to, std::optional<T> lead = std::nullopt,
                std::optional<T> trail = std::nullopt) const {
    to = std::min(to, size());
    from = std::min(from, to);
    const std::optional<T>& own_lead = window_ ? window_->lead : kNone;
    const std::optional<T>& own_trail = window_ ? window_->trail : kNone;
    const std::size_t head = own_lead ? 1 : 0;
    const std::size_t run_end = head + (list_end() - list_begin());  // index past the shared items
    const bool keeps_lead = own_lead && from == 0 && to > 0;
    const bool keeps_trail = own_trail && to > run_end && from <= run_end;
    if ((keeps_lead && lead) || (keeps_trail && trail)) {
      List items;
      items.reserve(to - from + 2);
      if (lead) items.push_back(std::move(*lead));
      for (std::size_t i = from; i < to; ++i) items.push_back((*this)[i]);
      if (trail) items.push_back(std::move(*trail));
      return SharedRun(std::move(items));
    }
    const auto shared_index = [&](std::size_t i) { return list_begin() + (std::clamp(i, head, run_end) - head); };
    return SharedRun(items_, count_, shared_index(from), shared_index(to), keeps_lead ? own_lead : std::move(lead),
                     keeps_trail ? own_trail : std::move(trail));
  }

  // The shared block and the part of it this run reads, for records that
  // keep facts about the items of the block by their place in it.
  const std::shared_ptr<const T[]>& items() const { return items_; }
  std::size_t items_count() const { return count_; }
  std::size_t list_begin() const { return window_ ? window_->begin : 0; }
  std::size_t list_end() const { return window_ ? window_->end : count_; }
  const std::optional<T>& lead() const { return window_ ? window_->lead : kNone; }
  const std::optional<T>& trail() const { return window_ ? window_->trail : kNone; }
  // The whole shared block, nothing of its own.
  bool whole() const { return !window_; }

  // Equal items in the same order.
  friend bool operator==(const SharedRun& a, const SharedRun& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!(a[i] == b[i])) return false;
    }
    return true;
  }

 private:
  // Where a run is not its whole block; most never are (a record that is
  // never cut), and they pay one pointer for it.
  struct Window {
    std::size_t begin = 0, end = 0;
    std::optional<T> lead, trail;
  };
  static inline const std::optional<T> kNone{};

  // A block of a few items made as one array of fixed length beside its
  // use count: most lists (a box's children) are that short, and a block
  // of a length known only when run costs twice as much there.
  template <std::size_t N>
  static std::shared_ptr<const T[]> small_block(List& items) {
    auto block = std::make_shared<std::array<T, N>>();
    for (std::size_t i = 0; i < N; ++i) (*block)[i] = std::move(items[i]);
    const T* first = block->data();
    return std::shared_ptr<const T[]>(std::move(block), first);
  }

  std::shared_ptr<const T[]> items_;
  std::size_t count_ = 0;
  std::unique_ptr<const Window> window_;  // none: the whole block
};

}  // namespace qv::layout
