// Writes whole lines to a descriptor from a thread of its own. The bridge is called from the
// engine thread, workers and the main thread at once; callers only queue, so a reader at the
// other end that stops reading can never hold up the engine. Lines keep the order of the calls.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace bb::console {

class LineWriter {
 public:
  explicit LineWriter(int fd) : fd_(fd) {}

  // Queues `line` and a line feed.
  void write_line(std::string line);
  // Queues `text` as it is.
  void write(std::string_view text);
  // `on_closed` runs once, on the writer thread, when the descriptor refuses a write (the reader
  // went away); later text is dropped.
  void when_closed(std::function<void()> on_closed);
  // Waits until everything queued has been written, or refused, or `limit` has passed.
  void flush(std::chrono::milliseconds limit);

 private:
  void queue(std::string text);
  void run();
  bool write_all(std::string_view text);

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> pending_;
  std::condition_variable drained_;
  bool writing_ = false;
  bool started_ = false;
  bool closed_ = false;
  int fd_;
  std::function<void()> on_closed_;
};

// Standard output and standard error. Never destroyed, for the same reason as the main queue.
LineWriter& standard_output();
LineWriter& standard_error();

}  // namespace bb::console
