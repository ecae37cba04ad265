// An unbounded first-in-first-out queue with any number of senders and one receiver. Sending
// never blocks; the receiver waits with a time limit. Once closed, sends are dropped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace bb {

template <class Message>
class MessageQueue {
 public:
  // False when the queue was closed (the receiver is gone) and the message was dropped.
  bool send(Message message) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      messages_.push_back(std::move(message));
    }
    ready_.notify_one();
    return true;
  }

  // The oldest message, waiting until one arrives or `deadline` passes.
  std::optional<Message> receive_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_until(lock, deadline, [&] { return !messages_.empty(); })) return std::nullopt;
    Message message = std::move(messages_.front());
    messages_.pop_front();
    return message;
  }

  std::optional<Message> try_receive() {
    return receive_until(std::chrono::steady_clock::time_point::min());
  }

  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    messages_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Message> messages_;
  bool closed_ = false;
};

}  // namespace bb
