/*
 * Answers the monitor form's two requests, listing a repository's branches and saving the chosen
 * ones, each with a reply that carries the request's token. A listing request replaces the one
 * remembered listing, and the worker's outcome fills in its branches only while the token still
 * matches. A save checks the chosen branches against that listing, builds a complete new
 * configuration beside the current one, validates it and writes it to disk. Only then does it
 * replace the configuration in the state and adjust schedules, runtime records and histories. A
 * refused or failed save therefore leaves the state as it was.
 */
#include "core/engine/monitor_form.h"

#include <algorithm>
#include <set>

#include "core/engine/config_update.h"
#include "core/engine/control_requests.h"
#include "core/engine/diagnostics.h"
#include "core/engine/history_refresh.h"
#include "core/engine/ignored_authors.h"
#include "core/engine/scheduler.h"
#include "core/engine/view_model.h"
#include "core/engine/worker_threads.h"
#include "core/git/author_identity.h"
#include "core/git/branch_listing.h"
#include "core/state/json_writer.h"
#include "core/state/message_keys.h"
#include "core/state/state_file.h"
#include "core/state/value_rules.h"
#include "frontend/bridge.h"

namespace bb {
namespace {

// The fields that make two monitors the same monitor for the form; the baseline is not compared.
bool same_monitor(const Monitor& a, const Monitor& b) {
  return a.id == b.id && a.name == b.name && a.path == b.path && a.remote == b.remote && a.branch == b.branch &&
         a.paused == b.paused;
}

// The id alone is not enough: a monitor that kept its id but now watches another branch counts as
// absent, so its old runtime record and latest update are not carried over.
bool in_list(const std::vector<Monitor>& monitors, const Monitor& monitor) {
  return std::ranges::any_of(monitors, [&](const Monitor& other) { return same_monitor(other, monitor); });
}

// The monitors of the repository being saved: those stored under its key, and those stored under
// another spelling of the same folder (a link to it, or its old place that now links to it),
// which the panel shows on the repository's card.
class RepositoryMembers {
 public:
  // Links are resolved once, here, and remembered as monitor ids, so the same object can be asked
  // about the old configuration and the rebuilt one. A path that cannot be resolved leaves its
  // monitor out.
  RepositoryMembers(const Config& config, std::string key, RepositoryKeys& keys) : key_(std::move(key)) {
    for (const Monitor& monitor : config.monitors) {
      if (monitor.path == key_) continue;
      const Result<std::string>& resolved = keys.of(monitor.path);
      if (resolved && *resolved == key_) linked_.insert(monitor.id);
    }
  }
  bool contains(const Monitor& monitor) const { return monitor.path == key_ || linked_.contains(monitor.id); }
  bool watches(const Monitor& monitor, const Branch& branch) const {
    return contains(monitor) && monitor.remote == branch.remote && monitor.branch == branch.branch;
  }
  const std::string& key() const { return key_; }

