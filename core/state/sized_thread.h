// A joinable thread with a fixed 2 MiB stack, joined when it goes away. Every thread the core
// starts uses it, so stack use does not depend on the platform's default.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace bb {

class SizedThread {
 public:
  static constexpr size_t kStackSize = size_t{2} * 1024 * 1024;

  // Starts `body` at once; started() tells whether the system gave us a thread.
  explicit SizedThread(std::function<void()> body);
  ~SizedThread();
  SizedThread(const SizedThread&) = delete;
  SizedThread& operator=(const SizedThread&) = delete;

  bool started() const { return started_; }
  // Waits for the body to return; does nothing when not started or already joined.
  void join();

 private:
  static void* trampoline(void* body);

  pthread_t thread_{};
  bool started_ = false;
};

}  // namespace bb
