/*
 * Checks the settings page's rules by feeding small JSON objects or plain values to the functions
 * and comparing the results, without creating a widget. Most tests walk a table of cases and
 * stream the input into the failure message where one is given. The fixture switches the
 * process-wide UI language to Chinese before each test and puts the earlier one back afterwards,
 * so the expected texts can be written out as literals.
 */
#include "frontend/desktop/settings_values.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "frontend/desktop/catalog.h"

namespace bb::desktop {
namespace {

// Malformed text yields an empty object, not a failure, so a typo in a literal shows up as
// fallback values in the results.
QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }

// Texts are checked in the source language, which needs no catalog.
class SettingsValues : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old language must be read before set_language replaces it.
    previous_ = current_language().toUtf8();
    set_language("zh");
  }
  // The UI language is process-wide; other tests expect it as it was.
  void TearDown() override { set_language(previous_.constData()); }

 private:
  // Held as bytes because TearDown passes a C string; the member keeps that memory alive for the
  // whole test.
  QByteArray previous_;
};

TEST_F(SettingsValues, ScrollAreaFollowsThePanelsRoomWithinItsLimits) {
  // The pairs sit on both sides of each limit: 393 and 394 around the lower one (394 - 113 = 281),
  // 745 and 746 around the upper one (745 - 113 = 632, while 746 would give 633).
  const std::pair<int, int> cases[] = {{336, 280}, {0, 280},   {393, 280}, {394, 281},
                                       {636, 523}, {745, 632}, {746, 632}, {2096, 632}};
  for (const auto& [room, expected] : cases) {
    EXPECT_EQ(settings_scroll_height(room), expected) << room;
  }
}

TEST_F(SettingsValues, NumberFieldsTakeOneOrTwoDigitsInRange) {
  struct Case {
    const char* text;
    NumberRange range;
    std::optional<int> expected;
  };
  // " 5", "-5" and "５" are at most two characters long once decoded, so they pass the length check
  // and fail on the digit check; "007" fails on length alone. "07" shows that a leading zero is
  // allowed.
  const Case cases[] = {
      {"1", check_interval_range, 1},
      {"60", check_interval_range, 60},
      {"07", check_interval_range, 7},
      {"0", check_interval_range, std::nullopt},
      {"61", check_interval_range, std::nullopt},
      {"1.5", check_interval_range, std::nullopt},
      {"abc", check_interval_range, std::nullopt},
      {"", check_interval_range, std::nullopt},
      {"007", check_interval_range, std::nullopt},
      {" 5", check_interval_range, std::nullopt},
      {"-5", check_interval_range, std::nullopt},
      {"５", check_interval_range, std::nullopt},
      {"4", history_limit_range, std::nullopt},
      {"5", history_limit_range, 5},
      {"20", history_limit_range, 20},
      {"21", history_limit_range, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_setting_number(QString::fromUtf8(c.text), c.range), c.expected) << c.text;
  }
}

TEST_F(SettingsValues, StoredNumbersOutsideTheirRangeShowTheDefault) {
  EXPECT_EQ(stored_check_interval(json(R"({"check_interval":15})")), 15);
  EXPECT_EQ(stored_check_interval(json(R"({"check_interval":0})")), 1);
  EXPECT_EQ(stored_check_interval(json(R"({"check_interval":90})")), 1);
  EXPECT_EQ(stored_check_interval(json(R"({})")), 1);
  EXPECT_EQ(stored_history_limit(json(R"({"history_limit":20})")), 20);
  EXPECT_EQ(stored_history_limit(json(R"({"history_limit":4})")), 10);
  // 7 would lie within 5 to 20, so the fallback of 10 here comes from the value being a string,
  // not from its size.
  EXPECT_EQ(stored_history_limit(json(R"({"history_limit":"7"})")), 10);
}

