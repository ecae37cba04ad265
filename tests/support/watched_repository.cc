/*
 * Sets up a bare remote, an author's clone and a user's clone in a temporary folder, and offers
 * helpers to fill and inspect them. Single commits go through the ordinary git commands, while
 * long histories are written as one fast-import stream, which avoids starting git for each commit.
 * New commits stay in the author's clone until push is called.
 */
#include "tests/support/watched_repository.h"

#include <atomic>

namespace bb::testing {

namespace fs = std::filesystem;

std::string git_in(const fs::path& repository, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {kSystemGit, "-C", repository.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return must_run(argv);
}

std::string commit_at(const fs::path& repository, std::string_view message, const CommitAuthor& author,
                      std::optional<int64_t> time) {
  // The counter is shared by all repositories in the process, so no two calls pick the same file
  // name and each commit has a change to record.
  static std::atomic<uint64_t> counter{0};
  std::string file = "file-" + std::to_string(counter++) + ".txt";
  write_file(repository / file, std::string(message) + "\n");
  git_in(repository, {"add", "--", file});
  std::vector<std::string> environment = {"GIT_AUTHOR_NAME=" + author.name, "GIT_AUTHOR_EMAIL=" + author.email};
  // Without a time git uses the current clock, so the commit id differs from run to run.
  if (time) {
    std::string date = "@" + std::to_string(*time) + " +0000";
    environment.push_back("GIT_AUTHOR_DATE=" + date);
    environment.push_back("GIT_COMMITTER_DATE=" + date);
  }
  must_run({kSystemGit, "-C", repository.string(), "commit", "-q", "--allow-empty-message", "-m", std::string(message)},
           {.working_directory = {}, .environment = environment});
  return rev_parse(repository, "HEAD");
}

std::vector<std::string> import_commits(const fs::path& repository, std::string_view branch, size_t count,
                                        int64_t first_time) {
  std::vector<ImportedCommit> commits;
  for (size_t i = 0; i < count; ++i) {
    // Times rise by one second per commit: with the default start, commit 2 is dated 1700000002.
    commits.push_back({"commit " + std::to_string(i) + "\n", {"Bulk Author", "bulk@example.com"},
                       first_time + static_cast<int64_t>(i)});
  }
  return import_commits(repository, branch, commits);
}

std::vector<std::string> import_commits(const fs::path& repository, std::string_view branch,
                                        const std::vector<ImportedCommit>& commits) {
  const size_t count = commits.size();
  std::string ref = "refs/heads/" + std::string(branch);
  // For a branch that doesn't exist yet this prints nothing, and the empty parent makes the first
  // imported commit a root.
  std::string parent = run_command({kSystemGit, "-C", repository.string(), "rev-parse", "--verify", "-q", ref})
                           .output;
  while (!parent.empty() && parent.back() == '\n') parent.pop_back();
  std::string stream;
  for (size_t i = 0; i < count; ++i) {
    const ImportedCommit& commit = commits[i];
    const std::string& message = commit.message;
    std::string when = std::to_string(commit.time) + " +0000";
    std::string who = commit.author.name + " <" + commit.author.email + "> " + when + "\n";
    // Marks start at 1, since fast-import reserves mark 0.
    stream += "commit " + ref + "\nmark :" + std::to_string(i + 1) + "\n";
    stream += "author " + who + "committer " + who;
    // The length is in bytes and must match exactly; it lets a message hold newlines or be empty.
    stream += "data " + std::to_string(message.size()) + "\n" + message;
    // Only the first commit names its parent; the later ones follow the tip that fast-import keeps
    // for the ref. With no file commands, each keeps its parent's tree.
    if (i == 0 && !parent.empty()) stream += "from " + parent + "\n";
    stream += "\n";
  }
  TempDir scratch;
  write_file(scratch / "stream", stream);
  fs::path marks = scratch / "marks";
  // The shell is needed just for the input redirection. Paths arrive as "$1" to "$3" and git as
  // "$0", so spaces or quotes in them need no escaping.
  must_run({"sh", "-c", "exec \"$0\" -C \"$1\" fast-import --quiet --export-marks=\"$2\" < \"$3\"", kSystemGit,
            repository.string(), marks.string(), (scratch / "stream").string()});
  std::vector<std::string> ids(count);
  std::string text = read_file(marks);
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    size_t space = line.find(' ');
    // Each line is a colon, the mark, a space and the id. For ":12 <id>" the space is at 3, the
    // two characters from 1 give 12, and the id goes to ids[11], whatever order the marks are
    // listed in.
    size_t mark = std::stoul(line.substr(1, space - 1));
    ids[mark - 1] = line.substr(space + 1);
    start = end == std::string::npos ? text.size() : end + 1;
  }
  // A bare repository has no .git entry and no working tree to reset.
  if (!fs::exists(repository / ".git")) return ids;
  // Keep the author's working tree in step with the branch fast-import moved.
  git_in(repository, {"reset", "-q", "--hard"});
  return ids;
}

std::map<std::string, std::string> user_visible_state(const fs::path& repository) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(repository); it != fs::recursive_directory_iterator(); ++it) {
    std::string relative = fs::relative(it->path(), repository).generic_string();
    if (relative == ".git/objects" || relative == ".git/refs/brookbell") {
      // Stops the walk from entering the folder, so nothing below it is read or recorded.
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) files[relative] = read_file(it->path());
    // is_regular_file follows links, so a link to a file was just stored with the target's
    // contents; this replaces them with the link's own target.
    if (it->is_symlink()) files[relative] = "-> " + fs::read_symlink(it->path()).string();
  }
  return files;
}

// The paths are built from dir_, which must stay declared before them in the class.
WatchedRepository::WatchedRepository(size_t initial_commits, bool shallow)
    : remote_(dir_ / "remote.git"), author_(dir_ / "author"), user_(dir_ / "user") {
  make_bare_repository(remote_);
  make_repository(author_);
  git_in(author_, {"remote", "add", "origin", remote_.string()});
  for (size_t i = 0; i < initial_commits; ++i) initial_.push_back(commit("initial " + std::to_string(i)));
  // With no commits HEAD points at nothing that could be pushed, so the user clones an empty
  // remote.
  if (initial_commits > 0) push();
  std::string source = shallow ? "file://" + remote_.string() : remote_.string();
  std::vector<std::string> clone = {kSystemGit, "clone", "-q"};
  if (shallow) clone.insert(clone.end(), {"--depth", "1"});
  clone.insert(clone.end(), {source, user_.string()});
  must_run(clone);
  git_in(user_, {"config", "user.name", "Watching User"});
  git_in(user_, {"config", "user.email", "user@example.com"});
}

void WatchedRepository::push(std::string_view branch, bool force) {
  std::vector<std::string> arguments = {"push", "-q"};
  if (force) arguments.push_back("--force");
  // Pushing HEAD to a full ref name works whatever the author's branch is called, and creates the
  // remote branch if it is absent.
  arguments.insert(arguments.end(), {"origin", "HEAD:refs/heads/" + std::string(branch)});
  git_in(author_, arguments);
}

}  // namespace bb::testing
