// Repository keys of paths, each resolved on disk once for the length of one operation. Saving
// a form checks the monitors of the repository and then the whole configuration, and each check
// needs every monitor's key: with hundreds of monitors that was most of a save's time. Keep one
// only as long as the folders may be taken to stay as they are: one command, one save.
#pragma once

#include <string>
#include <unordered_map>

#include "core/state/result.h"

namespace bb {

class RepositoryKeys {
 public:
  // repository_root_key of `path`, resolved the first time it is asked for.
  const Result<std::string>& of(const std::string& path);

 private:
  std::unordered_map<std::string, Result<std::string>> keys_;
};

}  // namespace bb
