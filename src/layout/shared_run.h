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
  // The whole list, now shared.
  SharedRun(List items)  // NOLINT(google-explicit-constructor): reads as the list it was made of
      : list_(std::make_shared<const List>(std::move(items))), end_(list_->size()) {}
  // Items [begin, end) of a shared list (end clamped to its size), with
  // the given items before and after them.
  SharedRun(std::shared_ptr<const List> list, std::size_t begin, std::size_t end, std::optional<T> lead = std::nullopt,
            std::optional<T> trail = std::nullopt)
      : list_(std::move(list)), lead_(std::move(lead)), trail_(std::move(trail)) {
    const std::size_t n = list_ ? list_->size() : 0;
    end_ = std::min(end, n);
    begin_ = std::min(begin, end_);
  }

  std::size_t size() const { return (lead_ ? 1 : 0) + (end_ - begin_) + (trail_ ? 1 : 0); }
  bool empty() const { return size() == 0; }
  const T& operator[](std::size_t i) const {
    if (lead_) {
      if (i == 0) return *lead_;
      --i;
    }
    if (i < end_ - begin_) return (*list_)[begin_ + i];
    return *trail_;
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
  // front of them and `trail` behind when given. Shares the list, unless an
  // own item would be needed where this run already has one of its own
  // kept; then the result is a list of its own.
  SharedRun sub(std::size_t from, std::size_t to, std::optional<T> lead = std::nullopt,
                std::optional<T> trail = std::nullopt) const {
    to = std::min(to, size());
    from = std::min(from, to);
    const std::size_t head = lead_ ? 1 : 0;
    const std::size_t run_end = head + (end_ - begin_);  // index past the shared items
    const bool keeps_lead = lead_ && from == 0 && to > 0;
    const bool keeps_trail = trail_ && to > run_end && from <= run_end;
    if ((keeps_lead && lead) || (keeps_trail && trail)) {
      List items;
      items.reserve(to - from + 2);
      if (lead) items.push_back(std::move(*lead));
      for (std::size_t i = from; i < to; ++i) items.push_back((*this)[i]);
      if (trail) items.push_back(std::move(*trail));
      return SharedRun(std::move(items));
    }
    const auto shared_index = [&](std::size_t i) { return begin_ + (std::clamp(i, head, run_end) - head); };
    SharedRun out(list_, shared_index(from), shared_index(to), keeps_lead ? lead_ : std::move(lead),
                  keeps_trail ? trail_ : std::move(trail));
    return out;
  }

  // The shared list and the part of it this run reads, for records that
  // keep facts about the items of the list by their place in it.
  const std::shared_ptr<const List>& list() const { return list_; }
  std::size_t list_begin() const { return begin_; }
  std::size_t list_end() const { return end_; }
  const std::optional<T>& lead() const { return lead_; }
  const std::optional<T>& trail() const { return trail_; }
  // The whole shared list, nothing of its own.
  bool whole() const { return !lead_ && !trail_ && begin_ == 0 && list_ && end_ == list_->size(); }

  // Equal items in the same order.
  friend bool operator==(const SharedRun& a, const SharedRun& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!(a[i] == b[i])) return false;
    }
    return true;
  }

 private:
  std::shared_ptr<const List> list_;
  std::size_t begin_ = 0, end_ = 0;
  std::optional<T> lead_, trail_;
};

}  // namespace qv::layout
