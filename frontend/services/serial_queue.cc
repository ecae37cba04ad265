/*
 * Runs posted tasks one by one on a detached thread, which post starts when no drain is active;
 * draining_ and the task list share mutex_.
 */
#include "frontend/services/serial_queue.h"

#include <cstdio>
#include <exception>

#include "core/state/sized_thread.h"

namespace bb::services {

void SerialQueue::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    if (draining_) return;
    draining_ = true;
  }
  if (!start_detached_thread([this] { drain(); })) drain();
}

void SerialQueue::drain() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) {
        // Cleared under the same lock that saw the list empty, so a task posted afterwards starts
        // a new drain.
        draining_ = false;
        return;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    try {
      task();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "brookbell: a background task failed: %s\n", error.what());
    } catch (...) {
      std::fputs("brookbell: a background task failed\n", stderr);
    }
  }
}

}  // namespace bb::services
