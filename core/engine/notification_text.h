// The title and body of the notification that announces new commits.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/git/commit_record.h"
#include "core/state/config.h"

namespace bb {

struct NotificationText {
  std::string title;
  std::string body;
};

// The message of the newest commit is cut to this many Unicode scalar values.
inline constexpr size_t kNotificationMessageLimit = 800;

// `kept` holds the commits to announce, newest first; it must not be empty.
NotificationText new_commits_notification(std::string_view language, const Monitor& monitor,
                                          const std::vector<CommitRecord>& kept);

// The first `limit` Unicode scalar values of UTF-8 text.
std::string first_scalar_values(std::string_view text, size_t limit);

}  // namespace bb
