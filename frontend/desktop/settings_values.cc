/*
 * Turns the view model's JSON into the numbers, texts and choices a settings page displays. The
 * functions keep no state of their own: each works from its arguments, and a missing or wrongly
 * typed key ends in a fallback, an empty string or false instead of an error. The sound functions
 * share one convention, that an empty id means the custom sound. Texts passed through BBLL depend
 * on the current UI language, so they must be fetched again after it changes.
 */
#include "frontend/desktop/settings_values.h"

#include <QJsonArray>
#include <QUrl>
#include <algorithm>

#include "frontend/desktop/catalog.h"

namespace bb::desktop {

int settings_scroll_height(int page_room) {
  // Rooms up to 393 give 280 and rooms from 745 give 632; between them each pixel counts, so 636
  // gives 523.
  return std::clamp(page_room - 113, 280, 632);
}

std::optional<int> parse_setting_number(const QString& text, NumberRange range) {
  // The length limit rejects "007" and also keeps the value at 99 or less, so the sum below cannot
  // overflow.
  if (text.isEmpty() || text.size() > 2) return std::nullopt;
  int value = 0;
  for (QChar character : text) {
    // An explicit ASCII range, because QChar::isDigit() would also accept digits of other scripts,
    // such as the full-width "５".
    if (character < u'0' || character > u'9') return std::nullopt;
    value = value * 10 + (character.unicode() - u'0');
  }
  if (value < range.minimum || value > range.maximum) return std::nullopt;
  return value;
}

int stored_setting_number(const QJsonObject& settings, const char* key, NumberRange range,
                          int fallback) {
  const QJsonValue value = settings.value(QLatin1String(key));
  if (!value.isDouble()) return fallback;
  const double number = value.toDouble();
  // Compared as a double before the cast, since converting a double that does not fit an int is
  // undefined. A fraction inside the range is cut off: 15.7 gives 15.
  if (number < range.minimum || number > range.maximum) return fallback;
  return static_cast<int>(number);
}

int stored_check_interval(const QJsonObject& settings) {
  return stored_setting_number(settings, "check_interval", check_interval_range, 1);
}

int stored_history_limit(const QJsonObject& settings) {
  return stored_setting_number(settings, "history_limit", history_limit_range, 10);
}

QString interval_hint(const QJsonObject& settings) {
  return fill(BBLL("所有仓库共用，每 %ld 分钟检查一次"),
              {QString::number(stored_check_interval(settings))});
}

QList<Choice> sound_choices(const QJsonObject& settings) {
  QList<Choice> choices;
  for (const QJsonValue& entry : settings.value(QLatin1String("sound_presets")).toArray()) {
    const QJsonObject preset = entry.toObject();
    const QString id = preset.value(QLatin1String("id")).toString();
    const QString name = BBLL(preset.value(QLatin1String("name")).toString());
    // Dropping presets without an id keeps the empty id free for the custom entry below.
    if (!id.isEmpty() && !name.isEmpty()) choices.append({id, name});
  }
  if (settings.value(QLatin1String("custom_sound")).toBool()) {
    choices.append({QString(), BBLL("自定义声音")});
  }
  return choices;
}

QString selected_sound_id(const QJsonObject& settings) {
  // The custom flag wins even while a preset id is still stored.
  if (settings.value(QLatin1String("custom_sound")).toBool()) return QString();
  return settings.value(QLatin1String("sound_preset")).toString();
}

bool sound_can_be_reset(const QJsonObject& settings) {
  return settings.value(QLatin1String("custom_sound")).toBool() ||
         settings.value(QLatin1String("sound_preset")).toString() != QLatin1String("glass");
}

QString login_state_text(const QString& login_state) {
  if (login_state == QLatin1String("disabled")) return BBLL("未开启");
  if (login_state == QLatin1String("enabled")) return BBLL("已开启");
  if (login_state == QLatin1String("requires_approval")) return BBLL("等待系统批准");
  if (login_state == QLatin1String("unavailable")) return BBLL("登录项服务暂不可用");
  // Any state not named above, the empty string included, reads as still loading.
  return BBLL("正在读取登录项状态…");
}

bool login_switch_enabled(const QString& login_state) {
  return login_state == QLatin1String("disabled") || login_state == QLatin1String("enabled") ||
         login_state == QLatin1String("requires_approval");
}

QString notification_state_text(const QString& notification_status) {
  if (notification_status == QLatin1String("not_determined")) return BBLL("尚未请求授权");
  if (notification_status == QLatin1String("authorized")) return BBLL("通知已授权");
  // A freedesktop session turns notifications off only by running no notification server.
  if (notification_status == QLatin1String("disabled")) return BBLL("没有正在运行的通知服务");
  if (notification_status == QLatin1String("denied")) return BBLL("通知授权已拒绝");
  return BBLL("正在读取通知状态…");
}

QString settings_error_text(const QJsonObject& view) {
  const QString error = BBLL(view.value(QLatin1String("error")).toString());
  const QString login_error = BBLL(view.value(QLatin1String("settings"))
                                       .toObject()
                                       .value(QLatin1String("login_error"))
                                       .toString());
  // Compared after translation, so two messages that read the same appear once. With both empty
  // this returns the empty text.
  if (login_error.isEmpty() || login_error == error) return error;
  if (error.isEmpty()) return login_error;
  return error + u'\n' + login_error;
}

QString product_website() {
#ifdef BROOKBELL_WEBSITE
  // QStringLiteral needs the macro to expand to a quoted string literal.
  return QStringLiteral(BROOKBELL_WEBSITE);
#else
  return QString();
#endif
}

// Without a scheme QUrl takes "brookbell.example" for a path, and the host is empty.
QString website_host(const QString& website) { return QUrl(website).host(); }

QString privacy_address(const QString& website, const QString& language_code) {
  if (website.isEmpty()) return QString();
  QString base = website;
  if (!base.endsWith(u'/')) base += u'/';
  return base + language_code + QLatin1String("/privacy/");
}

QString privacy_language(const QString& language_setting, const QString& system_language) {
  if (language_setting.isEmpty() || language_setting == QLatin1String("system")) {
    return system_language;
  }
  return language_setting;
}

}  // namespace bb::desktop
