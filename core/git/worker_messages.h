// What the engine hands to a git worker thread and what the worker sends back. Each worker takes
// its job by value, does its git work and then calls the job's sender exactly once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/git/commit_record.h"
#include "core/git/git_runner.h"
#include "core/state/config.h"
#include "core/state/result.h"
#include "core/state/seen_commits.h"

namespace bb {

// Posts one outcome into the engine's inbox. The engine wraps its own inbox in one of these per
// job, for example [inbox](CheckFinished m) { inbox.send(std::move(m)); }. It must not block and
// may be called from any thread.
template <class Message>
using InboxSender = std::function<void(Message)>;

// ---- Change detection

struct CheckReport {
  // The new baseline: every id ever observed, ascending, without duplicates.
  SeenCommits seen;
  std::optional<std::string> tip;
  // Commits to announce, newest first; empty unless the branch moved forward.
  std::vector<CommitRecord> commits;
  std::optional<std::string> note;
  // History was rewritten or could not be verified; the baseline was re-established.
  bool rebaselined = false;
  // The monitor had no tip before this check.
  bool first_check = false;
  bool operator==(const CheckReport&) const = default;
};

struct CheckFinished {
  std::string monitor_id;
  Result<CheckReport> result;
  uint64_t token = 0;
};

struct CheckJob {
  InboxSender<CheckFinished> sender;
  GitContext git;
  Monitor monitor;
  uint64_t token = 0;
};

// ---- Branch listing

struct BranchesLoaded {
  // Sorted by remote, then branch; or the error that ended the listing.
  Result<std::vector<Branch>> result;
  // Distinct authors of the current branch, newest first; empty on error.
  std::vector<Author> authors;
  std::string path;
  std::string token;
};

struct BranchJob {
  InboxSender<BranchesLoaded> sender;
  GitContext git;
  std::string path;
  std::string token;
};

// ---- History

// The three lists the panel shows for one tip.
struct HistoryLists {
  // The newest commits of the tip, all authors: as many as the longest history shows.
  std::vector<CommitRecord> recent;
  // Up to 20 newest commits of the tip without ignored authors.
  std::vector<CommitRecord> history;
  // Every distinct author of the tip's history, newest first; absent when the job did not ask
  // for them because the engine keeps them up to date from its checks.
  std::optional<std::vector<Author>> authors;
  bool operator==(const HistoryLists&) const = default;
};

// The job asked only for the web-link base.
struct NothingRequested {
  bool operator==(const NothingRequested&) const = default;
};

struct HistoryLoaded {
  std::string monitor_id;
  std::string tip;
  std::optional<std::string> web_base;
  // Nothing requested, an error text, or the lists.
  std::variant<NothingRequested, MessageKey, HistoryLists> result;
  uint64_t token = 0;
  uint64_t request_id = 0;
};

struct HistoryJob {
  InboxSender<HistoryLoaded> sender;
  GitContext git;
  std::string path;
  std::string remote;
  std::string tip;
  std::vector<Author> ignored_authors;
  std::string monitor_id;
  uint64_t token = 0;
  uint64_t request_id = 0;
  // Only the web-link base is wanted: the lists for this tip are already loaded.
  bool links_only = false;
  // The authors of the tip's history are wanted too.
  bool with_authors = true;
};

}  // namespace bb
