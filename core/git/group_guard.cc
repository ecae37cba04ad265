/*
 * Works out two places for the guard from the running binary's own path and takes the first that
 * holds an executable file; the answer is kept for the life of the process.
 */
#include "core/git/group_guard.h"

#include <unistd.h>

#include <system_error>

#ifndef BROOKBELL_GIT_GUARD_FROM_BINDIR
#define BROOKBELL_GIT_GUARD_FROM_BINDIR "../libexec/brookbell/brookbell-git-guard"
#endif

namespace bb {
namespace {

constexpr const char* kGuardName = "brookbell-git-guard";

std::optional<std::filesystem::path> find_guard() {
  std::error_code error;
  // This link names the binary itself, whatever the working directory or argv[0] say.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  const std::filesystem::path folder = program.parent_path();
  for (const std::filesystem::path& candidate :
       {folder / kGuardName, (folder / BROOKBELL_GIT_GUARD_FROM_BINDIR).lexically_normal()}) {
    if (std::filesystem::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace

const std::optional<std::filesystem::path>& group_guard_program() {
  // An empty answer is kept too, so a guard installed later goes unseen until a restart.
  static const std::optional<std::filesystem::path> guard = find_guard();
  return guard;
}

}  // namespace bb
