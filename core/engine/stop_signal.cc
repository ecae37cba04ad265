/*
 * Turns SIGTERM and SIGINT into one process-wide flag, leaving the work of stopping to the code
 * that polls it.
 */
#include "core/engine/stop_signal.h"

#include <csignal>

namespace bb {
namespace {

std::atomic<bool> g_stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void raise_stop_flag(int) { g_stop_requested.store(true, std::memory_order_release); }

}  // namespace

std::atomic<bool>& stop_requested() { return g_stop_requested; }

void install_stop_signal_handlers() {
  struct sigaction action {};
  action.sa_handler = &raise_stop_flag;
  sigemptyset(&action.sa_mask);
  // Restartable system calls resume after the handler instead of failing with EINTR, so a stop may
  // wait for the next poll.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace bb
