/*
 * Adds monitors for the named paths and for the clones found in the scan folders, one at a time
 * over the instance channel. run_add gathers the candidates, and an Adder first loads what is
 * watched and then, for each candidate, lists the remote's branches, chooses which to watch and
 * saves them. watched_ is shared by all candidates and updated after each save, so a repository
 * reached twice is reported as already watched the second time. start() must succeed before add()
 * is called, since a save sends the whole set of branches.
 */
#include "frontend/control/add_subcommand.h"

#include <algorithm>
#include <map>

#include "core/git/git_discovery.h"
#include "core/git/repository_scan.h"
#include "core/git/watched_branch.h"
#include "core/state/message_keys.h"
#include "core/state/sized_thread.h"
#include "frontend/control/control_messages.h"

namespace bb::control {
namespace {

struct Candidate {
  std::string path;
  // Named on the command line, not found by a search: failing to add it fails the command.
  bool named = false;
};

enum class Outcome {
  added,
  already_watched,
  skipped,  // this repository cannot be watched
  refused,  // the engine refused to save it
  stopped,  // the instance cannot be asked any more
};

// An answer to list_branches, reduced to what add() needs. The token ties a later save to this
// listing.
struct Listing {
  std::string token;
  std::string repository;
  std::vector<Branch> branches;
  std::string error;
};

Listing read_listing(const JsonValue& answer) {
  Listing listing{text_member(answer, "token"), text_member(answer, "repository_path"), {},
                  text_member(answer, "error")};
  // A missing or mistyped "branches" member leaves the list empty; it is not treated as an error
  // here.
  if (const JsonValue* branches = answer.find("branches"); branches != nullptr && branches->as_array() != nullptr) {
    for (const JsonValue& branch : *branches->as_array()) {
      listing.branches.push_back(Branch{text_member(branch, "remote"), text_member(branch, "branch")});
    }
  }
  return listing;
}

std::string joined(const std::vector<Branch>& branches) {
  std::string text;
  for (const Branch& branch : branches) text += (text.empty() ? "" : ", ") + branch_text(branch);
  return text;
}

class Adder {
 public:
  Adder(InstanceChannel& channel, const Subcommand& command, Printer& printer)
      : channel_(channel), command_(command), printer_(printer) {}

  // Learns what is watched already; false when the instance cannot tell.
  bool start() {
    auto view = channel_.request(view_request());
    // Set before the first message, so that a refusal is already printed in this language.
    printer_.set_language(channel_.language());
    if (!view) {
      printer_.refusal(view.error());
      return false;
    }
    // A path may occur in several monitors, so its branches are collected in one list.
    for (const ViewMonitor& monitor : monitors_of_view(*view)) watched_[monitor.path].push_back(monitor.branch);
    return true;
  }

  // Takes one candidate through list, choose and save, and prints exactly one message about it
  // whichever way it ends.
  Outcome add(const Candidate& candidate) {
    named_ = candidate.named;
    // A second try when a listing of someone else (the panel's form, another client) replaced
    // ours between the two exchanges.
    for (int attempt = 0;; ++attempt) {
      // The clone's own refs are read while the engine lists the remote's branches.
      TrackingRead tracking(*this, candidate.path);
      auto answer = channel_.request(list_branches_request(candidate.path));
      if (!answer) return stop(answer.error());
      const Listing listing = read_listing(*answer);
      if (!listing.error.empty()) return skip(candidate.path, printer_.text(listing.error));
      // The path given may lie inside the clone. The repository path from the answer is preferred,
      // as it is the key used to look up watched_.
      const std::string& repository = listing.repository.empty() ? candidate.path : listing.repository;

      std::vector<Branch> wanted;
      if (auto chosen = branches_to_watch(tracking, listing, wanted); !chosen.empty()) {
        return skip(repository, chosen);
      }
      // A repository that is not watched yet starts here with an empty list. The reference stays
      // valid while the map grows.
      std::vector<Branch>& existing = watched_[repository];
      std::vector<Branch> added;
      for (const Branch& branch : wanted) {
        // With "origin/main" watched and "origin/main" and "origin/dev" wanted, just "origin/dev"
        // is left to add.
        if (std::ranges::find(existing, branch) == existing.end()) added.push_back(branch);
      }
      if (added.empty()) {
        // A plain message, not a refusal: a named repository that is already watched does not fail
        // the command.
        printer_.message(kSkippedRepository,
                         {{"path", printable(repository)},
                          {"reason", printer_.text(kAlreadyWatched, {{"branch", printable(joined(wanted))}})}});
        return Outcome::already_watched;
      }
      // The form saves the repository's whole set of branches: the watched ones stay.
      std::vector<Branch> all = existing;
      all.insert(all.end(), added.begin(), added.end());
      auto saved = channel_.request(save_monitor_request(repository, all, listing.token));
      if (!saved) return stop(saved.error());
      const std::string error = text_member(*saved, "error");
      // The next pass lists again and so gets a fresh token. The same error on the second pass is
      // reported as a refusal, which keeps the loop to two passes.
      if (error == kReloadBranchesFirst && attempt == 0) continue;
      if (!error.empty()) return refuse(repository, error);
      // Recorded after the engine has accepted the save, so a refused repository does not count as
      // watched.
      existing = std::move(all);
      printer_.message(kAddedRepository, {{"path", printable(repository)}, {"branch", printable(joined(added))}});
      return Outcome::added;
    }
  }

