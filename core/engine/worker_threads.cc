/*
 * Starts check, branch and history jobs on detached threads. Each starter builds a job with a
 * sender into the engine's inbox, then passes it to one shared template together with the work to
 * run and a function that builds the failure outcome. The template wraps the sender to learn
 * whether the job has reported.
 */
#include "core/engine/worker_threads.h"

#include <atomic>
#include <memory>

#include "core/git/branch_listing.h"
#include "core/git/change_detection.h"
#include "core/git/git_messages.h"
#include "core/git/history_reader.h"
#include "core/state/sized_thread.h"

namespace bb {
namespace {

// Runs a worker whose job sends through `sender`. Should the worker throw before it has sent,
// `failed` becomes its one outcome, so the engine does not wait for it forever.
template <class Message, class Job, class Work, class Failure>
bool start_worker(Job job, Work work, Failure failed) {
  // Shared, because the wrapped sender moves away with the job while the catch block still has to
  // read the flag.
  auto sent = std::make_shared<std::atomic<bool>>(false);
  InboxSender<Message> send = std::move(job.sender);
  job.sender = [send, sent](Message message) {
    // Set before sending, so that an exception from the send itself does not lead to a second
    // outcome.
    sent->store(true);
    send(std::move(message));
  };
  return start_detached_thread([job = std::move(job), work, failed, send, sent]() mutable {
    // Built before the work starts: the job is moved from on the next step, and its ids would be
    // gone by the time of the catch.
    Message failure = failed(job);
    try {
      work(std::move(job));
    } catch (...) {
      if (!sent->load()) send(std::move(failure));
    }
  });
}

}  // namespace

bool start_check_worker(const EngineState& state, const Monitor& monitor, uint64_t token) {
  return start_worker<CheckFinished>(
      CheckJob{inbox_sender<CheckFinished>(state.inbox), *state.git, monitor, token},
      [](CheckJob job) { run_check(std::move(job)); },
      [](const CheckJob& job) {
        return CheckFinished{job.monitor.id, fail(kMsgGitOutputTooLarge), job.token};
      });
}

bool start_branch_worker(const EngineState& state, const std::string& path, const std::string& token) {
  return start_worker<BranchesLoaded>(
      BranchJob{inbox_sender<BranchesLoaded>(state.inbox), *state.git, path, token},
      [](BranchJob job) { run_branch_listing(std::move(job)); },
      [](const BranchJob& job) {
        return BranchesLoaded{fail(kMsgGitOutputTooLarge), {}, job.path, job.token};
      });
}

bool start_history_worker(const EngineState& state, HistoryJob job) {
  job.sender = inbox_sender<HistoryLoaded>(state.inbox);
  job.git = *state.git;
  return start_worker<HistoryLoaded>(
      std::move(job), [](HistoryJob work) { run_history(std::move(work)); },
      [](const HistoryJob& failed) {
        HistoryLoaded loaded;
        // The ids are copied from the job, so that a failure carries the same monitor, tip, token
        // and request as the work it stands for.
        loaded.monitor_id = failed.monitor_id;
        loaded.tip = failed.tip;
        loaded.result = MessageKey(kMsgGitOutputTooLarge);
        loaded.token = failed.token;
        loaded.request_id = failed.request_id;
        return loaded;
      });
}

}  // namespace bb
