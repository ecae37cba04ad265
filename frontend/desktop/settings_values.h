// What the settings page shows, worked out from the view model alone: no widgets here, so every
// rule of the page can be checked without a display.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace bb::desktop {

// Height of the page's scroll area when the panel gives a page `page_room` pixels
// (PanelContext::page_room); the page itself is 97 pixels taller (header and footer).
int settings_scroll_height(int page_room);
inline constexpr int settings_page_chrome_height = 97;

struct NumberRange {
  int minimum;
  int maximum;
};
inline constexpr NumberRange check_interval_range{1, 60};
inline constexpr NumberRange history_limit_range{5, 20};

// The value of a field holding one or two ASCII digits within `range`; nothing for anything else
// ("", "0", "1.5", "abc", "007", " 5").
std::optional<int> parse_setting_number(const QString& text, NumberRange range);

// The stored value when it lies in `range`, else `fallback`.
int stored_setting_number(const QJsonObject& settings, const char* key, NumberRange range,
                          int fallback);
int stored_check_interval(const QJsonObject& settings);
int stored_history_limit(const QJsonObject& settings);

// "所有仓库共用，每 %ld 分钟检查一次" for the stored interval, translated.
QString interval_hint(const QJsonObject& settings);

struct Choice {
  QString id;
  QString name;
  bool operator==(const Choice&) const = default;
};

// The sound menu's entries: every preset with an id and a translated name, then the custom entry
// (empty id) when a custom sound is set.
QList<Choice> sound_choices(const QJsonObject& settings);
// The id the sound menu selects: empty for a custom sound, else the preset.
QString selected_sound_id(const QJsonObject& settings);
bool sound_can_be_reset(const QJsonObject& settings);

QString login_state_text(const QString& login_state);
bool login_switch_enabled(const QString& login_state);
QString notification_state_text(const QString& notification_status);

// The core's error and the login error, each translated, the second on its own line.
QString settings_error_text(const QJsonObject& view);

// The product website as the build names it (empty: none), its host name, and the privacy page
// for a UI language setting ("", "system" or a code).
QString product_website();
QString website_host(const QString& website);
QString privacy_address(const QString& website, const QString& language_code);
// The language whose privacy page is shown: the setting, or the system's for "" and "system".
QString privacy_language(const QString& language_setting, const QString& system_language);

}  // namespace bb::desktop
