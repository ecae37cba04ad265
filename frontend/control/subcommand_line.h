// The subcommands that control Brookbell from the command line, as typed after the program's
// name: brookbell add|list|check|pause|resume|remove|open ...
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/git/repository_scan.h"

namespace bb::control {

struct Subcommand {
  enum class Kind { add, list, check, pause, resume, remove, open };
  Kind kind = Kind::list;
  // add: repositories named one by one, folders to search for clones, and how deep.
  std::vector<std::string> paths;
  std::vector<std::string> scan_folders;
  int depth = kDefaultScanDepth;
  // add --branch REMOTE/BRANCH, as typed; every named repository watches each of them.
  std::vector<std::string> branches;
  // list --json
  bool json = false;
  // pause, resume, remove: a monitor id or a path in the repository.
  std::string target;
};

// True when `word` names a subcommand, so that the arguments are a subcommand's.
bool is_subcommand(std::string_view word);

// The subcommand of `arguments` (its name first), or the text that says what is wrong with them.
std::expected<Subcommand, std::string> parse_subcommand(const std::vector<std::string>& arguments);

}  // namespace bb::control