 private:
  // The clone's tracking refs, read on a thread of its own when the user named no branch (a path
  // inside the clone will do: git finds the clone from there).
  class TrackingRead {
   public:
    TrackingRead(Adder& adder, const std::string& path) {
      // With branches named on the command line result_ is never asked for, so its initial failure
      // is not seen.
      if (!adder.command_.branches.empty()) return;
      // Git is looked up here, on the calling thread, so the reader never touches the adder; it
      // gets its own copies of the context and the path.
      const Result<GitContext>& git = adder.git();
      if (!git) {
        result_ = fail(git.error());
        return;
      }
      reader_ = std::make_unique<SizedThread>([this, context = *git, path] { result_ = read_clone_tracking(context, path); });
      // When no thread could be started the refs are read right here, which is slower but gives
      // the same result.
      if (!reader_->started()) result_ = read_clone_tracking(*git, path);
    }
    const Result<CloneTracking>& result() {
      // The reader writes result_, so it must have ended before result_ is read.
      if (reader_) reader_->join();
      return result_;
    }

   private:
    Result<CloneTracking> result_ = fail(std::string());
    // Joined when this goes away, before result_.
    std::unique_ptr<SizedThread> reader_;
  };

  const Result<GitContext>& git() {
    // Looked up at most once per command, a failure included, and not at all while branches are
    // named.
    if (!git_) git_ = discover_git();
    return *git_;
  }

  // Fills `wanted`; on failure returns the reason, translated.
  std::string branches_to_watch(TrackingRead& tracking, const Listing& listing, std::vector<Branch>& wanted) {
    // Named branches must match a listed "remote/branch" text exactly, and one missing name
    // rejects the repository as a whole. A name given twice is taken once.
    for (const std::string& named : command_.branches) {
      auto listed = std::ranges::find_if(listing.branches, [&](const Branch& b) { return branch_text(b) == named; });
      if (listed == listing.branches.end()) return printer_.text(kBranchNotOnRemote, {{"branch", printable(named)}});
      if (std::ranges::find(wanted, *listed) == wanted.end()) wanted.push_back(*listed);
    }
    // Reached with nothing wanted only when no branch was named; the choice then comes from the
    // clone's tracking refs and the listing.
    if (!wanted.empty()) return {};
    const Result<CloneTracking>& clone = tracking.result();
    if (!clone) return printer_.text(clone.error());
    std::optional<Branch> branch = branch_to_watch(*clone, listing.branches);
    if (!branch) return printer_.text(kNoBranchToWatch);
    wanted.push_back(*branch);
    return {};
  }

  // Uses named_, set at the start of add(), to decide between a refusal and a plain message.
  // `reason` must already be translated, whereas stop() and refuse() take message keys.
  Outcome skip(const std::string& path, const std::string& reason) {
    const MessagePairs pairs{{"path", printable(path)}, {"reason", printable(reason)}};
    if (named_) {
      printer_.refusal(kSkippedRepository, pairs);
    } else {
      printer_.message(kSkippedRepository, pairs);
    }
    return Outcome::skipped;
  }

  Outcome stop(const std::string& key) {
    printer_.refusal(key);
    return Outcome::stopped;
  }

  Outcome refuse(const std::string& path, const std::string& key) {
    printer_.refusal(kSkippedRepository, {{"path", printable(path)}, {"reason", printer_.text(key)}});
    return Outcome::refused;
  }

  InstanceChannel& channel_;
  const Subcommand& command_;
  Printer& printer_;
  std::map<std::string, std::vector<Branch>> watched_;
  std::optional<Result<GitContext>> git_;
  bool named_ = false;
};

}  // namespace

// Collects all candidates before adding the first one, named paths ahead of scanned clones. A
// folder that cannot be searched sets the status to 1 but does not hold back the others.
int run_add(InstanceChannel& channel, const Subcommand& command, Printer& printer) {
  Adder adder(channel, command, printer);
  if (!adder.start()) return 1;
  int status = 0;
  std::vector<Candidate> candidates;
  for (const std::string& path : command.paths) candidates.push_back({path, true});
  for (const std::string& folder : command.scan_folders) {
    auto clones = find_clones(folder, command.depth);
    if (!clones) {
      printer.refusal(clones.error(), {{"path", printable(folder)}});
      status = 1;
    } else if (clones->empty()) {
      printer.message(kNoRepositoriesFound, {{"path", printable(folder)}});
    }
    // A failed search yields an empty list here, so it adds no candidates.
    for (const auto& clone : clones.value_or(std::vector<std::filesystem::path>{})) {
      candidates.push_back({clone.string(), false});
    }
  }
  size_t added = 0, skipped = 0;
  for (const Candidate& candidate : candidates) {
    const Outcome outcome = adder.add(candidate);
    // The remaining candidates would meet the same dead channel, so the command ends at once,
    // without a summary.
    if (outcome == Outcome::stopped) return 1;
    if (outcome == Outcome::added) {
      ++added;
    } else {
      // Counts already watched and refused repositories too: one added, one already watched and
      // one refused give "added" 1 and "skipped" 2.
      ++skipped;
    }
    // A refusal fails the command even for a scanned clone; a skip does so just for a named path.
    if (outcome == Outcome::refused || (candidate.named && outcome == Outcome::skipped)) status = 1;
  }
  if (!command.scan_folders.empty()) {
    printer.message(kScanSummary, {{"added", std::to_string(added)}, {"skipped", std::to_string(skipped)}});
  }
  return status;
}

}  // namespace bb::control
