/*
 * Moves text from any calling thread to a descriptor through a queue and one detached thread,
 * which is started by the first text. queue() appends under the mutex, and run() takes all pending
 * text as a batch and writes it with the mutex released. A failed write sets closed_, after which
 * queue() drops whatever it is given.
 */
#include "frontend/console/line_writer.h"

#include <unistd.h>

#include <cerrno>

#include "core/state/sized_thread.h"

namespace bb::console {

void LineWriter::write_line(std::string line) {
  line += '\n';
  queue(std::move(line));
}

void LineWriter::write(std::string_view text) { queue(std::string(text)); }

void LineWriter::when_closed(std::function<void()> on_closed) {
  std::lock_guard lock(mutex_);
  on_closed_ = std::move(on_closed);
}

void LineWriter::queue(std::string text) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  if (!started_) {
    // The mutex is held here, so the new thread cannot look at the queue before this text is in
    // it.
    if (!start_detached_thread([this] { run(); })) {
      // Without a thread of its own the writer writes on the caller's thread, and tries to
      // start one again with the next text.
      if (!write_all(text)) closed_ = true;
      return;
    }
    started_ = true;
  }
  pending_.push_back(std::move(text));
  ready_.notify_one();
}

void LineWriter::flush(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // An empty queue is not enough: run() empties it before writing, and writing_ covers that batch.
  drained_.wait_for(lock, limit, [this] { return closed_ || (pending_.empty() && !writing_); });
}

void LineWriter::run() {
  for (;;) {
    std::deque<std::string> batch;
    {
      std::unique_lock lock(mutex_);
      writing_ = false;
      drained_.notify_all();
      ready_.wait(lock, [this] { return !pending_.empty(); });
      batch.swap(pending_);
      writing_ = true;
    }
    std::string joined;
    for (const std::string& text : batch) joined += text;
    if (write_all(joined)) continue;
    std::function<void()> on_closed;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      pending_.clear();
      on_closed = on_closed_;
      drained_.notify_all();
    }
    // Called on a copy with the mutex released, so the callback may itself use this writer.
    // writing_ stays true from here on, and flush() returns because of closed_.
    if (on_closed) on_closed();
    return;
  }
}

bool LineWriter::write_all(std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(fd_, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    // write() may accept only part of the text; the loop goes on with the rest.
    text.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

LineWriter& standard_output() {
  static LineWriter* const writer = new LineWriter(STDOUT_FILENO);
  return *writer;
}

LineWriter& standard_error() {
  static LineWriter* const writer = new LineWriter(STDERR_FILENO);
  return *writer;
}

}  // namespace bb::console
