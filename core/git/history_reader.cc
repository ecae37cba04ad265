#include "core/git/history_reader.h"

#include <algorithm>

#include "core/git/author_identity.h"
#include "core/git/commit_reader.h"
#include "core/git/history_messages.h"
#include "core/git/repository.h"
#include "core/git/web_link.h"
#include "core/state/utf8.h"
#include "core/state/value_rules.h"

namespace bb {

namespace {

// A URL with line breaks, other control characters or backslashes is never turned into a link.
bool is_clean_url(std::string_view url) {
  return !has_control_character(url) && url.find('\\') == std::string_view::npos;
}

}  // namespace

std::optional<std::string> remote_web_base(const GitContext& git, const std::string& path, const std::string& remote) {
  if (!is_valid_remote_and_branch(remote, "HEAD")) return std::nullopt;
  Result<std::string> output = run_git_stdout(git, path, {"remote", "get-url", "--", remote});
  if (!output || !is_valid_utf8(*output)) return std::nullopt;
  std::string_view url = *output;
  while (url.ends_with('\n')) url.remove_suffix(1);
  if (!is_clean_url(url)) return std::nullopt;
  return derive_web_base(trim_unicode_whitespace(url));
}

Result<HistoryLists> load_history_lists(const GitContext& git, const std::string& path, const std::string& tip,
                                        const std::vector<Author>& ignored_authors) {
  if (!is_commit_id(tip)) return fail(kMsgHistoryRequestInvalid);
  HistoryLists lists;

  Result<std::string> newest = run_git_stdout(
      git, path, {"rev-list", "--date-order", "--max-count=" + std::to_string(kRecentCommitCount), tip, "--"});
  if (!newest) return fail(newest.error());
  std::vector<std::string> recent_ids;
  const std::string newest_text = decode_utf8_lossy(*newest);
  for (std::string_view line : split_lines(newest_text)) recent_ids.emplace_back(line);
  Result<std::vector<CommitRecord>> recent = read_commits(git, path, recent_ids);
  if (!recent) return fail(recent.error());
  lists.recent = std::move(*recent);

  Result<std::vector<CommitRecord>> log = read_log(git, path, tip);
  if (!log) return fail(log.error());
  lists.authors = distinct_authors(*log);

  std::erase_if(*log, [&](const CommitRecord& commit) {
    return std::any_of(ignored_authors.begin(), ignored_authors.end(), [&](const Author& rule) {
      return author_matches(rule, commit.author_name, commit.author_email);
    });
  });
  std::sort(log->begin(), log->end(), [](const CommitRecord& a, const CommitRecord& b) {
    return a.time != b.time ? a.time > b.time : a.id < b.id;
  });
  std::vector<std::string> history_ids;
  for (size_t i = 0; i < log->size() && i < kHistoryCommitCount; ++i) history_ids.push_back((*log)[i].id);
  Result<std::vector<CommitRecord>> history = read_commits(git, path, history_ids);
  if (!history) return fail(history.error());
  lists.history = std::move(*history);
  return lists;
}

HistoryLoaded load_history(const HistoryJob& job) {
  HistoryLoaded loaded{job.monitor_id, job.tip, remote_web_base(job.git, job.path, job.remote),
                       NothingRequested{}, job.token, job.request_id};
  if (job.links_only) return loaded;
  Result<HistoryLists> lists = load_history_lists(job.git, job.path, job.tip, job.ignored_authors);
  if (lists) {
    loaded.result = std::move(*lists);
  } else {
    loaded.result = std::move(lists.error());
  }
  return loaded;
}

void run_history(HistoryJob job) {
  HistoryLoaded loaded = load_history(job);
  job.sender(std::move(loaded));
}

}  // namespace bb
