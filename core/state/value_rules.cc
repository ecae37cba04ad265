/*
 * Decides whether identifiers, remotes, branches and ignore rules are acceptable, derives a
 * repository's key and display name from a path, and matches commit authors against rules. Nothing
 * here keeps state, and only repository_root_key touches the file system. It reports failure as a
 * message for the user, while the other checks answer with a plain bool.
 */
#include "core/state/value_rules.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "core/state/utf8.h"

namespace bb {

bool is_monitor_id(std::string_view id) {
  if (id.empty() || id.size() > 100) return false;
  for (char c : id) {
    bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                   c == '-' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

bool is_commit_id(std::string_view id) {
  if (id.size() != 40 && id.size() != 64) return false;
  for (char c : id) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

bool is_valid_remote_and_branch(std::string_view remote, std::string_view branch) {
  if (remote.empty() || remote.front() == '-' || has_control_character(remote)) return false;
  // A branch is checked less strictly than a remote: of the control characters only NUL is
  // refused, so a tab passes.
  if (branch.empty() || branch.front() == '-' || branch.find('\0') != std::string_view::npos) return false;
  return true;
}

Result<std::string> repository_root_key(std::string_view path) {
  std::string request(path);
  // realpath reads a C string, so a NUL inside would cut the path short and resolve a different
  // folder.
  if (request.find('\0') != std::string::npos) return fail("无法读取仓库目录，请重新选择");
  // Given a null buffer, realpath allocates its result with malloc, hence the free deleter.
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(request.c_str(), nullptr), &std::free);
  if (!resolved) return fail("无法读取仓库目录，请重新选择");
  std::string canonical(resolved.get());
  struct stat info;
  if (stat(canonical.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return fail("请选择 Git 仓库目录");

  std::string folder = canonical;
  while (true) {
    std::string marker = (folder == "/" ? std::string() : folder) + "/.git";
    struct stat entry;
    // lstat accepts an entry of any kind: a directory, the plain file that linked worktrees and
    // submodules have, or a symbolic link, which is not followed.
    if (lstat(marker.c_str(), &entry) == 0) return decode_utf8_lossy(folder);
    if (folder == "/") break;
    size_t slash = folder.rfind('/');
    // For "/home" the slash is at 0, and cutting there would leave an empty string; "/" instead
    // lets the loop test the root once and then end.
    folder = slash == 0 ? "/" : folder.substr(0, slash);
  }
  return decode_utf8_lossy(canonical);
}

std::string repository_display_name(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // "/" keeps its only slash above, so its last component is empty and the generic name is used.
  if (last.empty() || last == "." || last == "..") return "Git 仓库";
  return decode_utf8_lossy(last);
}

bool is_valid_ignore_rule(const Author& rule) {
  if (trim_unicode_whitespace(rule.name).empty() && trim_unicode_whitespace(rule.email).empty()) return false;
  if (rule.name.size() > kAuthorFieldLimit || rule.email.size() > kAuthorFieldLimit) return false;
  return !has_control_character(rule.name) && !has_control_character(rule.email);
}

namespace {

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

bool author_matches(const Author& rule, std::string_view commit_name, std::string_view commit_email) {
  // An e-mail that is present decides alone, even when it is blank: the name is then not looked
  // at.
  if (!rule.email.empty()) {
    return equal_ignoring_ascii_case(trim_unicode_whitespace(commit_email), trim_unicode_whitespace(rule.email));
  }
  return trim_unicode_whitespace(commit_name) == trim_unicode_whitespace(rule.name);
}

}  // namespace bb
