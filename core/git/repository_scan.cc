/*
 * Finds working trees by a depth-first walk from the resolved start folder. list_folder reads a
 * folder once and reports both what it is and which subfolders are worth entering; walk records it
 * and descends. Only the start folder can make the search fail, and the result is sorted at the
 * end because readdir gives no fixed order.
 */
#include "core/git/repository_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/state/message_keys.h"

namespace bb {
namespace {

// Folders that hold tools' downloads and caches, never a clone the user works in, and that can be
// huge: walking them would only cost time.
constexpr std::array<std::string_view, 11> kNeverEntered = {
    ".git", "node_modules", "bower_components", "jspm_packages", "__pycache__", ".venv",
    ".tox",  ".cache",       ".hg",              ".svn",          ".bzr"};

// Closing the stream also closes the descriptor that fdopendir took over.
struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

bool is_directory(const std::filesystem::path& parent, const dirent& entry) {
  // Some file systems leave the type unknown, and then lstat decides. It reports on a link itself,
  // so a link to a folder does not count as one.
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
  struct stat info;
  return ::lstat((parent / entry.d_name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

struct Listing {
  bool has_git = false;
  bool looks_bare = false;
  std::vector<std::string> subfolders;
};

// Reads one folder; nothing when it cannot be opened. Links are never followed, the folder itself
// included, so that a link put there meanwhile cannot lead the walk elsewhere.
std::optional<Listing> list_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
  // fdopendir takes over the descriptor only when it succeeds, so after a failure it must be
  // closed here.
  if (!dir) {
    ::close(fd);
    return std::nullopt;
  }
  Listing listing;
  bool head = false, objects = false, refs = false;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Any kind of entry counts, file or folder, and it is not added to the subfolders.
    if (name == ".git") {
      listing.has_git = true;
      continue;
    }
    const bool directory = is_directory(folder, *entry);
    if (name == "HEAD") head = !directory;
    if (name == "objects") objects = directory;
    if (name == "refs") refs = directory;
    if (directory && std::ranges::find(kNeverEntered, name) == kNeverEntered.end()) {
      listing.subfolders.emplace_back(name);
    }
  }
  // All three entries must be there, with HEAD not a folder; a ".git" entry outweighs them.
  listing.looks_bare = !listing.has_git && head && objects && refs;
  return listing;
}

void walk(const std::filesystem::path& folder, int levels_left, std::vector<std::filesystem::path>& found) {
  std::optional<Listing> listing = list_folder(folder);
  if (!listing || listing->looks_bare) return;
  // Recorded before the depth is checked, so depth 0 still examines the start folder. The walk
  // goes on below a clone to reach nested ones.
  if (listing->has_git) found.push_back(folder);
  if (levels_left == 0) return;
  for (const std::string& name : listing->subfolders) walk(folder / name, levels_left - 1, found);
}

}  // namespace

Result<std::vector<std::filesystem::path>> find_clones(const std::filesystem::path& folder, int depth) {
  std::error_code error;
  const std::filesystem::path root = std::filesystem::canonical(folder, error);
  // The extra list_folder is what turns an unreadable start into an error, since walk would pass
  // over it silently.
  if (error || !std::filesystem::is_directory(root, error) || !list_folder(root)) {
    return fail(std::string(kFolderUnreadable));
  }
  std::vector<std::filesystem::path> found;
  walk(root, std::max(depth, 0), found);
  // Compares raw bytes because path's own operator< goes by component: "/x y" sorts before "/x/y"
  // here, but after it there.
  std::ranges::sort(found, [](const auto& a, const auto& b) { return a.native() < b.native(); });
  return found;
}

}  // namespace bb