TEST_F(SettingsValues, SoundMenuListsNamedPresetsAndTheCustomEntry) {
  // One preset lacks an id and another a name; both must vanish while the rest keep their order.
  const QJsonObject settings = json(
      R"({"sound_presets":[{"id":"glass","name":"Glass"},{"id":"","name":"nameless id"},
          {"id":"basso","name":""},{"id":"ping","name":"Ping"}],
          "sound_preset":"ping","custom_sound":false})");
  EXPECT_EQ(sound_choices(settings), (QList<Choice>{{"glass", "Glass"}, {"ping", "Ping"}}));
  EXPECT_EQ(selected_sound_id(settings), "ping");
  EXPECT_TRUE(sound_can_be_reset(settings));

  QJsonObject custom = settings;
  // sound_preset stays "ping" in this copy, which shows that the custom flag overrides a stored
  // preset.
  custom["custom_sound"] = true;
  // The custom entry is appended after the presets, hence last().
  EXPECT_EQ(sound_choices(custom).last(), (Choice{QString(), QString::fromUtf8("自定义声音")}));
  EXPECT_EQ(selected_sound_id(custom), "");
  EXPECT_TRUE(sound_can_be_reset(custom));

  QJsonObject glass = settings;
  // custom_sound is still false in this copy; were it true, a reset would be offered even with
  // "glass".
  glass["sound_preset"] = "glass";
  EXPECT_FALSE(sound_can_be_reset(glass));
}

TEST_F(SettingsValues, LoginAndNotificationStates) {
  struct Case {
    const char* state;
    const char* text;
    bool switch_enabled;
  };
  const Case login[] = {{"disabled", "未开启", true},
                        {"enabled", "已开启", true},
                        {"requires_approval", "等待系统批准", true},
                        // Chinese worded for this platform: there are no login items.
                        {"unavailable", "登录时启动暂不可用", false},
                        {"unknown", "正在读取登录时启动状态…", false},
                        {"later", "正在读取登录时启动状态…", false}};
  // "later" is a state the functions do not name, so it must behave like "unknown": the loading
  // text and a disabled switch.
  for (const Case& c : login) {
    EXPECT_EQ(login_state_text(c.state), QString::fromUtf8(c.text)) << c.state;
    EXPECT_EQ(login_switch_enabled(c.state), c.switch_enabled) << c.state;
  }
  // The empty status stands for a missing key, which toString() reads as an empty string.
  const std::pair<const char*, const char*> notification[] = {
      {"not_determined", "尚未请求授权"}, {"authorized", "通知已授权"},
      {"disabled", "没有正在运行的通知服务"}, {"denied", "通知授权已拒绝"},
      {"unknown", "正在读取通知状态…"},   {"", "正在读取通知状态…"}};
  for (const auto& [status, text] : notification) {
    EXPECT_EQ(notification_state_text(status), QString::fromUtf8(text)) << status;
  }
}

TEST_F(SettingsValues, ErrorTextJoinsTheCoreErrorAndADifferentLoginError) {
  struct Case {
    const char* error;
    const char* login_error;
    const char* expected;
  };
  // The last case has equal errors, which must give one line instead of "A\nA".
  const Case cases[] = {
      {"", "", ""}, {"A", "", "A"}, {"", "B", "B"}, {"A", "B", "A\nB"}, {"A", "A", "A"}};
  for (const Case& c : cases) {
    // The two errors live at different depths: "error" at the top of the view, "login_error"
    // inside "settings".
    const QJsonObject view{{"error", c.error},
                           {"settings", QJsonObject{{"login_error", c.login_error}}}};
    EXPECT_EQ(settings_error_text(view), QString::fromUtf8(c.expected));
  }
}

TEST_F(SettingsValues, PrivacyPageFollowsTheLanguage) {
  EXPECT_EQ(website_host("https://brookbell.example/"), "brookbell.example");
  // One base lacks the closing slash and the next has a path and a slash; both must end up with
  // exactly one slash before the language code.
  EXPECT_EQ(privacy_address("https://brookbell.example", "de"),
            "https://brookbell.example/de/privacy/");
  EXPECT_EQ(privacy_address("https://example.org/brookbell/", "zh"),
            "https://example.org/brookbell/zh/privacy/");
  // No website must give no address, rather than the relative path "/de/privacy/".
  EXPECT_EQ(privacy_address("", "de"), "");
  EXPECT_EQ(privacy_language("system", "fr"), "fr");
  EXPECT_EQ(privacy_language("", "fr"), "fr");
  EXPECT_EQ(privacy_language("ja", "fr"), "ja");
}

}  // namespace
}  // namespace bb::desktop
