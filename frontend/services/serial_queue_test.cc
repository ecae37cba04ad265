#include "frontend/services/serial_queue.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace bb::services {
namespace {

using namespace std::chrono_literals;

// Queues outlive the tasks' threads: the product's queue is never destroyed either.
SerialQueue& queue() {
  static SerialQueue* const shared = new SerialQueue;
  return *shared;
}

TEST(SerialQueue, RunsTasksInOrderAwayFromThePostingThread) {
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<bool> on_poster{false};
  const std::thread::id poster = std::this_thread::get_id();
  for (int i = 0; i < 50; ++i) {
    queue().post([&, i] {
      if (std::this_thread::get_id() == poster) on_poster = true;
      std::this_thread::sleep_for(100us);
      std::lock_guard lock(mutex);
      order.push_back(i);
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    {
      std::lock_guard lock(mutex);
      if (order.size() == 50 || std::chrono::steady_clock::now() > deadline) break;
    }
    std::this_thread::sleep_for(1ms);
  }
  std::vector<int> expected(50);
  for (int i = 0; i < 50; ++i) expected[i] = i;
  std::lock_guard lock(mutex);
  EXPECT_EQ(order, expected);
  EXPECT_FALSE(on_poster);
}

TEST(SerialQueue, WithoutAThreadTheTaskRunsOnThePostingThread) {
  // A child process whose user may start no more processes or threads, as when a system runs
  // out (root is exempt from the limit, so the child drops to an ordinary user first).
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    rlimit none{0, RLIM_INFINITY};
    rlimit original{};
    getrlimit(RLIMIT_NPROC, &original);
    none.rlim_max = original.rlim_max;
    if (setrlimit(RLIMIT_NPROC, &none) != 0) _exit(4);
    SerialQueue refused;
    bool on_poster = false;
    const std::thread::id poster = std::this_thread::get_id();
    refused.post([&] { on_poster = std::this_thread::get_id() == poster; });
    _exit(on_poster ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the task did not run on the posting thread; 3, 4: the limit could not be set";
}

}  // namespace
}  // namespace bb::services
