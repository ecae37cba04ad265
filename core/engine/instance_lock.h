// One running instance per data directory: an exclusive advisory lock on "instance.lock", held
// for the life of the process and released by the system when it ends.
#pragma once

#include <filesystem>
#include <string>

#include "core/state/unique_fd.h"

namespace bb {

class InstanceLock {
 public:
  enum class Outcome { acquired, held_elsewhere, cannot_open };

  // Opens (creating it when missing) and locks data_directory/instance.lock.
  static InstanceLock acquire(const std::filesystem::path& data_directory);

  Outcome outcome() const { return outcome_; }

 private:
  InstanceLock(Outcome outcome, UniqueFd file) : outcome_(outcome), file_(std::move(file)) {}
  Outcome outcome_;
  UniqueFd file_;
};

}  // namespace bb
