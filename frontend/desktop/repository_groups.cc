/*
 * Turns the flat list of monitor records into one record per folder, ready to show.
 * repository_groups buckets the records by repository_key, sorts each bucket newest first, lets
 * make_group fold it into a single JSON object, and then sorts those objects by the fields
 * make_group wrote. The bucket has to be sorted before it is folded, because make_group reads its
 * front element as the newest. repository_root stands apart from this path and shares only the key
 * lookup.
 */
#include "frontend/desktop/repository_groups.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QJsonValue>
#include <QLocale>

#include <algorithm>
#include <limits>
#include <map>

#include "frontend/desktop/layout_helpers.h"
#include "frontend/desktop/page_colors.h"
#include "frontend/desktop/text_helpers.h"

namespace bb::desktop {
namespace {

// Seconds since 1970 of a commit date; missing or unparseable dates sort as the earliest.
qint64 date_rank(const QString& date) {
  const std::optional<QDateTime> parsed = parse_commit_date(date);
  return parsed ? parsed->toSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

// A record without a latest_commit object gives an empty object here rather than an error, so such
// a monitor ranks among the oldest.
QString latest_date(const QJsonObject& monitor) {
  return string_or_empty(monitor.value(QStringLiteral("latest_commit")).toObject(),
                         QStringLiteral("date"));
}

// The collator is built on the first call and then kept, so a default locale set later does not
// change the order. Numeric mode puts "fix-2" before "fix-10", and letter case is ignored.
QCollator& standard_order() {
  static QCollator collator = [] {
    // Qt compares plainly in the C locale, without numeric order; any real locale has it.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator made(locale);
    made.setNumericMode(true);
    made.setCaseSensitivity(Qt::CaseInsensitive);
    return made;
  }();
  return collator;
}

// Needs a non-empty list, since it takes front(), and expects it sorted newest first. Fields not
// set below, such as the name, come from the chosen member.
QJsonObject make_group(const std::vector<QJsonObject>& members, const QString& expanded_id) {
  const auto chosen = std::find_if(members.begin(), members.end(), [&](const QJsonObject& m) {
    return !expanded_id.isEmpty() && string_or_empty(m, QStringLiteral("id")) == expanded_id;
  });
  QJsonObject group = chosen != members.end() ? *chosen : members.front();

  QJsonArray member_list;
  QStringList branches;
  bool all_paused = true;
  bool any_loading = false;
  QString status;
  for (const QJsonObject& member : members) {
    member_list.append(member);
    branches.append(string_or_empty(member, QStringLiteral("branch")));
    // The group is paused only if no member is still active: with one of two members paused, the
    // result is false. Loading works the other way round, where one member is enough.
    all_paused = all_paused && member.value(QStringLiteral("paused")).toBool();
    any_loading = any_loading || member.value(QStringLiteral("loading")).toBool();
    // The first non-empty status wins, which in this order is the one of the newest member that
    // has any.
    if (status.isEmpty()) status = string_or_empty(member, QStringLiteral("status"));
  }
  // Pinning and sort date come from the newest member, not from the chosen one, so expanding
  // another member does not move the group by pin or date.
  const QJsonObject& first = members.front();
  group.insert(QStringLiteral("members"), member_list);
  group.insert(QStringLiteral("all_branches"), branches.join(QStringLiteral("  ·  ")));
  group.insert(QStringLiteral("paused"), all_paused);
  group.insert(QStringLiteral("loading"), any_loading);
  group.insert(QStringLiteral("status"), status);
  group.insert(QStringLiteral("pinned"), first.value(QStringLiteral("pinned")).toBool(false));
  // A pin order that is missing or not a number becomes the largest qint64, which places the group
  // behind those with a smaller order.
  const QJsonValue pin_order = first.value(QStringLiteral("pin_order"));
  group.insert(QStringLiteral("pin_order"),
               pin_order.isDouble() ? pin_order
                                    : QJsonValue(std::numeric_limits<qint64>::max()));
  group.insert(QStringLiteral("sort_date"), latest_date(first));
  return group;
}

qint64 pin_order_of(const QJsonObject& group) {
  const QJsonValue value = group.value(QStringLiteral("pin_order"));
  // Very large orders lose precision in a double; toInteger keeps the unpinned maximum exact.
  return value.toInteger(std::numeric_limits<qint64>::max());
}

}  // namespace

QString repository_key(const QString& path) {
  // canonicalFilePath is empty for a path that does not exist. The text itself then serves as key,
  // so two spellings of a missing folder stay separate groups.
  const QString resolved = QFileInfo(path).canonicalFilePath();
  return resolved.isEmpty() ? path : resolved;
}

QString repository_root(const QString& path) {
  const QString resolved = repository_key(path);
  if (!QFileInfo(resolved).isDir()) return resolved;
  // Starts with the folder itself and climbs until a marker is found or cdUp fails at the top.
  // With /a/b/.git present, /a/b/c/d gives /a/b.
  for (QDir folder(resolved);;) {
    // Any entry counts, even a dangling link, as for git's own search.
    const QFileInfo marker(folder.filePath(QStringLiteral(".git")));
    if (marker.exists() || marker.isSymLink()) return folder.path();
    if (!folder.cdUp()) return resolved;
  }
}

std::vector<QJsonObject> repository_groups(const QJsonValue& monitors, const QString& expanded_id) {
  // Keeps the order in which folders first appear, which the map, sorted by path, would lose. The
  // stable sort at the end falls back on it for full ties.
  std::vector<QString> keys;
  std::map<QString, std::vector<QJsonObject>> members;
  for (const QJsonValue& value : monitors.toArray()) {
    const QJsonObject monitor = value.toObject();
    const QString key = repository_key(string_or_empty(monitor, QStringLiteral("path")));
    auto [entry, added] = members.try_emplace(key);
    if (added) keys.push_back(key);
    entry->second.push_back(monitor);
  }

  std::vector<QJsonObject> groups;
  groups.reserve(keys.size());
  for (const QString& key : keys) {
    std::vector<QJsonObject>& list = members[key];
    // Newest commit first; equal or missing dates are settled by branch name.
    std::stable_sort(list.begin(), list.end(), [](const QJsonObject& a, const QJsonObject& b) {
      const qint64 date_a = date_rank(latest_date(a));
      const qint64 date_b = date_rank(latest_date(b));
      if (date_a != date_b) return date_a > date_b;
      return standard_order().compare(string_or_empty(a, QStringLiteral("branch")),
                                      string_or_empty(b, QStringLiteral("branch"))) < 0;
    });
    groups.push_back(make_group(list, expanded_id));
  }

  // Pin order counts only between two pinned groups. Pinned groups with orders 2 and 1 and an
  // unpinned one committed to today come out as 1, 2, unpinned.
  std::stable_sort(groups.begin(), groups.end(), [](const QJsonObject& a, const QJsonObject& b) {
    const bool pinned_a = a.value(QStringLiteral("pinned")).toBool();
    const bool pinned_b = b.value(QStringLiteral("pinned")).toBool();
    if (pinned_a != pinned_b) return pinned_a;
    if (pinned_a) {
      const qint64 order_a = pin_order_of(a);
      const qint64 order_b = pin_order_of(b);
      if (order_a != order_b) return order_a < order_b;
    }
    const qint64 date_a = date_rank(string_or_empty(a, QStringLiteral("sort_date")));
    const qint64 date_b = date_rank(string_or_empty(b, QStringLiteral("sort_date")));
    if (date_a != date_b) return date_a > date_b;
    return standard_order().compare(string_or_empty(a, QStringLiteral("name")),
                                    string_or_empty(b, QStringLiteral("name"))) < 0;
  });
  return groups;
}

}  // namespace bb::desktop
