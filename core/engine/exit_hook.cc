/*
 * Keeps the hook in one atomic pointer, so it can be set on one thread and run on another.
 */
#include "core/engine/exit_hook.h"

#include <atomic>

namespace bb {
namespace {
std::atomic<void (*)()> before_exit{nullptr};
}  // namespace

void set_before_exit(void (*hook)()) { before_exit.store(hook, std::memory_order_release); }

void run_before_exit() {
  // Loaded once, so a replacement cannot slip in between the null test and the call.
  if (void (*hook)() = before_exit.load(std::memory_order_acquire)) hook();
}

}  // namespace bb
