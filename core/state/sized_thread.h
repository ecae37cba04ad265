// Threads with a fixed 2 MiB stack: every thread the program starts uses one of these, so stack
// use does not depend on the platform's default. Starting one can fail (the system is out of
// threads or address space); the caller decides what to do instead. No exception leaves a body:
// one that escapes is reported on standard error and ends only that body.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace bb {

inline constexpr size_t kThreadStackSize = size_t{2} * 1024 * 1024;

// A joinable thread, joined when it goes away.
class SizedThread {
 public:
  static constexpr size_t kStackSize = kThreadStackSize;

  // Starts `body` at once; started() tells whether the system gave us a thread.
  explicit SizedThread(std::function<void()> body);
  ~SizedThread();
  SizedThread(const SizedThread&) = delete;
  SizedThread& operator=(const SizedThread&) = delete;

  bool started() const { return started_; }
  // Waits for the body to return; does nothing when not started or already joined.
  void join();

 private:
  pthread_t thread_{};
  bool started_ = false;
};

// Runs `body` on a new detached thread; false when the system refused a thread (the body is
// then dropped without running).
bool start_detached_thread(std::function<void()> body);

}  // namespace bb
