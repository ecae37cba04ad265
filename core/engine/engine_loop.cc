#include "core/engine/engine_loop.h"

#include "core/engine/exit_hook.h"

#include <unistd.h>

#include <cstdio>
#include <exception>

#include "core/engine/check_outcome.h"
#include "core/engine/command_handlers.h"
#include "core/engine/control_requests.h"
#include "core/engine/diagnostics.h"
#include "core/engine/event_handlers.h"
#include "core/engine/history_refresh.h"
#include "core/engine/monitor_form.h"
#include "core/engine/scheduler.h"
#include "core/engine/view_pacing.h"

namespace bb {
namespace {

struct MessageVisitor {
  EngineState& state;

  bool operator()(UiCommand& message) {
    handle_command(state, message.command);
    return true;
  }
  bool operator()(UiEvent& message) { return handle_event(state, message.event); }
  bool operator()(CheckFinished& message) {
    if (state.running_checks > 0) --state.running_checks;
    handle_check_finished(state, std::move(message));
    return true;
  }
  bool operator()(BranchesLoaded& message) {
    handle_branches_loaded(state, std::move(message));
    return true;
  }
  bool operator()(ControlRequest& message) {
    handle_control_request(state, std::move(message));
    return true;
  }
  bool operator()(HistoryLoaded& message) {
    if (state.running_history_reads > 0) --state.running_history_reads;
    handle_history_loaded(state, std::move(message));
    start_waiting_history_reads(state);
    return true;
  }
};

}  // namespace

bool handle_message(EngineState& state, InboxMessage message) { return std::visit(MessageVisitor{state}, message); }

void write_runtime_started(const EngineState& state) {
  JsonValue git_path = state.git ? JsonValue(state.git->executable.string()) : JsonValue(nullptr);
  write_diagnostic(state, JsonObject{{"type", "runtime_started"},
                                     {"monitors", static_cast<uint64_t>(state.config.monitors.size())},
                                     {"git_available", state.git.has_value()},
                                     {"git_path", git_path}});
}

bool run_engine_turn(EngineState& state, std::chrono::milliseconds wait) {
  using Clock = std::chrono::steady_clock;
  std::optional<InboxMessage> message = state.inbox->receive_until(Clock::now() + view_wait(state, wait));
  begin_view_turn(state);
  // Everything already queued is handled in this turn, within a time budget that keeps stop
  // requests and the scheduler prompt, so that one render covers a burst of outcomes.
  const Clock::time_point budget_end = Clock::now() + kTurnBudget;
  while (message) {
    // A user action ends the turn: it is shown at once, on its own, as the panel expects.
    // A control request is paced like a worker outcome: a batch of them (adding a whole folder
    // of clones) must not render the whole view once per request.
    const bool from_user = std::holds_alternative<UiCommand>(*message) || std::holds_alternative<UiEvent>(*message);
    if (from_user) {
      mark_view_urgent(state);
    } else {
      count_worker_outcome(state);
    }
    if (!handle_message(state, std::move(*message))) {
      end_view_turn(state);
      return false;
    }
    if (from_user || Clock::now() >= budget_end) break;
    message = state.inbox->try_receive();
  }
  run_scheduling_pass(state);
  run_self_test_pass(state);
  end_view_turn(state);
  return true;
}

void run_engine_loop(EngineState& state, const std::atomic<bool>& stop_requested) {
  write_runtime_started(state);
  while (!stop_requested.load(std::memory_order_acquire)) {
    if (!run_engine_turn(state)) break;
  }
  // Messages sent from now on are dropped.
  state.inbox->close();
  if (state.git) stop_all_git(*state.git);
}

void run_engine(EngineState& state, const std::atomic<bool>& stop_requested) {
  int status = 0;
  try {
    run_engine_loop(state, stop_requested);
  } catch (const std::exception& error) {
    // Nothing is lost: every change was saved when it was made. Leave as on a stop, but say so.
    std::fprintf(stderr, "brookbell: the engine stopped on an unexpected error: %s\n", error.what());
    state.inbox->close();
    if (state.git) stop_all_git(*state.git);
    status = 1;
  }
  // The front end still owns the main thread; leave without running its destructors, but let
  // what it already wrote reach its destination.
  run_before_exit();
  std::fflush(nullptr);
  ::_exit(status);
}

}  // namespace bb
