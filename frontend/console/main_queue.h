// The console front end's main queue: work that must run on the main thread, in the order it was
// queued. The main thread runs the queue for the rest of the process's life.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace bb::console {

class MainQueue {
 public:
  // Queues `work`; it runs after everything queued before it. Safe from any thread, also before
  // the queue runs.
  void post(std::function<void()> work);

  // Runs `work` at once when called on the main thread, otherwise queues it.
  void run_on_main(std::function<void()> work);

  // Makes the calling thread the main thread. Called once, before run().
  void adopt_calling_thread();
  bool on_main_thread() const;

  // Runs queued work forever on the main thread; waits without spinning while nothing is queued.
  [[noreturn]] void run();

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> work_;
  std::thread::id main_thread_;
};

// The process-wide queue. It is never destroyed: the engine ends the process with exit() while
// the main thread may still be waiting on it.
MainQueue& main_queue();

}  // namespace bb::console
