// One commit as the core shows and announces it.
#pragma once

#include <cstdint>
#include <string>

namespace bb {

struct CommitRecord {
  std::string id;
  std::string author_name;
  std::string author_email;
  // Committer date in local time, "2024-05-01 09:30:00 +0800"; empty when read from the log.
  std::string date;
  // The raw message exactly as git prints it; empty when read from the log.
  std::string message;
  // Committer time, seconds since the epoch.
  int64_t time = 0;
  bool operator==(const CommitRecord&) const = default;
};

}  // namespace bb
