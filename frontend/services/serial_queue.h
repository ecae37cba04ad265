// Tasks that run one at a time, in the order they were posted, away from the posting thread: the
// login item's file work, which must never hold up the main thread and whose answers must come
// in the order of the requests. A thread runs while there is work and ends when the queue is
// empty. When the system gives no thread, the tasks run at once on the posting thread instead:
// slower for that caller, but every request is still answered, in order.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace bb::services {

class SerialQueue {
 public:
  void post(std::function<void()> task);

 private:
  void drain();

  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool draining_ = false;
};

}  // namespace bb::services
