// Everything the engine thread owns. Created at startup, moved into the engine thread and touched
// by nothing else, so nothing in it is locked.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/engine/engine_clock.h"
#include "core/engine/inbox.h"
#include "core/git/commit_record.h"
#include "core/git/git_runner.h"
#include "core/state/config.h"
#include "core/state/diagnostics_log.h"
#include "core/state/durable_save.h"

namespace bb {

// When a monitor may next be checked, and which configuration generation a running check uses.
struct ScheduleEntry {
  bool in_flight = false;
  uint64_t running_token = 0;
  Instant next_due{};
  // Raised by every edit, pause or resume; an outcome carrying an older value is stale.
  uint64_t token = 0;
  // The machine woke while a check ran: the next check is due as soon as it ends.
  bool recheck = false;
  // No check has started since the entry was made (the monitor was added, or the engine started).
  bool awaits_first_check = true;
};

// What the panel shows for a monitor besides its configuration; never saved.
struct MonitorRuntime {
  bool loading = false;
  uint64_t history_request = 0;
  std::string notice;
  std::string history_error;
  std::vector<CommitRecord> history;
  std::vector<CommitRecord> recent;
  std::vector<Author> authors;
  // The tip whose whole history `authors` describes; checks that move the tip forward add the
  // authors of their new commits and move it along, so git walks the history for them only once.
  std::optional<std::string> authors_tip;
  // The tip the three lists were read at.
  std::optional<std::string> history_tip;
  std::optional<std::string> web_base;
  std::optional<Instant> loaded_at;
};

// The one remembered branch listing of the monitor form.
struct BranchListing {
  std::string token;
  std::string path;
  std::vector<Branch> branches;
};

// How often the view goes out. During an engine turn render requests only mark the view stale;
// the turn ends with at most one render, of the state as it is then. A turn that handled a user
// action renders at once, and so does the turn that ends a pass (no worker left running). In
// between, worker outcomes may arrive far faster than a large view can be written and read, so
// the renders they ask for are paced by the size of the last view (view_pacing.h).
struct ViewPacing {
  bool in_turn = false;
  bool stale = false;
  bool urgent = false;
  // Spacing by the view's size: no worker-only render before this.
  std::chrono::steady_clock::time_point next_allowed{};
  // When the view last became stale, and the longest a large view may stay stale while workers
  // run.
  std::chrono::steady_clock::time_point stale_since{};
  std::chrono::steady_clock::duration longest_hold{};
  // Worker outcomes handled since the last render, and how many a render waits for.
  size_t outcomes_since_render = 0;
  size_t outcomes_per_render = 1;
};

// How many workers of each kind run at once; due monitors and history reads beyond it wait their
// turn. Branch listings are not limited: the form waits for them.
struct WorkerLimits {
  size_t checks = 4;
  size_t history_reads = 2;
};

struct EngineState {
  InboxHandle inbox;
  Config config;
  std::filesystem::path data_directory;
  // Without a data directory in it every save fails: the state could not be read at startup.
  std::unique_ptr<SaveTarget> store = std::make_unique<SaveTarget>();
  std::optional<GitContext> git;

  std::string status_message;
  // A notice about the user's data from startup (recovery from the backup, saving off). It is
  // what a successful save leaves in status_message until the panel has been opened once, so
  // that it cannot vanish before anyone could read it.
  std::string startup_notice;
  std::string notification_status = "unknown";
  std::string login_state = "unknown";
  std::string login_error;
  bool notification_disabled = false;

  std::map<std::string, ScheduleEntry> schedule;
  uint32_t effective_interval = 1;
  std::map<std::string, MonitorRuntime> runtime;
  std::optional<BranchListing> branch_listing;
  // Control clients waiting for a branch listing or a form result, by the token the engine gave
  // their request.
  std::map<std::string, std::function<void(std::string)>> control_replies;
  uint64_t control_counter = 0;
  // Control clients adding a folder of clones list and save one clone after another. Until this
  // instant, a moment after their last such request, first checks wait, so that the next clones'
  // listings do not compete with fetches (the same checks run, only later).
  Instant first_checks_held_until{};
  uint64_t history_counter = 1;

  WorkerLimits limits;
  // Workers started and not yet reported back, including those whose outcome will be stale.
  size_t running_checks = 0;
  size_t running_history_reads = 0;
  // History reads asked for while all history workers were busy: monitor id and request number.
  std::deque<std::pair<std::string, uint64_t>> waiting_history_reads;
  ViewPacing view;

  DiagnosticsLog diagnostics;
  EngineClock clock = system_engine_clock();
  Instant started_at{};
  bool self_test = false;
  // The front end can show a panel (the console has none).
  bool has_panel = false;
  bool notifications_requested = false;
  bool system_ready = false;

  Instant now() const { return clock(); }
  Monitor* find_monitor(std::string_view id);
  const Monitor* find_monitor(std::string_view id) const;
};

}  // namespace bb
