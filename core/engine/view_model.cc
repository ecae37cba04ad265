/*
 * Renders the engine state as one JSON text. It first gathers facts per monitor, filtering out
 * ignored authors and picking a latest commit, then writes the monitors, the settings and the
 * latest update from them. Monitors with the same path count as one repository, and their commits
 * and authors are merged. The intermediate views point into the state instead of copying commits,
 * so the state must not change until the text is built.
 */
#include "core/engine/view_model.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>

#include "core/engine/ignored_authors.h"
#include "core/engine/notification_text.h"
#include "core/git/author_identity.h"
#include "core/state/json_writer.h"
#include "core/state/value_rules.h"
#include "core/state/vocabularies.h"
#include "frontend/bridge.h"

namespace bb {
namespace {

// The record belongs to a monitor's runtime lists; the view stays valid only as long as those
// lists are not changed.
struct CommitView {
  const CommitRecord* record = nullptr;
  std::optional<std::string> web_url;
};

struct RepositoryCommitView {
  CommitView commit;
  std::vector<Branch> branches;
};

std::optional<std::string> link_for(const MonitorRuntime& runtime, const std::string& id) {
  if (!runtime.web_base || !is_commit_id(id)) return std::nullopt;
  return *runtime.web_base + id;
}

CommitView commit_view(const MonitorRuntime& runtime, const CommitRecord& record) {
  return {&record, link_for(runtime, record.id)};
}

// Writes the members without the surrounding braces, so the repository history can add "branches"
// to the same object. A missing link leaves "web_url" out rather than writing null.
void write_commit_members(JsonWriter& json, const CommitView& view) {
  const CommitRecord& record = *view.record;
  json.key("id").string(record.id);
  json.key("author").string(record.author_name);
  json.key("email").string(record.author_email);
  json.key("timestamp").integer(record.time);
  json.key("date").string(record.date);
  json.key("message").string(view_message(record.message));
  if (view.web_url) json.key("web_url").string(*view.web_url);
}

void write_commit(JsonWriter& json, const CommitView& view) {
  json.begin_object();
  write_commit_members(json, view);
  json.end_object();
}

void write_author(JsonWriter& json, const Author& author) {
  json.begin_object().key("name").string(author.name).key("email").string(author.email).end_object();
}

std::string branch_text(const Monitor& monitor) { return monitor.remote + "/" + monitor.branch; }

// Everything about one monitor that the view needs more than once.
struct MonitorFacts {
  const Monitor* monitor = nullptr;
  const MonitorRuntime* runtime = nullptr;
  std::vector<CommitView> history;
  std::optional<CommitView> latest_commit;
};

// The latest commit is the first one in the history whose author is not ignored. If the history is
// empty or filtered away completely, the first such commit in the recent list takes its place, and
// if that fails too there is none.
MonitorFacts monitor_facts(const Config& config, const Monitor& monitor, const MonitorRuntime& runtime) {
  MonitorFacts facts{&monitor, &runtime, {}, std::nullopt};
  for (const CommitRecord& record : runtime.history) {
    if (!is_ignored_author(config, monitor.path, record.author_name, record.author_email)) {
      facts.history.push_back(commit_view(runtime, record));
    }
  }
  if (!facts.history.empty()) {
    facts.latest_commit = facts.history.front();
  } else {
    for (const CommitRecord& record : runtime.recent) {
      if (!is_ignored_author(config, monitor.path, record.author_name, record.author_email)) {
        facts.latest_commit = commit_view(runtime, record);
        break;
      }
    }
  }
  return facts;
}

// Merges the recent commits of the monitors that share this path, so siblings get the same list. A
// commit found on two branches becomes one entry naming both: on origin/main and origin/dev it
// appears once with two branches.
std::vector<RepositoryCommitView> repository_history(const EngineState& state, const Monitor& monitor) {
  std::vector<RepositoryCommitView> entries;
  std::map<std::string, size_t> index_by_id;
  for (const Monitor& sibling : state.config.monitors) {
    if (sibling.path != monitor.path) continue;
    auto runtime = state.runtime.find(sibling.id);
    if (runtime == state.runtime.end()) continue;
    for (const CommitRecord& record : runtime->second.recent) {
      if (is_ignored_author(state.config, monitor.path, record.author_name, record.author_email)) continue;
      // The map holds each commit's position in the list. Offering the current size gives a new id
      // the position it is about to take, while a known id keeps its old one. The positions hold
      // only until the sort below.
      auto [found, added] = index_by_id.try_emplace(record.id, entries.size());
      if (added) {
        entries.push_back({commit_view(runtime->second, record), {}});
      } else if (!entries[found->second].commit.web_url) {
        // A sibling may know the web address when the first one did not, so a later sighting can
        // still supply the link.
        entries[found->second].commit.web_url = link_for(runtime->second, record.id);
      }
      std::vector<Branch>& branches = entries[found->second].branches;
      Branch branch{sibling.remote, sibling.branch};
      // Two monitors may follow the same remote and branch, which should be named once.
      if (std::ranges::find(branches, branch) == branches.end()) branches.push_back(std::move(branch));
    }
  }
  // Equal times keep the order the lists came in, which is git's: a rebase that gave several
  // commits one committer time still lists the tip first.
  std::ranges::stable_sort(entries, [](const RepositoryCommitView& a, const RepositoryCommitView& b) {
    return a.commit.record->time > b.commit.record->time;
  });
  // The cut follows the sort, so the newest commits across all the branches remain, not those of
  // the monitor listed first.
  if (entries.size() > state.config.history_limit) entries.resize(state.config.history_limit);
  return entries;
}

// Authors whose keys match count as one person, and the first spelling found is kept: "z@x" and "
// Z@X" give one author. Ignored authors stay in this list; they are also written separately as
// "ignored_authors".
std::vector<Author> repository_authors(const EngineState& state, const Monitor& monitor) {
  std::vector<Author> authors;
  std::vector<std::string> keys;
  for (const Monitor& sibling : state.config.monitors) {
    if (sibling.path != monitor.path) continue;
    auto runtime = state.runtime.find(sibling.id);
    if (runtime == state.runtime.end()) continue;
    for (const Author& author : runtime->second.authors) {
      std::string key = author_key(author.name, author.email);
      if (std::ranges::find(keys, key) != keys.end()) continue;
      keys.push_back(std::move(key));
      authors.push_back(author);
    }
  }
  // Plain byte order by name, then by email, so the list does not depend on the order of the
  // monitors unless two of them spell an author differently.
  std::ranges::stable_sort(authors, [](const Author& a, const Author& b) {
    if (a.name != b.name) return a.name < b.name;
    return a.email < b.email;
  });
  return authors;
}

// The order of the tests decides. A running load wins; otherwise an error message ends the loading
// state, since there is something to show. Without a tip the monitor is waiting for its first
// result unless it is paused, and with a tip it waits until a history has been read.
bool monitor_loading(const Monitor& monitor, const MonitorRuntime& runtime) {
  if (runtime.loading) return true;
  if (!runtime.notice.empty() || !runtime.history_error.empty()) return false;
  if (!monitor.tip) return !monitor.paused;
  return !runtime.history_tip.has_value();
}

void write_monitor(JsonWriter& json, const EngineState& state, const MonitorFacts& facts) {
  const Monitor& monitor = *facts.monitor;
  const MonitorRuntime& runtime = *facts.runtime;
  const Config& config = state.config;
  json.begin_object();
  json.key("id").string(monitor.id);
  json.key("name").string(monitor.name);
  json.key("path").string(monitor.path);
  json.key("remote").string(monitor.remote);
  json.key("branch_name").string(monitor.branch);
  json.key("branch").string(branch_text(monitor));
  json.key("interval").unsigned_integer(config.check_interval);
  json.key("paused").boolean(monitor.paused);
  // A notice hides a history error, since there is room for one status text; with neither, the
  // text is empty.
  json.key("status").string(runtime.notice.empty() ? runtime.history_error : runtime.notice);
  json.key("latest_commit");
  if (facts.latest_commit) {
    write_commit(json, *facts.latest_commit);
  } else {
    json.null();
  }
  json.key("history").begin_array();
  for (const CommitView& view : facts.history) write_commit(json, view);
  json.end_array();
  json.key("repository_history").begin_array();
  for (const RepositoryCommitView& entry : repository_history(state, monitor)) {
    json.begin_object();
    write_commit_members(json, entry.commit);
    json.key("branches").begin_array();
    for (const Branch& branch : entry.branches) {
      json.begin_object().key("remote").string(branch.remote).key("branch").string(branch.branch).end_object();
    }
    json.end_array().end_object();
  }
  json.end_array();
  json.key("authors").begin_array();
  for (const Author& author : repository_authors(state, monitor)) write_author(json, author);
  json.end_array();
  json.key("ignored_authors").begin_array();
  for (const Author& author : ignored_authors_of(config, monitor.path)) write_author(json, author);
  json.end_array();
  json.key("loading").boolean(monitor_loading(monitor, runtime));
  // The position in the pinned list becomes the order: with "/x" and "/r" pinned, "/r" gets 1. An
  // unpinned repository gets the largest 64-bit value, so it sorts after the pinned ones.
  auto pin = std::ranges::find(config.pinned_repositories, monitor.path);
  bool pinned = pin != config.pinned_repositories.end();
  json.key("pinned").boolean(pinned);
  json.key("pin_order").integer(pinned ? static_cast<int64_t>(pin - config.pinned_repositories.begin())
                                       : std::numeric_limits<int64_t>::max());
  json.end_object();
}

// Unread commits outrank a running check, so the icon does not change to "checking" while
// something is unread.
std::string_view status_icon(const EngineState& state) {
  if (state.config.unread_count > 0) return "unread";
  for (const auto& [id, entry] : state.schedule) {
    if (entry.in_flight) return "checking";
  }
  return "idle";
}

void write_settings(JsonWriter& json, const EngineState& state) {
  const Config& config = state.config;
  json.begin_object();
  json.key("check_interval").unsigned_integer(config.check_interval);
  json.key("history_limit").unsigned_integer(config.history_limit);
  // A code missing from the language table is shown as "en"; the stored setting itself is not
  // changed.
  json.key("language").string(find_language(config.language) ? std::string_view(config.language) : "en");
  json.key("languages").begin_array();
  for (const Language& language : languages()) {
    json.begin_object().key("id").string(language.code).key("name").string(language.display_name).end_object();
  }
  json.end_array();
  json.key("sound_enabled").boolean(config.sound_enabled);
  json.key("show_latest_commit").boolean(config.show_latest_commit);
  const MenuBarFields& fields = config.menu_bar_fields;
  json.key("menu_bar_fields").begin_object();
  json.key("repository").boolean(fields.repository);
  json.key("branch").boolean(fields.branch);
  json.key("author").boolean(fields.author);
  json.key("time").boolean(fields.time);
  json.key("short_branch").boolean(fields.short_branch);
  json.end_object();
  // An unknown preset id falls back to the default, so the id written below is one the front end
  // can find. With an imported sound, the name is the custom one while the preset id is still
  // written.
  const SoundPreset& preset = sound_preset_or_default(config.sound_preset);
  json.key("custom_sound").boolean(config.sound_path.has_value());
  json.key("sound_name").string(config.sound_path ? kCustomSoundDisplayName : preset.display_name);
  json.key("sound_preset").string(preset.id);
  json.key("sound_presets").begin_array();
  for (const SoundPreset& item : sound_presets()) {
    json.begin_object().key("id").string(item.id).key("name").string(item.display_name).end_object();
  }
  json.end_array();
  json.key("login_state").string(state.login_state);
  json.key("login_error").string(state.login_error);
  json.key("notification_status").string(state.notification_status);
  json.end_object();
}

void write_latest_update(JsonWriter& json, const LatestUpdate& update) {
  json.begin_object();
  json.key("monitor_id").string(update.monitor_id);
  json.key("name").string(update.name);
  json.key("branch").string(update.branch);
  json.key("author").string(update.author);
  json.key("email").string(update.email);
  json.key("date").string(update.date);
  json.end_object();
}

// Picks the newest latest commit of all the monitors. With equal times the smaller branch text
// wins, so "origin/dev" beats "origin/main" at time 100; if the texts are equal too, the later
// monitor wins.
std::optional<LatestUpdate> latest_update(const EngineState& state, const std::vector<MonitorFacts>& monitors) {
  const MonitorFacts* best = nullptr;
  for (const MonitorFacts& facts : monitors) {
    if (!facts.latest_commit) continue;
    if (best != nullptr) {
      int64_t time = facts.latest_commit->record->time;
      // best is set only after its latest commit was found to exist, so this access needs no test
      // of its own.
      int64_t best_time = best->latest_commit->record->time;
      if (time < best_time) continue;
      if (time == best_time && branch_text(*facts.monitor) > branch_text(*best->monitor)) continue;
    }
    best = &facts;
  }
  if (best != nullptr) {
    const CommitRecord& commit = *best->latest_commit->record;
    return LatestUpdate{best->monitor->id,          best->monitor->name,  branch_text(*best->monitor),
                        commit.author_name,         commit.author_email,  commit.date};
  }
  // The stored update is used when no monitor has a commit to show, such as before any history is
  // read. It is dropped if its monitor is gone or its author is ignored, so that removed or hidden
  // entries do not come back.
  const std::optional<LatestUpdate>& stored = state.config.latest_update;
  if (!stored) return std::nullopt;
  const Monitor* monitor = state.find_monitor(stored->monitor_id);
  if (monitor == nullptr || is_ignored_update_author(state.config, monitor->path, *stored)) return std::nullopt;
  return stored;
}

}  // namespace

std::string view_message(std::string_view message) {
  std::string kept = first_scalar_values(message, kViewMessageLimit);
  // The limit counts scalar values, but comparing byte sizes is enough to detect a cut: a message
  // of exactly 800 keeps its full size and gets no mark.
  if (kept.size() < message.size()) kept += "…";
  return kept;
}

std::string build_view_model(const EngineState& state) {
  std::vector<MonitorFacts> monitors;
  // Monitors without a runtime are left out here, which also keeps them from supplying the latest
  // update. The facts point into the config and the runtime, not into this vector, so its growth
  // does not disturb them.
  for (const Monitor& monitor : state.config.monitors) {
    auto runtime = state.runtime.find(monitor.id);
    if (runtime != state.runtime.end()) monitors.push_back(monitor_facts(state.config, monitor, runtime->second));
  }

  std::string out;
  // The writer appends to out, so the members appear in the order of the calls below, and the
  // tests compare that order byte for byte.
  JsonWriter json(out);
  json.begin_object();
  json.key("monitors").begin_array();
  for (const MonitorFacts& facts : monitors) write_monitor(json, state, facts);
  json.end_array();
  json.key("status_icon").string(status_icon(state));
  json.key("unread_count").unsigned_integer(state.config.unread_count);
  json.key("notification_disabled").boolean(state.notification_disabled);
  json.key("error").string(state.status_message);
  json.key("settings");
  write_settings(json, state);
  json.key("latest_update");
  if (std::optional<LatestUpdate> update = latest_update(state, monitors)) {
    write_latest_update(json, *update);
  } else {
    json.null();
  }
  json.end_object();
  return out;
}



}  // namespace bb
