/*
 * Asks the usable remotes of a folder which branches they advertise, filters and sorts the names,
 * and turns the outcome into a JSON answer. A worker enters through run_branch_listing, which has
 * load_branches build one message and hands it to the job's sender. Authors are read only after
 * the branches were listed, so a failed listing carries none. The JSON functions take that message
 * apart again and write the same keys for success and failure.
 */
#include "core/git/branch_listing.h"

#include <algorithm>
#include <tuple>

#include "core/git/author_identity.h"
#include "core/git/author_reader.h"
#include "core/git/commit_reader.h"
#include "core/git/history_messages.h"
#include "core/git/repository.h"
#include "core/git/ssh_transport.h"
#include "core/state/json_writer.h"
#include "core/state/utf8.h"
#include "core/state/value_rules.h"

namespace bb {

namespace {

constexpr std::string_view kHeadsPrefix = "refs/heads/";

void add_advertised_branches(const std::string& remote, std::string_view ls_remote_output,
                             std::vector<Branch>& branches) {
  for (std::string_view line : split_lines(ls_remote_output)) {
    // A line holds an id, a tab and a ref. Only the prefix is cut from the ref, so
    // "refs/heads/a/b" yields the branch "a/b".
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    std::string_view ref = line.substr(tab + 1);
    if (!is_commit_id(line.substr(0, tab)) || !ref.starts_with(kHeadsPrefix)) continue;
    // Only names that a monitor may hold: a name that is not UTF-8 could only be offered in a
    // changed spelling that names no branch, and one that reads as an option is never saved.
    std::string_view branch = ref.substr(kHeadsPrefix.size());
    if (!is_valid_utf8(branch) || !is_valid_remote_and_branch(remote, branch)) continue;
    branches.push_back(Branch{remote, std::string(branch)});
  }
}

}  // namespace

Result<std::vector<Branch>> list_remote_branches(const GitContext& git, const std::string& path) {
  if (Status valid = validate_repository(git, path); !valid) return fail(valid.error());
  Result<std::vector<std::string>> remotes = list_remotes(git, path);
  if (!remotes) return fail(remotes.error());
  if (remotes->empty()) return fail(kMsgNoRemotes);

  std::vector<Branch> branches;
  for (const std::string& remote : *remotes) {
    // A name git would read as an option, or one with control characters, is never passed on.
    if (!is_valid_remote_and_branch(remote, "HEAD")) continue;
    Result<std::string> advertised = run_git_remote(git, path, {"ls-remote", "--heads", "--refs", "--", remote});
    // One unreadable remote ends the whole listing, and branches gathered from earlier remotes are
    // discarded instead of being shown as a complete list.
    if (!advertised) return fail(advertised.error());
    add_advertised_branches(remote, *advertised, branches);
  }
  std::sort(branches.begin(), branches.end(), [](const Branch& a, const Branch& b) {
    return std::tie(a.remote, a.branch) < std::tie(b.remote, b.branch);
  });
  // This is also reached when every remote was skipped or every name was filtered out, not just
  // when the remotes advertise nothing.
  if (branches.empty()) return fail(kMsgNoRemoteBranches);
  return branches;
}

BranchesLoaded load_branches(const GitContext& git, const std::string& path, const std::string& token) {
  // The braces fill result, authors, path and token in declaration order; authors start empty and
  // stay so if the listing failed.
  BranchesLoaded loaded{list_remote_branches(git, path), {}, path, token};
  if (loaded.result) {
    // Authors only help the form; a repository without commits simply offers none.
    if (Result<std::vector<Author>> authors = read_authors(git, path, "HEAD")) loaded.authors = std::move(*authors);
  }
  return loaded;
}

void run_branch_listing(BranchJob job) {
  BranchesLoaded loaded = load_branches(job.git, job.path, job.token);
  job.sender(std::move(loaded));
}

std::string branches_result_json(const std::string& token, const std::string& path,
                                 const Result<std::vector<Branch>>& result, const std::vector<Author>& authors) {
  // The root is looked up from the path here because the message does not carry it. A failed
  // lookup is no error: the requested path takes its place below.
  Result<std::string> root = repository_root_key(path);
  std::string json;
  JsonWriter writer(json);
  writer.begin_object();
  writer.key("token").string(token);
  writer.key("path").string(path);
  writer.key("repository_path").string(root ? *root : path);
  writer.key("branches").begin_array();
  // A failed result has no list to read, so the loop is skipped, while the array is still opened
  // and closed to keep the key present.
  if (result) {
    for (const Branch& branch : *result) {
      writer.begin_object().key("remote").string(branch.remote).key("branch").string(branch.branch).end_object();
    }
  }
  writer.end_array();
  writer.key("authors").begin_array();
  if (result) {
    for (const Author& author : authors) {
      writer.begin_object().key("name").string(author.name).key("email").string(author.email).end_object();
    }
  }
  writer.end_array();
  // The key is written in both cases; an empty string stands for success.
  writer.key("error").string(result ? std::string() : result.error());
  writer.end_object();
  return json;
}

std::string branches_result_json(const BranchesLoaded& loaded) {
  return branches_result_json(loaded.token, loaded.path, loaded.result, loaded.authors);
}

}  // namespace bb
