/*
 * Turns each subcommand into one or more channel requests and prints what the answers show.
 * Commands that name a repository first fetch the view, because the monitor ids, their paths and
 * their paused flags are all read from it. A change is judged by the view that comes back after
 * it, not by the request having been answered. Every text from the view or the command line passes
 * through printable() before it is printed as a line or filled into a message.
 */
#include "frontend/control/monitor_subcommands.h"

#include <algorithm>

#include "core/state/json_writer.h"
#include "core/state/message_keys.h"
#include "core/state/value_rules.h"
#include "frontend/control/control_messages.h"

namespace bb::control {
namespace {

using Kind = Subcommand::Kind;

// The language is set before the error is looked at, since a refusing answer may have told it too.
// An empty result means the refusal is already printed and the caller has only to return 1.
std::optional<JsonValue> fetch_view(InstanceChannel& channel, Printer& printer) {
  auto view = channel.request(view_request());
  printer.set_language(channel.language());
  if (!view) {
    printer.refusal(view.error());
    return std::nullopt;
  }
  return std::move(*view);
}

// "1a2b3c4 Ada, 2026-12-16 11:30:45 +0000: Subject"
std::string commit_summary(const JsonValue& commit) {
  const std::string id = text_member(commit, "id");
  const std::string message = text_member(commit, "message");
  // Without a newline find() gives npos, and substr() then takes the whole message.
  const std::string subject = message.substr(0, message.find('\n'));
  return id.substr(0, 7) + " " + text_member(commit, "author") + ", " + text_member(commit, "date") + ": " + subject;
}

void print_monitor(const ViewMonitor& monitor, Printer& printer) {
  std::string heading = monitor.id + "  " + monitor.name + "  " + branch_text(monitor.branch);
  // Paused is tested first, so a monitor that is both paused and loading shows only the paused
  // mark.
  if (monitor.paused) {
    heading += "  (" + printer.text(kListPaused) + ")";
  } else if (monitor.loading) {
    heading += "  (" + printer.text(kListChecking) + ")";
  }
  printer.line(printable(heading));
  printer.line("    " + printable(monitor.path));
  if (monitor.latest_commit != nullptr) {
    printer.line("    " + printer.text(kListLatestCommit, {{"commit", printable(commit_summary(*monitor.latest_commit))}}));
  }
  if (!monitor.status.empty()) printer.line("    " + printable(printer.text(monitor.status)));
}

// The monitors of the repository that `target` names: the repository of the monitor with that
// id, else the repository the path lies in.
std::vector<ViewMonitor> repository_monitors(const std::vector<ViewMonitor>& monitors, const std::string& target) {
  std::string path;
  auto by_id = std::ranges::find_if(monitors, [&](const ViewMonitor& m) { return m.id == target; });
  // A target with a slash is read as a path even when it equals an id. An id without one wins over
  // a folder of the same name.
  if (by_id != monitors.end() && target.find('/') == std::string::npos) {
    path = by_id->path;
  } else if (Result<std::string> key = repository_root_key(target)) {
    path = *key;
  } else {
    return {};
  }
  std::vector<ViewMonitor> found;
  // Paths are compared as exact strings, so a path target matches only if its root key is spelled
  // as in the view.
  std::ranges::copy_if(monitors, std::back_inserter(found), [&](const ViewMonitor& m) { return m.path == path; });
  return found;
}

}  // namespace

int run_list(InstanceChannel& channel, const Subcommand& command, Printer& printer) {
  std::optional<JsonValue> view = fetch_view(channel, printer);
  if (!view) return 1;
  if (command.json) {
    printer.line(to_json(*view));
    return 0;
  }
  const std::vector<ViewMonitor> monitors = monitors_of_view(*view);
  // An empty list is not a failure: the unread count and the error below are still looked at, and
  // the status stays 0.
  if (monitors.empty()) printer.message(kListEmpty);
  for (const ViewMonitor& monitor : monitors) print_monitor(monitor, printer);
  // A count that is absent or not an unsigned number reads as 0 and prints nothing.
  if (const JsonValue* unread = view->find("unread_count"); unread != nullptr && unread->as_unsigned().value_or(0) > 0) {
    printer.message(kListUnread, {{"count", std::to_string(*unread->as_unsigned())}});
  }
  if (const std::string error = text_member(*view, "error"); !error.empty()) printer.line(printable(printer.text(error)));
  return 0;
}

int run_check(InstanceChannel& channel, Printer& printer) {
  auto view = channel.request(wake_request());
  printer.set_language(channel.language());
  if (!view) {
    printer.refusal(view.error());
    return 1;
  }
  const std::vector<ViewMonitor> monitors = monitors_of_view(*view);
  // Counted from the view that answers the wake request: with three monitors, one of them paused,
  // the message says 2.
  const auto active = std::ranges::count_if(monitors, [](const ViewMonitor& m) { return !m.paused; });
  printer.message(kCheckingMonitors, {{"count", std::to_string(active)}});
  return 0;
}

int run_monitor_change(InstanceChannel& channel, const Subcommand& command, Printer& printer) {
  std::optional<JsonValue> view = fetch_view(channel, printer);
  if (!view) return 1;
  std::vector<ViewMonitor> monitors = repository_monitors(monitors_of_view(*view), command.target);
  if (monitors.empty()) {
    printer.refusal(kNoSuchMonitor, {{"target", printable(command.target)}});
    return 1;
  }
  // Calling front() relies on the empty case having returned above. The path is kept to recognise
  // the repository after the change.
  const std::string path = monitors.front().path;
  const MessagePairs named{{"path", printable(path)}};
  const auto paused = std::ranges::count_if(monitors, [](const ViewMonitor& m) { return m.paused; });
  // Of three monitors with one paused, pause sends one toggle and resume two. With all three
  // paused, pause sends none and resume one.
  const bool all_paused = static_cast<size_t>(paused) == monitors.size();

  // The panel's commands toggle: pausing when any monitor runs, resuming when all are paused.
  int toggles = 0;
  std::string type = "toggle_pause";
  if (command.kind == Kind::pause) {
    if (all_paused) {
      printer.message(kAlreadyPaused, named);
      return 0;
    }
    toggles = 1;
  } else if (command.kind == Kind::resume) {
    if (paused == 0) {
      printer.message(kNotPaused, named);
      return 0;
    }
    // Some paused, some not: the first toggle pauses all, the second resumes all.
    toggles = all_paused ? 1 : 2;
  } else {
    type = "remove_monitor";
    toggles = 1;
  }
  // Each answer replaces the view that latest_commit in `monitors` points into, so from here on
  // only the copied strings, such as the id, may be used. The first monitor's id stands for its
  // whole repository.
  for (int i = 0; i < toggles; ++i) {
    auto answer = channel.request(monitor_request(type, monitors.front().id));
    if (!answer) {
      printer.refusal(answer.error());
      return 1;
    }
    *view = std::move(*answer);
  }

  // The view after the change tells whether it was saved; a failed save leaves its message.
  const std::vector<ViewMonitor> after = repository_monitors(monitors_of_view(*view), monitors.front().id);
  bool done = false;
  if (command.kind == Kind::remove) {
    // Removal is checked by path, because a removed monitor's id can no longer be found in the
    // view.
    done = std::ranges::none_of(monitors_of_view(*view), [&](const ViewMonitor& m) { return m.path == path; });
  } else {
    const bool want_paused = command.kind == Kind::pause;
    // all_of is true for an empty list, so the emptiness test keeps a repository that has vanished
    // from counting as paused or resumed.
    done = !after.empty() && std::ranges::all_of(after, [&](const ViewMonitor& m) { return m.paused == want_paused; });
  }
  if (!done) {
    const std::string error = text_member(*view, "error");
    // The view's own error says more than kChangeNotApplied, which is left for a view that gives
    // no reason.
    printer.refusal(error.empty() ? std::string(kChangeNotApplied) : error);
    return 1;
  }
  printer.message(command.kind == Kind::pause    ? kPausedRepository
                  : command.kind == Kind::resume ? kResumedRepository
                                                 : kRemovedRepository,
                  named);
  return 0;
}

// Success prints nothing, and the content of the answer is not used.
int run_open(InstanceChannel& channel, Printer& printer) {
  auto answer = channel.request(open_request());
  printer.set_language(channel.language());
  if (!answer) {
    printer.refusal(answer.error());
    return 1;
  }
  return 0;
}

}  // namespace bb::control