 private:
  std::string key_;
  std::set<std::string> linked_;
};

// Compares the stored text without resolving links: a pin or ignore rule counts as used only while
// some monitor has exactly its path.
bool has_path(const std::vector<Monitor>& monitors, const std::string& path) {
  return std::ranges::any_of(monitors, [&](const Monitor& monitor) { return monitor.path == path; });
}

// Checks the form against the configuration and the current listing; the first failure wins.
std::optional<MessageKey> check_branches(const EngineState& state, const command::SaveMonitor& command,
                                         const RepositoryMembers& members, RepositoryKeys& keys) {
  const std::string& key = members.key();
  if (command.branches.empty()) return MessageKey(kChooseLoadedBranch);
  for (size_t i = 0; i < command.branches.size(); ++i) {
    const Branch& branch = command.branches[i];
    // Looks only at the branches before position i, so for a, b, a the third entry finds the first
    // and the form is refused.
    if (std::find(command.branches.begin(), command.branches.begin() + i, branch) != command.branches.begin() + i) {
      return MessageKey(kInvalidMonitorConfig);
    }
    // A branch that is already watched needs no listing, so a form that only drops branches or
    // changes ignored authors can be saved without loading branches first.
    if (std::ranges::any_of(state.config.monitors, [&](const Monitor& m) { return members.watches(m, branch); })) {
      continue;
    }
    const std::optional<BranchListing>& listing = state.branch_listing;
    // Both sides are compared as resolved keys, so a listing requested through a link to the
    // folder still counts.
    Result<std::string> listing_key = listing ? keys.of(listing->path) : fail("");
    if (!listing || listing->token != command.branch_token || !listing_key || *listing_key != key) {
      return MessageKey(kReloadBranchesFirst);
    }
    // While the worker runs, and after a failed listing, the remembered branches are empty, so a
    // new branch is refused here even though token and path match.
    if (std::ranges::find(listing->branches, branch) == listing->branches.end()) {
      return MessageKey(kChooseLoadedBranch);
    }
  }
  return std::nullopt;
}

struct RebuiltConfig {
  Config config;
  bool authors_changed = false;
};

// Works on a copy of the configuration. The ignore rules come first because the latest update is
// judged by the new rules at the end.
RebuiltConfig rebuild_config(const EngineState& state, const command::SaveMonitor& command,
                             const RepositoryMembers& members, const std::optional<Monitor>& edited) {
  const std::string& key = members.key();
  const Config& old = state.config;
  RebuiltConfig rebuilt{old, false};
  Config& next = rebuilt.config;
  const std::string name = repository_display_name(key);

  // Without a list in the command the stored rules stay untouched; an empty list removes them.
  if (command.ignored_authors) {
    std::vector<Author> before = ignored_authors_of(old, key);
    std::vector<Author> authors = normalize_authors(*command.ignored_authors);
    rebuilt.authors_changed = authors != before;
    if (authors.empty()) {
      next.ignored_authors.erase(key);
    } else {
      next.ignored_authors[key] = std::move(authors);
    }
  }

  // Monitors whose branch is still chosen stay as they are, with their id and stored path. With
  // main and dev watched and main and rel chosen, main stays, dev goes and rel is added below. An
  // edited monitor from another repository goes too, since the form moved it here.
  std::erase_if(next.monitors, [&](const Monitor& monitor) {
    if (!members.contains(monitor)) return edited && monitor.id == edited->id;
    return std::ranges::find_if(command.branches, [&](const Branch& b) { return members.watches(monitor, b); }) ==
           command.branches.end();
  });
  // The saved repository is exempt because its first monitors may only be added further down.
  std::erase_if(next.pinned_repositories,
                [&](const std::string& path) { return path != key && !has_path(next.monitors, path); });
  std::erase_if(next.ignored_authors,
                [&](const auto& entry) { return entry.first != key && !has_path(next.monitors, entry.first); });

  // If the edited monitor was dropped, the first added branch takes over its id, and the exchange
  // below empties this so that no second one can. Further branches get fresh ids: with next_id at
  // 7, the next is m7 and the counter moves to 8.
  std::optional<std::string> reusable_id;
  if (edited && std::ranges::find(next.monitors, edited->id, &Monitor::id) == next.monitors.end()) {
    reusable_id = edited->id;
  }
  for (const Branch& branch : command.branches) {
    if (std::ranges::any_of(next.monitors, [&](const Monitor& m) { return members.watches(m, branch); })) continue;
    Monitor monitor;
    if (reusable_id) {
      monitor.id = *std::exchange(reusable_id, std::nullopt);
    } else {
      monitor.id = "m" + std::to_string(next.next_id++);
    }
    monitor.name = name;
    monitor.path = key;
    monitor.remote = branch.remote;
    monitor.branch = branch.branch;
    next.monitors.push_back(std::move(monitor));
  }

  // The latest update survives only if its monitor is unchanged and its author is not ignored by
  // the new rules. A reused id now on another branch fails the first test.
  if (next.latest_update) {
    const LatestUpdate& update = *next.latest_update;
    auto kept = std::ranges::find(next.monitors, update.monitor_id, &Monitor::id);
    bool keep = kept != next.monitors.end() && in_list(old.monitors, *kept) &&
                !is_ignored_update_author(next, kept->path, update);
    if (!keep) next.latest_update.reset();
  }
  return rebuilt;
}

void apply_saved_form(EngineState& state, Config next, const RepositoryMembers& members, bool authors_changed) {
  const std::vector<Monitor> old_monitors = state.config.monitors;
  for (const Monitor& monitor : old_monitors) {
    if (std::ranges::find(next.monitors, monitor.id, &Monitor::id) == next.monitors.end()) {
      state.schedule.erase(monitor.id);
      state.runtime.erase(monitor.id);
    }
  }
  std::vector<std::string> touched;
  for (const Monitor& monitor : next.monitors) {
    if (!members.contains(monitor)) continue;
    touched.push_back(monitor.id);
    reset_schedule(state, monitor.id);
    MonitorRuntime& runtime = state.runtime[monitor.id];
    if (!in_list(old_monitors, monitor)) runtime = MonitorRuntime{};
    // Without this tip the loaded lists no longer count as a recent read, so refresh_history reads
    // them again under the new rules.
    if (authors_changed) runtime.history_tip.reset();
    runtime.notice.clear();
  }
  state.config = std::move(next);
  // Must follow the move above: refresh_history gets only an id, and added monitors are not in
  // state.config before it.
  for (const std::string& id : touched) refresh_history(state, id);
  clear_status_message(state);
  render_view(state);
  // In self-test mode the self-test pass alone asks, once per process.
  if (!state.self_test && std::ranges::any_of(state.config.monitors, [](const Monitor& m) { return !m.paused; })) {
    bbl_request_notifications();
  }
}

// Returns an empty key on success, otherwise the first reason for refusal.
MessageKey save_monitor_form(EngineState& state, const command::SaveMonitor& command) {
  if (!state.git) return MessageKey(kGitMissingInstall);
  // The folders are taken to stay as they are while one form is saved.
  RepositoryKeys keys;
  Result<std::string> key = keys.of(command.path);
  if (!key) return key.error();
  std::optional<Monitor> edited;
  if (command.id) {
    // The monitor may have been removed while the form was open.
    const Monitor* monitor = state.find_monitor(*command.id);
    if (monitor == nullptr) return MessageKey(kMonitorRemoved);
    edited = *monitor;
  }
  const RepositoryMembers members(state.config, *key, keys);
  if (std::optional<MessageKey> rejected = check_branches(state, command, members, keys)) return *rejected;

  RebuiltConfig rebuilt = rebuild_config(state, command, members, edited);
  if (Status valid = validate_config(rebuilt.config, keys); !valid) return valid.error();
  // Saving comes before applying, so a failed write leaves memory and the panel on the old
  // configuration.
  if (Status saved = save_config(*state.store, rebuilt.config, keys); !saved) return saved.error();
  apply_saved_form(state, std::move(rebuilt.config), members, rebuilt.authors_changed);
  return {};
}

std::string no_git_branches_result(const std::string& token, const std::string& path) {
  std::string out;
  JsonWriter json(out);
  json.begin_object();
  json.key("token").string(token);
  json.key("path").string(path);
  json.key("repository_path").string(path);
  json.key("branches").begin_array().end_array();
  json.key("authors").begin_array().end_array();
  json.key("error").string(kGitMissingInstallGit);
  json.end_object();
  return out;
}

}  // namespace

std::string form_result_json(const std::string& token, const std::string& error) {
  std::string out;
  JsonWriter(out).begin_object().key("token").string(token).key("error").string(error).end_object();
  return out;
}

void list_branches(EngineState& state, const command::ListBranches& command) {
  write_diagnostic(state, JsonObject{{"type", "branches_requested"}, {"token", command.token}});
  // Set before the worker starts, so its outcome finds the matching token. Any earlier listing is
  // forgotten, and new branches chosen from it must be loaded again.
  state.branch_listing = BranchListing{command.token, command.path, {}};
  if (state.git) {
    if (start_branch_worker(state, command.path, command.token)) return;
    // Without a thread the form would wait forever; answer as a failed listing.
    BranchesLoaded failed{fail(std::string(kGitStartFailed)), {}, command.path, command.token};
    deliver_branches_result(state, command.token, branches_result_json(failed));
    return;
  }
  deliver_branches_result(state, command.token, no_git_branches_result(command.token, command.path));
}

void handle_branches_loaded(EngineState& state, BranchesLoaded loaded) {
  write_diagnostic(state, JsonObject{{"type", "branches_complete"},
                                     {"token", loaded.token},
                                     {"success", loaded.result.has_value()}});
  // If a second request was made before the first one's outcome arrived, the first is still
  // answered but not remembered.
  if (loaded.result && state.branch_listing && state.branch_listing->token == loaded.token) {
    state.branch_listing->branches = *loaded.result;
  }
  deliver_branches_result(state, loaded.token, branches_result_json(loaded));
}

void save_monitor(EngineState& state, const command::SaveMonitor& command) {
  MessageKey error = save_monitor_form(state, command);
  deliver_form_result(state, command.token, form_result_json(command.token, error));
}

}  // namespace bb
