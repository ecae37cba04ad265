/*
 * Works out where the control socket of a data folder lives, so that an instance and its clients
 * arrive at the same path independently. The folder comes from the environment and the file name
 * from a hash of the data folder's canonical path. Different data folders thus get their own
 * sockets, while different spellings of one folder share a socket.
 */
#include "core/engine/control_endpoint.h"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "core/state/message_keys.h"

namespace bb {
namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

// Unset, empty and relative values all count as absent.
bool is_absolute(const std::optional<std::string>& path) { return path && !path->empty() && path->front() == '/'; }

// FNV-1a, 64 bits: stable across builds and machines, and plenty to tell data folders apart.
uint64_t fnv1a(std::string_view bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
  return hash;
}

// The fallback folder must be ours alone: a folder (not a link to one) of this user that others
// can neither enter nor change, else another user could put a socket of their own in our way.
Status private_folder(const std::filesystem::path& folder, uid_t uid) {
  // An existing folder is fine at this point; the checks below decide whether it can be used.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(std::string(kControlSocketUnavailable));
  struct stat info;
  // lstat does not follow links, so a link to a folder fails S_ISDIR. The mask 077 covers group
  // and others: mode 0750 leaves 050 and is refused, 0700 leaves 0.
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid ||
      (info.st_mode & 077) != 0) {
    return fail(std::string(kControlSocketUnavailable));
  }
  return {};
}

}  // namespace

RuntimeFolderEnvironment runtime_folder_environment() {
  return {variable("XDG_RUNTIME_DIR"), variable("TMPDIR"), ::geteuid()};
}

std::filesystem::path canonical_data_directory(const std::filesystem::path& data_directory) {
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::canonical(data_directory, error);
  if (!error) return canonical;
  // Reached when the folder cannot be resolved, for example because it does not exist yet; links
  // then stay unresolved.
  std::filesystem::path absolute = std::filesystem::absolute(data_directory, error);
  return (error ? data_directory : absolute).lexically_normal();
}

std::string control_socket_name(const std::filesystem::path& canonical_data_directory) {
  static constexpr char kDigits[] = "0123456789abcdef";
  uint64_t hash = fnv1a(canonical_data_directory.native());
  std::string name = "brookbell-";
  // Writes the highest four bits first, giving 16 digits with leading zeros kept, so the name is
  // always 31 characters long.
  for (int shift = 60; shift >= 0; shift -= 4) name += kDigits[(hash >> shift) & 0xf];
  return name + ".sock";
}

Result<std::filesystem::path> control_socket_path(const std::filesystem::path& data_directory,
                                                  const RuntimeFolderEnvironment& environment) {
  std::filesystem::path folder;
  if (is_absolute(environment.xdg_runtime_dir)) {
    folder = *environment.xdg_runtime_dir;
  } else {
    std::filesystem::path parent = is_absolute(environment.tmpdir) ? *environment.tmpdir : "/tmp";
    // User 1000 without a usable TMPDIR gets /tmp/brookbell-1000; the number keeps users of a
    // shared folder apart.
    folder = parent / ("brookbell-" + std::to_string(environment.uid));
    if (Status made = private_folder(folder, environment.uid); !made) return fail(made.error());
  }
  std::filesystem::path path = folder / control_socket_name(canonical_data_directory(data_directory));
  // Leaves room for the closing zero. Where sun_path has 108 bytes, as on Linux, the folder may
  // take up to 75.
  if (path.native().size() >= sizeof(sockaddr_un{}.sun_path)) return fail(std::string(kControlSocketUnavailable));
  return path;
}

}  // namespace bb
