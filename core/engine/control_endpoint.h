// Where the control socket of the instance that owns one data folder lives: a socket in the
// user's runtime folder, named after the data folder, so that every program started on the same
// data folder finds the same socket and instances of different data folders never meet.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/state/result.h"

namespace bb {

struct RuntimeFolderEnvironment {
  // $XDG_RUNTIME_DIR; used when it is an absolute path.
  std::optional<std::string> xdg_runtime_dir;
  // $TMPDIR; the parent of the private fallback folder when it is absolute, else "/tmp".
  std::optional<std::string> tmpdir;
  uid_t uid = 0;
};

RuntimeFolderEnvironment runtime_folder_environment();

// The data folder as the socket's name knows it: its canonical path when it exists, else the
// absolute path with "." and ".." resolved lexically.
std::filesystem::path canonical_data_directory(const std::filesystem::path& data_directory);

// "brookbell-" and 16 hexadecimal digits of a hash of the canonical data folder, then ".sock".
std::string control_socket_name(const std::filesystem::path& canonical_data_directory);

// The socket's path. Without a usable $XDG_RUNTIME_DIR the folder is "brookbell-UID" under the
// temporary folder, created with mode 0700; one that exists must be a real folder of this user
// that nobody else may enter. Fails when no such folder can be had or the path is too long for a
// socket address.
Result<std::filesystem::path> control_socket_path(const std::filesystem::path& data_directory,
                                                  const RuntimeFolderEnvironment& environment);

}  // namespace bb
