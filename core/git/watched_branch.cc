/*
 * Picks the remote branch to follow in a clone from what its own refs say.
 * clone_tracking_arguments and parse_clone_tracking belong together: the format of the one fixes
 * the fields the other expects. The CloneTracking that results goes to branch_to_watch, which
 * accepts a branch only if it is listed, or to likely_branch_to_watch when there is no list yet.
 * Nothing here runs git or keeps state.
 */
#include "core/git/watched_branch.h"

#include <algorithm>
#include <set>

#include "core/git/text_lines.h"

namespace bb {
namespace {

constexpr std::string_view kHeads = "refs/heads/";
constexpr std::string_view kRemotes = "refs/remotes/";

// Keeps empty fields, so four NUL bytes give five fields; the views point into the text behind
// `line`.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  while (true) {
    const size_t end = line.find('\0');
    fields.push_back(line.substr(0, end));
    if (end == std::string_view::npos) return fields;
    line.remove_prefix(end + 1);
  }
}

bool is_listed(const std::vector<Branch>& listed, const Branch& branch) {
  return std::ranges::find(listed, branch) != listed.end();
}

// The remote whose default branch counts: the upstream's, else the only one, else "origin".
std::optional<std::string> remote_to_watch(const CloneTracking& tracking, const std::set<std::string>& remotes) {
  if (tracking.upstream && remotes.contains(tracking.upstream->remote)) return tracking.upstream->remote;
  if (remotes.size() == 1) return *remotes.begin();
  if (remotes.contains("origin")) return "origin";
  return std::nullopt;
}

}  // namespace

std::vector<std::string> clone_tracking_arguments() {
  // One line per local branch and per remote's HEAD, fields separated by NUL bytes: "*" for the
  // checked-out branch (else " "), the ref, its upstream's remote and ref, and the target of a
  // symbolic ref.
  return {"for-each-ref",
          "--format=%(HEAD)%00%(refname)%00%(upstream:remotename)%00%(upstream:remoteref)%00%(symref)",
          "refs/heads/", "refs/remotes/*/HEAD"};
}

CloneTracking parse_clone_tracking(std::string_view output) {
  CloneTracking tracking;
  for_each_line(output, [&](std::string_view line) {
    const std::vector<std::string_view> fields = fields_of(line);
    // The format has four separators; a line with another number of fields is skipped, not
    // reported.
    if (fields.size() != 5) return;
    const std::string_view ref = fields[1], remote = fields[2], remote_ref = fields[3], target = fields[4];
    // A remote of "." means the upstream is a local branch of the same clone.
    if (fields[0] == "*" && ref.starts_with(kHeads) && !remote.empty() && remote != "." &&
        remote_ref.starts_with(kHeads)) {
      tracking.upstream = Branch{std::string(remote), std::string(remote_ref.substr(kHeads.size()))};
    }
    // refs/remotes/REMOTE/HEAD -> refs/remotes/REMOTE/BRANCH
    if (ref.starts_with(kRemotes) && ref.ends_with("/HEAD") && !target.empty()) {
      // The 5 is the length of "/HEAD". For refs/remotes/up/stream/HEAD that leaves 27 - 13 - 5 =
      // 9 characters, "up/stream", so a remote's name may hold slashes.
      const std::string_view name = ref.substr(kRemotes.size(), ref.size() - kRemotes.size() - 5);
      const std::string prefix = std::string(kRemotes) + std::string(name) + "/";
      if (!name.empty() && target.starts_with(prefix) && target.size() > prefix.size()) {
        tracking.remote_defaults[std::string(name)] = std::string(target.substr(prefix.size()));
      }
    }
  });
  return tracking;
}

std::optional<Branch> branch_to_watch(const CloneTracking& tracking, const std::vector<Branch>& listed) {
  if (tracking.upstream && is_listed(listed, *tracking.upstream)) return tracking.upstream;
  std::set<std::string> remotes;
  for (const Branch& branch : listed) remotes.insert(branch.remote);
  const std::optional<std::string> remote = remote_to_watch(tracking, remotes);
  if (!remote) return std::nullopt;
  auto known = tracking.remote_defaults.find(*remote);
  if (known == tracking.remote_defaults.end()) return std::nullopt;
  Branch candidate{*remote, known->second};
  // The clone's record may be out of date, so a default that is no longer listed gives none.
  if (!is_listed(listed, candidate)) return std::nullopt;
  return candidate;
}

std::optional<Branch> likely_branch_to_watch(const CloneTracking& tracking) {
  if (tracking.upstream) return tracking.upstream;
  std::set<std::string> remotes;
  for (const auto& [remote, branch] : tracking.remote_defaults) remotes.insert(remote);
  const std::optional<std::string> remote = remote_to_watch(tracking, remotes);
  if (!remote) return std::nullopt;
  // at() finds its key: the set holds the keys of remote_defaults, and remote_to_watch returns
  // only members of it.
  return Branch{*remote, tracking.remote_defaults.at(*remote)};
}

}  // namespace bb
