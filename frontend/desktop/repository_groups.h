// The list shows repositories, not monitors: monitors whose folders resolve to the same directory
// are merged into one group, ordered for display.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <vector>

namespace bb::desktop {

// One group per repository, in display order (pinned first by pin order, then newest latest
// commit first, then by name). Each group is a copy of one member's record (the member `expanded_id`
// names, else the first) with `members`, `all_branches`, `paused`, `loading`, `status`, `pinned`,
// `pin_order` and `sort_date` set for the whole group.
std::vector<QJsonObject> repository_groups(const QJsonValue& monitors, const QString& expanded_id);

// The folder a monitor's path resolves to (symbolic links followed); the path itself when it
// cannot be resolved.
QString repository_key(const QString& path);

// The root of the repository a chosen folder lies in, as the core stores monitors (and their
// ignored authors) under it: the resolved folder or the nearest folder above it holding a ".git"
// entry; the resolved folder when none does, the path itself when it cannot be resolved.
QString repository_root(const QString& path);

}  // namespace bb::desktop
