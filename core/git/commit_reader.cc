/*
 * Turns git's NUL-separated output into CommitRecords. Both readers build an argument list, run
 * git through run_git_stdout, cut the output with split_records and let parse_head fill the four
 * fields that both formats begin with; read_batch then adds the date and message. The number of
 * placeholders in a --format string, the count given to split_records and the step of the loop
 * after it must agree, so a change to one needs the other two. A failure returns only the error,
 * without the records read so far.
 */
#include "core/git/commit_reader.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "core/git/history_messages.h"
#include "core/git/repository.h"
#include "core/state/utf8.h"
#include "core/state/value_rules.h"

namespace bb {

namespace {

// The NUL-separated pieces of git's -z output, provided it ends with a NUL and holds whole
// records of `fields` pieces each.
std::optional<std::vector<std::string_view>> split_records(std::string_view output, size_t fields) {
  // The pieces are views into the caller's buffer, so the output string must outlive them.
  // "a\0b\0" is cut into "a", "b" and an empty tail.
  std::vector<std::string_view> pieces;
  while (true) {
    size_t nul = output.find('\0');
    pieces.push_back(output.substr(0, nul));
    if (nul == std::string_view::npos) break;
    output.remove_prefix(nul + 1);
  }
  // The tail after the last NUL must be empty, so output cut off in the middle of a piece is
  // refused. Empty output leaves just that tail and gives an empty list, not an error.
  if (!pieces.back().empty() || (pieces.size() - 1) % fields != 0) return std::nullopt;
  pieces.pop_back();
  return pieces;
}

// git prints an empty %ct for a committer line whose time it cannot read (too large, negative,
// not a number). Such a commit is still a commit of the branch: its time reads as 0 so that the
// check and the history go on instead of failing on it for ever.
int64_t parse_time(std::string_view text) {
  // from_chars does not accept a leading plus, so it is removed here. Without the second check
  // "+-5" would then be read as -5.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return 0;
  }
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be the number: "12x" stops before the x and gives 0, and so does a value
  // too large for int64_t.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
  return value;
}

// Fills id, author and time from the first four pieces of a record.
Result<CommitRecord> parse_head(const std::string_view* piece) {
  CommitRecord record;
  record.id = decode_utf8_lossy(piece[0]);
  if (!is_commit_id(record.id)) return fail(kMsgPrintedIdInvalid);
  record.author_name = decode_utf8_lossy(piece[1]);
  record.author_email = decode_utf8_lossy(piece[2]);
  record.time = parse_time(piece[3]);
  return record;
}

Status read_batch(const GitContext& git, const std::string& path, std::vector<std::string>::const_iterator first,
                  std::vector<std::string>::const_iterator last, std::vector<CommitRecord>& records) {
  // --no-walk=unsorted shows just the named commits and keeps them in argument order, which
  // read_commits promises to its callers. The --date option shapes %cd only; %ct stays in plain
  // seconds.
  std::vector<std::string> arguments = {"show",
                                        "--no-patch",
                                        "--no-show-signature",
                                        "--no-walk=unsorted",
                                        "-z",
                                        "--date=format-local:%Y-%m-%d %H:%M:%S %z",
                                        "--format=%H%x00%an%x00%ae%x00%ct%x00%cd%x00%B"};
  // An id that fails the check ends the batch before git is started, so a name such as HEAD is
  // refused here rather than resolved.
  for (auto id = first; id != last; ++id) {
    if (!is_commit_id(*id)) return fail(kMsgRequestedIdInvalid);
    arguments.push_back(*id);
  }
  // With "--" last, git reads what stands before it as revisions and never as file names.
  arguments.emplace_back("--");
  Result<std::string> output = run_git_stdout(git, path, arguments);
  if (!output) return fail(output.error());
  std::optional<std::vector<std::string_view>> pieces = split_records(*output, 6);
  if (!pieces) return fail(kMsgCommitRecordIncomplete);
  // split_records has made sure of whole groups of six, so at + 5 stays in range and parse_head
  // finds its four pieces.
  for (size_t at = 0; at < pieces->size(); at += 6) {
    Result<CommitRecord> record = parse_head(&(*pieces)[at]);
    if (!record) return fail(record.error());
    record->date = decode_utf8_lossy((*pieces)[at + 4]);
    record->message = decode_utf8_lossy((*pieces)[at + 5]);
    records.push_back(std::move(*record));
  }
  return {};
}

}  // namespace

Result<std::vector<CommitRecord>> read_commits(const GitContext& git, const std::string& path,
                                               const std::vector<std::string>& ids) {
  std::vector<CommitRecord> records;
  records.reserve(ids.size());
  for (auto first = ids.begin(); first != ids.end();) {
    // The distance is compared first so that the iterator never moves past the end: 600 ids go out
    // as 256, 256 and 88.
    auto last = ids.end() - first > static_cast<std::ptrdiff_t>(kCommitBatchSize) ? first + kCommitBatchSize
                                                                                   : ids.end();
    if (Status read = read_batch(git, path, first, last, records); !read) return fail(read.error());
    first = last;
  }
  return records;
}

Result<std::vector<CommitRecord>> read_log(const GitContext& git, const std::string& path,
                                           const std::string& revision, std::optional<size_t> max_count) {
  std::vector<std::string> arguments = {"log", "-z", "--no-show-signature", "--format=%H%x00%an%x00%ae%x00%ct"};
  if (max_count) arguments.push_back("--max-count=" + std::to_string(*max_count));
  // The revision is not checked with is_commit_id, so names such as HEAD work here, unlike in
  // read_commits.
  arguments.push_back(revision);
  arguments.emplace_back("--");
  Result<std::string> output = run_git_stdout(git, path, arguments);
  if (!output) return fail(output.error());
  std::optional<std::vector<std::string_view>> pieces = split_records(*output, 4);
  if (!pieces) return fail(kMsgCommitRecordIncomplete);
  std::vector<CommitRecord> records;
  records.reserve(pieces->size() / 4);
  for (size_t at = 0; at < pieces->size(); at += 4) {
    Result<CommitRecord> record = parse_head(&(*pieces)[at]);
    if (!record) return fail(record.error());
    records.push_back(std::move(*record));
  }
  return records;
}

}  // namespace bb
