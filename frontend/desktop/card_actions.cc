/*
 * Translates an action on a repository card into messages for the core, which the caller gets back
 * as a list. Pin and pause exist only as toggles, so the wanted state is worked out first and
 * members already in it are left out.
 */
#include "frontend/desktop/card_actions.h"

#include <QJsonArray>
#include <QSet>

#include "frontend/desktop/text_helpers.h"

namespace bb::desktop {

QList<QJsonObject> card_action_messages(const QJsonObject& group, const QString& action) {
  const QJsonArray members = group.value(QStringLiteral("members")).toArray();
  QList<QJsonObject> messages;
  const auto send = [&](const char* type, const QJsonObject& member) {
    messages.append({{"type", QLatin1String(type)}, {"id", string_or_empty(member, QStringLiteral("id"))}});
  };
  if (action == QLatin1String("pin")) {
    const bool pin = !group.value(QStringLiteral("pinned")).toBool();
    QSet<QString> paths;
    for (const QJsonValue& value : members) {
      const QJsonObject member = value.toObject();
      const QString path = string_or_empty(member, QStringLiteral("path"));
      // Members of one path share their pin, so a second toggle would undo the first. Unpinned
      // members a, a and b give two messages, one for each path.
      if (member.value(QStringLiteral("pinned")).toBool() == pin || paths.contains(path)) continue;
      paths.insert(path);
      send("toggle_pin", member);
    }
  } else if (action == QLatin1String("pause")) {
    const bool pause = !group.value(QStringLiteral("paused")).toBool();
    for (const QJsonValue& value : members) {
      const QJsonObject member = value.toObject();
      // In a group with one paused and one running member, pausing messages only the running one;
      // a toggle would resume the other.
      if (member.value(QStringLiteral("paused")).toBool() != pause) send("toggle_pause", member);
    }
  } else if (action == QLatin1String("remove")) {
    for (const QJsonValue& value : members) send("remove_monitor", value.toObject());
  }
  return messages;
}

}  // namespace bb::desktop
