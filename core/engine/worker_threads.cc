#include "core/engine/worker_threads.h"

#include <pthread.h>

#include <memory>

#include "core/git/branch_listing.h"
#include "core/git/change_detection.h"
#include "core/git/history_reader.h"
#include "core/state/sized_thread.h"

namespace bb {
namespace {

void* run_body(void* raw) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
  (*body)();
  return nullptr;
}

}  // namespace

bool start_detached_thread(std::function<void()> body) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  pthread_t thread;
  bool started = pthread_attr_setstacksize(&attributes, SizedThread::kStackSize) == 0 &&
                 pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                 pthread_create(&thread, &attributes, &run_body, owned.get()) == 0;
  if (started) owned.release();  // the thread owns it now
  pthread_attr_destroy(&attributes);
  return started;
}

bool start_check_worker(const EngineState& state, const Monitor& monitor, uint64_t token) {
  CheckJob job{inbox_sender<CheckFinished>(state.inbox), *state.git, monitor, token};
  return start_detached_thread([job = std::move(job)]() mutable { run_check(std::move(job)); });
}

bool start_branch_worker(const EngineState& state, const std::string& path, const std::string& token) {
  BranchJob job{inbox_sender<BranchesLoaded>(state.inbox), *state.git, path, token};
  return start_detached_thread([job = std::move(job)]() mutable { run_branch_listing(std::move(job)); });
}

bool start_history_worker(const EngineState& state, HistoryJob job) {
  job.sender = inbox_sender<HistoryLoaded>(state.inbox);
  job.git = *state.git;
  return start_detached_thread([job = std::move(job)]() mutable { run_history(std::move(job)); });
}

}  // namespace bb
