/*
 * Hands work from any thread to the one thread that calls run(), first in, first out, with a mutex
 * guarding both the queue and the main thread's id.
 */
#include "frontend/console/main_queue.h"

namespace bb::console {

void MainQueue::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
  }
  ready_.notify_one();
}

void MainQueue::run_on_main(std::function<void()> work) {
  if (on_main_thread()) {
    work();
  } else {
    post(std::move(work));
  }
}

void MainQueue::adopt_calling_thread() {
  std::lock_guard lock(mutex_);
  main_thread_ = std::this_thread::get_id();
}

bool MainQueue::on_main_thread() const {
  std::lock_guard lock(mutex_);
  // Until a thread is adopted the stored id matches no running thread, so run_on_main() queues.
  return main_thread_ == std::this_thread::get_id();
}

void MainQueue::run() {
  while (true) {
    std::function<void()> next;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return !work_.empty(); });
      next = std::move(work_.front());
      work_.pop_front();
    }
    // Runs with the mutex released, so the work may post more work without deadlock.
    next();
  }
}

MainQueue& main_queue() {
  static MainQueue* const queue = new MainQueue;
  return *queue;
}

}  // namespace bb::console
