// The texts of the tray icon, composed from a view model: the title (latest commit, as the user's
// field choices say), the tooltip and the accessible description.
#pragma once

#include <QJsonObject>
#include <QString>

#include <cstdint>

namespace bb::desktop {

// "idle", "checking" or "unread"; anything else in `status_icon` counts as "idle".
QString icon_state_of(const QJsonObject& view);
std::uint64_t unread_count_of(const QJsonObject& view);

// `latest_update` with `branch_name` taken from its monitor when the monitor is known; an empty
// object when there is no latest update.
QJsonObject latest_of(const QJsonObject& view);

// One or two lines ("\n" between); empty when the latest commit is not to be shown.
QString compose_title(const QJsonObject& view);

// "%lu 条未读提交", "正在检查更新" or "监控中", translated.
QString state_text(const QString& icon_state, std::uint64_t unread_count);

// Longest repository, branch, author or date text the tooltip shows (grapheme clusters).
inline constexpr int kTooltipFieldLength = 80;

// The latest commit's repository / branch, author and date, or "Brookbell"; then the state text.
QString compose_tooltip(const QJsonObject& view);
// The tooltip as the tray gets it. StatusNotifierItem hosts show the text as it is; Qt shows an
// XEmbed icon's tooltip as rich text whenever its first line looks like a tag, so there it is
// always rich text with every character escaped, which reads as the plain text.
QString tray_tooltip_text(const QString& plain, bool status_notifier_host);

// The tooltip and the state text joined as one sentence for assistive technology.
QString compose_accessible_text(const QJsonObject& view);

}  // namespace bb::desktop
