/*
 * Has a shell script build a tree of clones, then loads the two lists the script leaves beside it.
 * The expected pairs have the same shape as those watched_pairs draws from a JSON document, so a
 * test can compare the two sets directly.
 */
#include "tests/support/clone_tree.h"

#include <sstream>

#include "tests/support/build_paths.h"
#include "tests/support/git_fixture.h"
#include "tests/support/temp_dir.h"

namespace bb::testing {
namespace {

// A missing key and a value that is not a string both give an empty string.
std::string text_of(const JsonValue& value, std::string_view key) {
  const JsonValue* member = value.find(key);
  return member != nullptr && member->as_string() != nullptr ? *member->as_string() : std::string();
}

}  // namespace

CloneTree make_clone_tree(const std::filesystem::path& root, size_t plain, bool special) {
  const std::filesystem::path script = source_dir() / "scripts" / "lib" / "clone_tree.sh";
  // The word after the script text becomes $0, so the script path is $1 and root is $2. Passed as
  // arguments, paths with spaces stay whole.
  must_run({"bash", "-c", R"(set -e; source "$1"; make_clone_tree "$2" "$3" "$4")", "bash", script.string(),
            root.string(), std::to_string(plain), special ? "special" : ""});
  const std::filesystem::path canonical = std::filesystem::canonical(root);
  CloneTree tree{canonical / "tree", {}, {}};
  std::istringstream expected(read_file(canonical / "expected.tsv"));
  for (std::string line; std::getline(expected, line);) {
    const size_t tab = line.find('\t');
    // For example, "/r/a", a tab and "origin/main" become the pair {"/r/a", "origin/main"}.
    tree.expected.emplace(line.substr(0, tab), line.substr(tab + 1));
  }
  std::istringstream skipped(read_file(canonical / "skipped.txt"));
  for (std::string line; std::getline(skipped, line);) tree.skipped.push_back(line);
  return tree;
}

std::set<WatchedPair> watched_pairs(const JsonValue& document) {
  std::set<WatchedPair> pairs;
  const JsonValue* monitors = document.find("monitors");
  // A document without a monitors array watches nothing, which is no error here.
  if (monitors == nullptr || monitors->as_array() == nullptr) return pairs;
  for (const JsonValue& monitor : *monitors->as_array()) {
    // A view names the branch "branch_name"; the state file names it "branch".
    std::string branch = monitor.find("branch_name") != nullptr ? text_of(monitor, "branch_name") : text_of(monitor, "branch");
    pairs.emplace(text_of(monitor, "path"), text_of(monitor, "remote") + "/" + branch);
  }
  return pairs;
}

}  // namespace bb::testing
