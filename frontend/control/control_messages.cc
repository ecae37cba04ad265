/*
 * Builds the JSON requests for the instance and reads members out of its JSON answers. Requests
 * are written with JsonWriter, so paths, ids and branch names need no escaping by the caller. The
 * readers do not report errors: a member that is missing or of another type becomes an empty text,
 * false or an empty list, and callers test for those values.
 */
#include "frontend/control/control_messages.h"

#include "core/state/json_writer.h"

namespace bb::control {
namespace {

// Enough for requests that carry nothing but their type.
std::string typed(std::string_view type) {
  std::string out;
  JsonWriter(out).begin_object().key("type").string(type).end_object();
  return out;
}

// True only for a member that is present, boolean and true.
bool flag_member(const JsonValue& value, std::string_view key) {
  const JsonValue* member = value.find(key);
  return member != nullptr && member->as_bool() != nullptr && *member->as_bool();
}

}  // namespace

std::string view_request() { return typed("view"); }
std::string open_request() { return typed("open"); }
std::string wake_request() { return typed("wake"); }

std::string list_branches_request(const std::string& path) {
  std::string out;
  // The engine gives the request its own token.
  JsonWriter(out).begin_object().key("type").string("list_branches").key("path").string(path).key("token").string("").end_object();
  return out;
}

// Carries two tokens: "branch_token" names the listing that the branches were chosen from, while
// the request's own "token" is sent empty, as in list_branches_request. An empty `branches` gives
// an empty array.
std::string save_monitor_request(const std::string& repository, const std::vector<Branch>& branches,
                                 const std::string& branch_token) {
  std::string out;
  JsonWriter json(out);
  json.begin_object().key("type").string("save_monitor").key("path").string(repository).key("branches").begin_array();
  for (const Branch& branch : branches) {
    json.begin_object().key("remote").string(branch.remote).key("branch").string(branch.branch).end_object();
  }
  json.end_array().key("branch_token").string(branch_token).key("token").string("").end_object();
  return out;
}

std::string monitor_request(std::string_view type, const std::string& id) {
  std::string out;
  JsonWriter(out).begin_object().key("type").string(type).key("id").string(id).end_object();
  return out;
}

// An absent member and one holding "" look the same to the caller, which is why an empty "error"
// can stand for success.
std::string text_member(const JsonValue& value, std::string_view key) {
  const JsonValue* member = value.find(key);
  return member != nullptr && member->as_string() != nullptr ? *member->as_string() : std::string();
}

// Remote "origin" and branch "feature/x" give "origin/feature/x". The text cannot be split back
// reliably, as either part may contain a slash, so compare whole texts instead.
std::string branch_text(const Branch& branch) { return branch.remote + "/" + branch.branch; }

// Returns one entry per array item in the view's order, even when an item lacks members; those
// fields are then empty or false.
std::vector<ViewMonitor> monitors_of_view(const JsonValue& view) {
  std::vector<ViewMonitor> monitors;
  const JsonValue* list = view.find("monitors");
  if (list == nullptr || list->as_array() == nullptr) return monitors;
  for (const JsonValue& item : *list->as_array()) {
    ViewMonitor monitor;
    monitor.id = text_member(item, "id");
    monitor.name = text_member(item, "name");
    monitor.path = text_member(item, "path");
    monitor.branch = Branch{text_member(item, "remote"), text_member(item, "branch_name")};
    monitor.paused = flag_member(item, "paused");
    monitor.loading = flag_member(item, "loading");
    monitor.status = text_member(item, "status");
    const JsonValue* latest = item.find("latest_commit");
    // This keeps the pointer found inside `view`, so the view must outlive the monitors wherever
    // latest_commit is read. A null or otherwise non-object value leaves the field at its default.
    if (latest != nullptr && latest->as_object() != nullptr) monitor.latest_commit = latest;
    monitors.push_back(std::move(monitor));
  }
  return monitors;
}

}  // namespace bb::control
