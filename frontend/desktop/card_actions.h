// What an action on a repository's card asks of the core. A card stands for every monitor of its
// repository (all that resolve to one folder), so its actions reach each of them.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace bb::desktop {

// The messages for `action` ("pin", "pause" or "remove") on `group` (see repository_groups):
// - pin: the group is pinned when its first member is; each repository path whose pin state
//   differs from the one wanted is toggled once (monitors of one path share their pin);
// - pause: the group is paused only when every member is; each member not yet in the wanted
//   state is toggled;
// - remove: every member is removed.
// Anything else asks for nothing.
QList<QJsonObject> card_action_messages(const QJsonObject& group, const QString& action);

}  // namespace bb::desktop
