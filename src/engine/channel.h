#pragma once
// A bounded channel with one receiving end and any number of senders: a
// mutex, two condition variables and a sender count. Unlike a plain bounded
// queue it can be closed from either side: receive reports the end once every
// sender is gone and the queue is empty, and send fails (handing nothing
// over) once the receiver has closed.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace qv::engine {

template <class T>
class Channel {
 public:
  // A capacity of 0 is taken as 1.
  explicit Channel(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  std::size_t capacity() const { return capacity_; }
  // Values sent and not yet received.
  std::size_t queued() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

  void add_sender() {
    std::lock_guard lock(mutex_);
    ++senders_;
  }
  void drop_sender() {
    std::lock_guard lock(mutex_);
    if (senders_ > 0 && --senders_ == 0) not_empty_.notify_all();
  }

  // Blocks while the channel is full. False (the value is dropped) when the
  // receiver has closed.
  bool send(T value) {
    std::unique_lock lock(mutex_);
    not_full_.wait(lock, [&] { return closed_ || queue_.size() < capacity_; });
    if (closed_) return false;
    queue_.push_back(std::move(value));
    not_empty_.notify_one();
    return true;
  }

  // Blocks until a value arrives; nothing once every sender is gone and the
  // queue is drained.
  std::optional<T> receive() {
    std::unique_lock lock(mutex_);
    not_empty_.wait(lock, [&] { return !queue_.empty() || senders_ == 0; });
    if (queue_.empty()) return std::nullopt;
    T value = std::move(queue_.front());
    queue_.pop_front();
    not_full_.notify_one();
    return value;
  }

  // The receiver is gone: queued values are dropped and every blocked or
  // later send fails.
  void close_receiver() {
    std::deque<T> dropped;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      dropped.swap(queue_);
    }
    not_full_.notify_all();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable not_full_;
  std::condition_variable not_empty_;
  std::deque<T> queue_;
  std::size_t capacity_;
  std::size_t senders_ = 0;
  bool closed_ = false;
};

// One sending handle; the channel's sender count covers it while it lives.
template <class T>
class ChannelSender {
 public:
  explicit ChannelSender(Channel<T>& channel) : channel_(&channel) { channel_->add_sender(); }
  ChannelSender(const ChannelSender& other) : channel_(other.channel_) { channel_->add_sender(); }
  ChannelSender& operator=(const ChannelSender&) = delete;
  ~ChannelSender() { channel_->drop_sender(); }

  bool send(T value) const { return channel_->send(std::move(value)); }

 private:
  Channel<T>* channel_;
};

}  // namespace qv::engine
