/*
 * Answers repeated key lookups from a map, where a failed resolution is kept like a successful
 * one.
 */
#include "core/state/repository_keys.h"

#include "core/state/value_rules.h"

namespace bb {

const Result<std::string>& RepositoryKeys::of(const std::string& path) {
  auto found = keys_.find(path);
  if (found == keys_.end()) found = keys_.emplace(path, repository_root_key(path)).first;
  return found->second;
}

}  // namespace bb
