/*
 * Answers one history job in two independent parts: the link base derived from the remote's URL,
 * and the commit and author lists for a tip. The lists take two steps: a log read picks the ids,
 * then read_commits fetches the records for just those ids. A failure in the lists travels as a
 * message inside HistoryLoaded, so run_history has something to send either way.
 */
#include "core/git/history_reader.h"

#include <algorithm>

#include "core/git/author_reader.h"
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
  // "HEAD" merely fills the branch argument, so the answer depends on the remote's name.
  if (!is_valid_remote_and_branch(remote, "HEAD")) return std::nullopt;
  Result<std::string> output = run_git_stdout(git, path, {"remote", "get-url", "--", remote});
  if (!output || !is_valid_utf8(*output)) return std::nullopt;
  // git ends its output with a newline, a control character that is_clean_url would refuse, so it
  // has to go first.
  std::string_view url = *output;
  while (url.ends_with('\n')) url.remove_suffix(1);
  if (!is_clean_url(url)) return std::nullopt;
  return derive_web_base(trim_unicode_whitespace(url));
}

Result<HistoryLists> load_history_lists(const GitContext& git, const std::string& path, const std::string& tip,
                                        const std::vector<Author>& ignored_authors, bool with_authors) {
  if (!is_commit_id(tip)) return fail(kMsgHistoryRequestInvalid);
  auto ignored = [&](const CommitRecord& commit) {
    return std::ranges::any_of(ignored_authors, [&](const Author& rule) {
      return author_matches(rule, commit.author_name, commit.author_email);
    });
  };

  // Widen the window until it holds enough commits by authors that are not ignored, or the
  // whole history.
  std::vector<std::string> recent_ids;
  std::vector<std::string> history_ids;
  // The windows run 64, 256, 1024, 4096, 16384, 65536. Each read starts again at the tip, which is
  // why both id lists are cleared before they are refilled.
  for (size_t window = kFirstLogWindow;; window = std::min(window * 4, kLargestLogWindow)) {
    Result<std::vector<CommitRecord>> log = read_log(git, path, tip, window);
    if (!log) return fail(log.error());
    recent_ids.clear();
    history_ids.clear();
    for (const CommitRecord& commit : *log) {
      if (recent_ids.size() < kRecentCommitCount) recent_ids.push_back(commit.id);
      if (history_ids.size() < kHistoryCommitCount && !ignored(commit)) history_ids.push_back(commit.id);
    }
    // A log shorter than its window has reached the end of the history. The last test is needed as
    // well: at the cap, std::min would give the same window again and the loop would not end.
    if (history_ids.size() == kHistoryCommitCount || log->size() < window || window == kLargestLogWindow) break;
  }

  HistoryLists lists;
  Result<std::vector<CommitRecord>> recent = read_commits(git, path, recent_ids);
  if (!recent) return fail(recent.error());
  lists.recent = std::move(*recent);
  Result<std::vector<CommitRecord>> history = read_commits(git, path, history_ids);
  if (!history) return fail(history.error());
  lists.history = std::move(*history);
  if (with_authors) {
    // Read from the tip rather than gathered from the window, so authors older than the window are
    // listed too.
    Result<std::vector<Author>> authors = read_authors(git, path, tip);
    if (!authors) return fail(authors.error());
    lists.authors = std::move(*authors);
  }
  return lists;
}

HistoryLoaded load_history(const HistoryJob& job) {
  HistoryLoaded loaded{job.monitor_id, job.tip, remote_web_base(job.git, job.path, job.remote),
                       NothingRequested{}, job.token, job.request_id};
  // The link base is already filled in here, and the result stays NothingRequested.
  if (job.links_only) return loaded;
  Result<HistoryLists> lists = load_history_lists(job.git, job.path, job.tip, job.ignored_authors, job.with_authors);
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
