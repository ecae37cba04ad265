/*
 * Finds the new commits of one monitor by comparing a freshly fetched tip with the tip and seen
 * ids it carries. Validation comes first, then the fetch, the shallow test and the ancestry test,
 * and a failing step ends the check with its error. The ancestry result decides how much history
 * is listed and whether commits are reported: only a fast-forward can yield some, while a first
 * check or a rewritten history just fills the seen set. The monitor itself is only read; changes
 * travel in the report.
 */
#include "core/git/change_detection.h"

#include <algorithm>
#include <optional>

#include "core/git/commit_reader.h"
#include "core/git/git_messages.h"
#include "core/git/history_messages.h"
#include "core/git/repository.h"
#include "core/git/ssh_transport.h"
#include "core/state/utf8.h"
#include "core/state/value_rules.h"

namespace bb {

namespace {

// How the fetched history relates to the accepted tip.
enum class Range { kEverything, kFastForward, kRewritten, kMissingObjects };

Status validate_monitor(const GitContext& git, const Monitor& monitor) {
  if (!is_monitor_id(monitor.id) || !is_valid_remote_and_branch(monitor.remote, monitor.branch)) {
    return fail(kMsgRemoteOrMonitorInvalid);
  }
  if (Status valid = validate_repository(git, monitor.path); !valid) return valid;
  if (!run_git_stdout(git, monitor.path, {"check-ref-format", "refs/heads/" + monitor.branch})) {
    return fail(kMsgBranchNameInvalid);
  }
  Result<std::vector<std::string>> remotes = list_remotes(git, monitor.path);
  if (!remotes) return fail(remotes.error());
  if (std::find(remotes->begin(), remotes->end(), monitor.remote) == remotes->end()) return fail(kMsgRemoteGone);
  return {};
}

// Fetches the branch and returns the commit the private ref now names.
Result<std::string> fetch_tip(const GitContext& git, const Monitor& monitor) {
  const std::string ref = private_ref(monitor.id);
  // The fetch moves the private ref even if a later step fails. That loses no commits, because the
  // next comparison starts from monitor.tip and not from this ref.
  Result<std::string> fetched = run_git_remote(git, monitor.path, fetch_arguments(monitor.remote, monitor.branch, ref));
  if (!fetched) return fail(fetched.error());
  // The ^{commit} suffix makes git resolve the ref to a commit, or fail if it names something
  // else.
  Result<std::string> resolved = run_git_stdout(git, monitor.path, {"rev-parse", "--verify", ref + "^{commit}"});
  if (!resolved) return fail(resolved.error());
  std::string tip(trim_unicode_whitespace(decode_utf8_lossy(*resolved)));
  if (!is_commit_id(tip)) return fail(kMsgRemoteTargetHasNoCommit);
  return tip;
}

Result<bool> is_shallow(const GitContext& git, const std::string& path) {
  Result<std::string> answer = run_git_stdout(git, path, {"rev-parse", "--is-shallow-repository"});
  if (!answer) return fail(answer.error());
  return *answer == "true\n";
}

Result<Range> classify_range(const GitContext& git, const std::string& path,
                             const std::optional<std::string>& old_tip, const std::string& new_tip) {
  if (!old_tip) return Range::kEverything;
  if (!is_commit_id(*old_tip)) return Range::kMissingObjects;
  Result<GitOutput> ancestry =
      run_git(git, path, {"merge-base", "--is-ancestor", *old_tip, new_tip}, std::nullopt, kGitTimeLimit,
              GitReach::local);
  if (!ancestry) return fail(ancestry.error());
  // Exit code 0 means the old tip is an ancestor and 1 means it is not. Other endings, such as
  // git's error for an old commit it no longer has, count as missing objects.
  if (ancestry->exited && ancestry->exit_code == 0) return Range::kFastForward;
  if (ancestry->exited && ancestry->exit_code == 1) return Range::kRewritten;
  return Range::kMissingObjects;
}

}  // namespace

std::string private_ref(std::string_view monitor_id) { return "refs/brookbell/" + std::string(monitor_id); }

std::vector<std::string> fetch_arguments(const std::string& remote, const std::string& branch,
                                         const std::string& ref) {
  // The empty --refmap= keeps git from also updating remote-tracking refs, "--" ends the options
  // before the remote's name, and the leading "+" lets the ref follow a force-pushed branch.
  return {"fetch",         "--quiet",
          "--no-tags",     "--no-prune",
          "--no-prune-tags", "--no-recurse-submodules",
          "--no-write-fetch-head", "--no-auto-maintenance",
          "--no-write-commit-graph", "--refmap=",
          "--",            remote,
          "+refs/heads/" + branch + ":" + ref};
}

Result<CheckReport> check_monitor(const GitContext& git, const Monitor& monitor) {
  if (Status valid = validate_monitor(git, monitor); !valid) return fail(valid.error());
  Result<std::string> new_tip = fetch_tip(git, monitor);
  if (!new_tip) return fail(new_tip.error());
  Result<bool> shallow = is_shallow(git, monitor.path);
  if (!shallow) return fail(shallow.error());

  CheckReport report;
  report.seen = monitor.seen;
  report.tip = monitor.tip;
  report.first_check = !monitor.tip;
  if (*shallow) report.note = kNoteShallow;
  // An empty tip never equals the new one, so a first check always goes on to list the history.
  if (monitor.tip == *new_tip) return report;

  Result<Range> range = classify_range(git, monitor.path, monitor.tip, *new_tip);
  if (!range) return fail(range.error());
  if (*range == Range::kRewritten) {
    report.rebaselined = true;
    report.note = *shallow ? kNoteRewrittenShallow : kNoteRewritten;
  } else if (*range == Range::kMissingObjects) {
    report.rebaselined = true;
    report.note = kNoteMissingObjects;
  }
  const bool fast_forward = *range == Range::kFastForward;

  std::vector<std::string> arguments = {"rev-list", *new_tip};
  // With tip A and new tip C on top of B, this lists C and B but not A. Without the exclusion the
  // whole history of C is listed.
  if (fast_forward) arguments.push_back("^" + *monitor.tip);
  arguments.emplace_back("--");
  Result<std::string> listed = run_git_stdout(git, monitor.path, arguments);
  if (!listed) return fail(listed.error());

  // A first check lists the whole history, so ids go straight into the compact set instead of
  // through a list of strings.
  bool well_formed = true;
  std::vector<std::string> fresh;
  report.seen.reserve(static_cast<size_t>(std::count(listed->begin(), listed->end(), '\n')) + 1, new_tip->size());
  for_each_line(*listed, [&](std::string_view id) {
    if (!well_formed || !is_commit_id(id)) {
      // The callback cannot end the iteration, so the flag makes it skip the remaining lines.
      well_formed = false;
      return;
    }
    report.seen.add(id);
    // Looks in monitor.seen, since report.seen already holds this id. If a branch went from C back
    // to A and now returns to C, its commits were seen before and are not reported again.
    if (fast_forward && !monitor.seen.contains(id)) fresh.emplace_back(id);
  });
  if (!well_formed) return fail(kMsgRevListIdInvalid);
  listed->clear();
  listed->shrink_to_fit();
  report.seen.add(*new_tip);
  report.seen.normalize();
  report.tip = *new_tip;

  if (!fresh.empty()) {
    Result<std::vector<CommitRecord>> commits = read_commits(git, monitor.path, fresh);
    if (!commits) return fail(commits.error());
    report.commits = std::move(*commits);
  }
  return report;
}

void run_check(CheckJob job) {
  Result<CheckReport> result = check_monitor(job.git, job.monitor);
  // A failed check is sent too, with the job's token handed back unchanged.
  job.sender(CheckFinished{job.monitor.id, std::move(result), job.token});
}

}  // namespace bb
