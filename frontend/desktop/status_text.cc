/*
 * Reads a JSON view model and composes the tray texts from it. The title and the tooltip both
 * start from `latest_of`, while the tooltip and the accessible text take their state wording from
 * `state_text`. Absent or wrongly typed values fall back to defaults instead of failing, so even
 * an empty view gives a usable tooltip and an empty title.
 */
#include "frontend/desktop/status_text.h"

#include <QJsonArray>
#include <QLocale>
#include <QStringList>

#include "frontend/desktop/catalog.h"
#include "frontend/desktop/plain_tool_tips.h"
#include "frontend/desktop/text_helpers.h"

namespace bb::desktop {
namespace {

// The first monitor with the id wins. An empty id matches nothing, so an update without an id is
// not paired with a monitor that lacks one too.
QJsonObject monitor_with_id(const QJsonObject& view, const QString& id) {
  for (const QJsonValue& value : view.value("monitors").toArray()) {
    QJsonObject monitor = value.toObject();
    if (!id.isEmpty() && string_or_empty(monitor, "id") == id) return monitor;
  }
  return {};
}

// "team/feature/login" gives "login"; a name without a slash is returned whole.
QString last_path_component(const QString& branch) {
  const qsizetype slash = branch.lastIndexOf(u'/');
  return slash < 0 ? branch : branch.mid(slash + 1);
}

}  // namespace

QString icon_state_of(const QJsonObject& view) {
  QString state = string_or_empty(view, "status_icon");
  if (state == "checking" || state == "unread") return state;
  return QStringLiteral("idle");
}

std::uint64_t unread_count_of(const QJsonObject& view) {
  const double count = view.value("unread_count").toDouble();
  // Missing, non-numeric and negative counts all become 0, and a negative double never reaches the
  // unsigned cast.
  return count > 0 ? static_cast<std::uint64_t>(count) : 0;
}

QJsonObject latest_of(const QJsonObject& view) {
  QJsonValue value = view.value("latest_update");
  if (!value.isObject()) return {};
  QJsonObject latest = value.toObject();
  QJsonObject monitor = monitor_with_id(view, string_or_empty(latest, "monitor_id"));
  // `branch_display_name` prefers this entry to the raw `branch`, so the title follows the
  // monitor's name. The tooltip reads `branch` itself and is unaffected.
  if (!monitor.isEmpty()) latest.insert("branch_name", branch_display_name(monitor));
  return latest;
}

QString compose_title(const QJsonObject& view) {
  const QJsonObject latest = latest_of(view);
  const QJsonObject settings = view.value("settings").toObject();
  // A missing switch counts as off, whereas a missing flag in `menu_bar_fields` counts as on.
  if (latest.isEmpty() || !settings.value("show_latest_commit").toBool()) return {};
  const QJsonObject fields = settings.value("menu_bar_fields").toObject();

  QString branch = branch_display_name(latest);
  if (field_enabled(fields, "short_branch")) branch = last_path_component(branch);

  QStringList first;
  QStringList second;
  const QString name = string_or_empty(latest, "name");
  if (field_enabled(fields, "repository") && !name.isEmpty()) first << truncate_middle(name, 22);
  if (field_enabled(fields, "branch") && !branch.isEmpty()) first << truncate_middle(branch, 30);
  const QString author = string_or_empty(latest, "author");
  if (field_enabled(fields, "author") && !author.isEmpty()) second << truncate_middle(author, 24);
  if (field_enabled(fields, "time")) {
    if (auto date = parse_commit_date(string_or_empty(latest, "date"))) {
      // The commit's own offset is converted to the user's time zone; the C locale keeps the
      // digits the same in every language.
      second << QLocale::c().toString(date->toLocalTime(), QStringLiteral("HH:mm"));
    }
  }
  // A long branch needs the first line to itself.
  if (first.size() == 2 && branch.size() > 22) second.prepend(first.takeFirst());

  QStringList lines;
  for (const QStringList* line : {&first, &second}) {
    // An empty line is dropped, so the title has no stray line break when only one group has
    // content.
    if (!line->isEmpty()) lines << line->join(QStringLiteral(" · "));
  }
  return lines.join(u'\n');
}

QString state_text(const QString& icon_state, std::uint64_t unread_count) {
  if (icon_state == "unread") {
    return BBLL("%lu 条未读提交").replace(QStringLiteral("%lu"), QString::number(unread_count));
  }
  if (icon_state == "checking") return BBLL("正在检查更新");
  return BBLL("监控中");
}

QString compose_tooltip(const QJsonObject& view) {
  const QJsonObject latest = latest_of(view);
  QString head = QStringLiteral("Brookbell");
  if (!latest.isEmpty()) {
    // Each field is cut on its own line, so a huge author name or a branch full of line breaks
    // cannot make the tooltip wider or taller than a tooltip should be.
    auto field = [&latest](const char* key) {
      return truncate_middle(string_or_empty(latest, key), kTooltipFieldLength);
    };
    // All four values are substituted in one call, so a "%1" inside a branch or author name is not
    // expanded again.
    head = QStringLiteral("%1 / %2\n%3\n%4")
               .arg(field("name"), field("branch"), field("author"), field("date"));
  }
  return head + u'\n' + state_text(icon_state_of(view), unread_count_of(view));
}

QString tray_tooltip_text(const QString& plain, bool status_notifier_host) {
  return status_notifier_host ? plain : plain_as_rich_text(plain);
}

QString compose_accessible_text(const QJsonObject& view) {
  return fill(BBLL("%@，%@"),
              {compose_tooltip(view), state_text(icon_state_of(view), unread_count_of(view))});
}

}  // namespace bb::desktop
