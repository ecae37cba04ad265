// The settings page against a real engine in one process: every control changes the stored
// setting (read back from state.json), the number fields refuse what the design refuses and send
// nothing then, the page's layout follows the stored values, and the mouse wheel scrolls the page
// over menus and steppers that do not have the keyboard focus.
#include "frontend/desktop/settings_page.h"
#include "frontend/desktop/settings_values.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <QUrl>
#include <cstdlib>
#include <filesystem>

#include "tests/desktop/desktop_harness.h"
#include "tests/support/temp_dir.h"

// Readable failures for Qt texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }

namespace bb::testing {
namespace {

using desktop::SettingsPage;

// The settings page of a fresh engine, opened and drawn.
class SettingsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // What the services keep (login item, folder grants) stays out of the user's configuration.
    static const TempDir config_home;
    setenv("XDG_CONFIG_HOME", config_home.path().c_str(), 1);
    autostart_entry_ = config_home / "autostart/org.brookbell.Lantern.desktop";
    harness_ = std::make_unique<DesktopHarness>(initial_config());
    controller().open_settings();
    ASSERT_TRUE(DesktopHarness::wait_for([&] { return find<QLineEdit>("check_interval_field"); }));
  }

  // Texts are checked in the source language.
  static Config initial_config() {
    Config config;
    config.language = "zh";
    return config;
  }

  desktop::Controller& controller() { return harness_->controller(); }
  SettingsPage& page() { return controller().settings_page(); }

  // Controls are looked up afresh each time: a language change rebuilds the page.
  template <typename Widget>
  Widget* find(const char* name) {
    return page().findChild<Widget*>(QLatin1String(name));
  }
  template <typename Widget>
  Widget& control(const char* name) {
    Widget* widget = find<Widget>(name);
    EXPECT_NE(widget, nullptr) << name;
    return *widget;
  }

  QJsonObject stored() {
    QFile file(QString::fromStdString((harness_->data_directory() / "state.json").string()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
  }
  std::filesystem::file_time_type stored_time() {
    std::error_code error;
    return std::filesystem::last_write_time(harness_->data_directory() / "state.json", error);
  }

  bool wait_for_stored(const char* key, const QJsonValue& value) {
    return DesktopHarness::wait_for([&] { return stored().value(QLatin1String(key)) == value; });
  }

  // Waits until the engine has handled everything sent so far: a wrong language code is answered
  // with a message and nothing is saved, so whatever was sent before it has been handled once the
  // message shows. Two different wrong commands take turns so that each wait sees a change.
  void settle_engine() {
    static const char* const messages[] = {"语言选项无效，仍使用原语言。",
                                           "检查间隔须为 1–60 的整数分钟"};
    const bool language_next = controller().state().value("error").toString() != messages[0];
    controller().send_to_core(language_next
                                  ? QJsonObject{{"type", "set_language"}, {"id", "xx"}}
                                  : QJsonObject{{"type", "set_check_interval"}, {"interval", 0}});
    const QString expected = QString::fromUtf8(messages[language_next ? 0 : 1]);
    ASSERT_TRUE(DesktopHarness::wait_for(
        [&] { return controller().state().value("error").toString() == expected; }));
  }

  void type_into(const char* field_name, const QString& text) {
    QLineEdit& field = control<QLineEdit>(field_name);
    field.selectAll();
    QTest::keyClicks(&field, text);
    QTest::keyClick(&field, Qt::Key_Return);
  }

  void choose(const char* menu_name, int index) {
    QComboBox& menu = control<QComboBox>(menu_name);
    menu.setCurrentIndex(index);
    emit menu.activated(index);
  }

  std::unique_ptr<DesktopHarness> harness_;
  std::filesystem::path autostart_entry_;
};

TEST_F(SettingsPageTest, NumberFieldsRefuseWhatIsOutOfRangeAndSendWhatIsValid) {
  struct Case {
    const char* field;
    const char* text;
    const char* error;  // empty: valid
    const char* key;
    int stored;
  };
  const Case cases[] = {
      {"check_interval", "0", "检查间隔须为 1–60 的整数。", "check_interval", 0},
      {"check_interval", "61", "检查间隔须为 1–60 的整数。", "check_interval", 0},
      {"check_interval", "1.5", "检查间隔须为 1–60 的整数。", "check_interval", 0},
      {"check_interval", "abc", "检查间隔须为 1–60 的整数。", "check_interval", 0},
      {"check_interval", "60", "", "check_interval", 60},
      {"history_limit", "4", "历史显示条数须为 5–20 的整数", "history_limit", 0},
      {"history_limit", "21", "历史显示条数须为 5–20 的整数", "history_limit", 0},
      {"history_limit", "5", "", "history_limit", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.text);
    const std::string field = std::string(c.field) + "_field";
    const std::string error = std::string(c.field) + "_error";
    const auto before = stored_time();
    type_into(field.c_str(), QString::fromUtf8(c.text));
    EXPECT_EQ(control<QLabel>(error.c_str()).text(), QString::fromUtf8(c.error));
    if (*c.error != '\0') {
      settle_engine();
      EXPECT_EQ(stored_time(), before) << "an invalid entry was sent";
    } else {
      EXPECT_TRUE(wait_for_stored(c.key, c.stored));
      EXPECT_TRUE(DesktopHarness::wait_for(
          [&] { return control<QLineEdit>(field.c_str()).text() == QString::number(c.stored); }));
    }
  }
  // The hint follows the stored interval.
  EXPECT_TRUE(DesktopHarness::wait_for([&] {
    return control<QLabel>("check_interval_hint").text() == "所有仓库共用，每 60 分钟检查一次";
  }));
}

TEST_F(SettingsPageTest, SteppersSendOnlyANewValue) {
  QSpinBox& interval = control<QSpinBox>("check_interval_stepper");
  EXPECT_EQ(interval.value(), 1);
  EXPECT_EQ(interval.minimum(), 1);
  EXPECT_EQ(interval.maximum(), 60);
  // Up sends 2; down, before the core has answered, is back at the stored 1 and sends nothing,
  // so 2 is what ends up stored.
  interval.stepUp();
  interval.stepDown();
  settle_engine();
  EXPECT_EQ(stored().value("check_interval"), 2);
  EXPECT_TRUE(DesktopHarness::wait_for([&] {
    return control<QLineEdit>("check_interval_field").text() == "2" && interval.value() == 2;
  }));

  QSpinBox& history = control<QSpinBox>("history_limit_stepper");
  EXPECT_EQ(history.minimum(), 5);
  EXPECT_EQ(history.maximum(), 20);
  EXPECT_EQ(history.value(), 10);
  history.stepUp();
  ASSERT_TRUE(wait_for_stored("history_limit", 11));
  EXPECT_EQ(control<QLineEdit>("history_limit_field").text(), "11");
}

TEST_F(SettingsPageTest, SwitchesAndMenusChangeTheStoredSettings) {
  QTest::mouseClick(&control<QAbstractButton>("sound_enabled"), Qt::LeftButton);
  ASSERT_TRUE(wait_for_stored("sound_enabled", false));
  EXPECT_TRUE(DesktopHarness::wait_for(
      [&] { return !control<QAbstractButton>("sound_enabled").isChecked(); }));

  QComboBox& sounds = control<QComboBox>("sound_preset");
  ASSERT_GT(sounds.count(), 2);
  EXPECT_EQ(sounds.currentData().toString(), "glass");
  EXPECT_FALSE(control<QPushButton>("reset_sound").isEnabled());
  const QString third = sounds.itemData(2).toString();
  choose("sound_preset", 2);
  ASSERT_TRUE(wait_for_stored("sound_preset", third));
  EXPECT_TRUE(
      DesktopHarness::wait_for([&] { return control<QPushButton>("reset_sound").isEnabled(); }));
  QTest::mouseClick(&control<QPushButton>("reset_sound"), Qt::LeftButton);
  ASSERT_TRUE(wait_for_stored("sound_preset", "glass"));

  QTest::mouseClick(&control<QAbstractButton>("show_latest_commit"), Qt::LeftButton);
  ASSERT_TRUE(wait_for_stored("show_latest_commit", true));
  ASSERT_TRUE(
      DesktopHarness::wait_for([&] { return !control<QWidget>("menu_bar_fields").isHidden(); }));

  // Each switch shows the stored value again until the core's answer arrives; the next change is
  // made from what the page shows, so every step waits for the answer to show.
  QTest::mouseClick(&control<QAbstractButton>("author"), Qt::LeftButton);
  ASSERT_TRUE(DesktopHarness::wait_for([&] {
    return stored().value("menu_bar_fields").toObject().value("author") == false &&
           !control<QAbstractButton>("author").isChecked();
  }));
  QTest::mouseClick(&control<QAbstractButton>("branch"), Qt::LeftButton);
  ASSERT_TRUE(DesktopHarness::wait_for([&] {
    return stored().value("menu_bar_fields").toObject().value("branch") == false &&
           !control<QAbstractButton>("branch").isChecked();
  }));
  // The branch display menu only means something while the branch is shown.
  EXPECT_TRUE(DesktopHarness::wait_for(
      [&] { return !control<QComboBox>("branch_display_mode").isEnabled(); }));
  QTest::mouseClick(&control<QAbstractButton>("branch"), Qt::LeftButton);
  ASSERT_TRUE(DesktopHarness::wait_for(
      [&] { return control<QComboBox>("branch_display_mode").isEnabled(); }));
  choose("branch_display_mode", 1);
  ASSERT_TRUE(DesktopHarness::wait_for([&] {
    const QJsonObject fields = stored().value("menu_bar_fields").toObject();
    return fields.value("short_branch") == false && fields.value("author") == false &&
           fields.value("branch") == true && fields.value("repository") == true;
  })) << QJsonDocument(stored().value("menu_bar_fields").toObject()).toJson().toStdString();

  choose("language", control<QComboBox>("language").findData("de"));
  ASSERT_TRUE(wait_for_stored("language", "de"));
  // A new language rebuilds the page in it.
  ASSERT_TRUE(DesktopHarness::wait_for([&] {
    QLabel* hint = find<QLabel>("check_interval_hint");
    return hint != nullptr && !hint->text().startsWith(QString::fromUtf8("所有仓库共用"));
  }));
  EXPECT_EQ(control<QComboBox>("language").currentData().toString(), "de");
}

// One notch of a mouse wheel over the middle of `control`, delivered as the window system delivers
// it: to the widget under the pointer, from where an ignored event travels on to its parents.
void wheel_over(QWidget& control, int notches) {
  QWidget* window = control.window();
  const QPoint at = control.mapTo(window, control.rect().center());
  QWidget* target = window->childAt(at);
  if (target == nullptr) target = window;
  QWheelEvent wheel(target->mapFrom(window, at), control.mapToGlobal(control.rect().center()), QPoint(),
                    QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&wheel);
  QCoreApplication::instance()->notify(target, &wheel);
}

TEST_F(SettingsPageTest, TheWheelScrollsThePageOverMenusAndSteppersWithoutTheFocus) {
  // The branch display menu shows with the menu-bar fields.
  QTest::mouseClick(&control<QAbstractButton>("show_latest_commit"), Qt::LeftButton);
  ASSERT_TRUE(DesktopHarness::wait_for([&] { return !control<QWidget>("menu_bar_fields").isHidden(); }));
  settle_engine();
  const QJsonObject before = stored();
  QScrollArea& scroll = control<QScrollArea>("settings_scroll");
  QScrollBar* bar = scroll.verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the page must be taller than its area";
  const auto value_of = [](QWidget* widget) {
    if (auto* menu = qobject_cast<QComboBox*>(widget)) return menu->currentText();
    return QString::number(qobject_cast<QSpinBox*>(widget)->value());
  };
  for (const char* name : {"language", "sound_preset", "branch_display_mode", "check_interval_stepper",
                           "history_limit_stepper"}) {
    SCOPED_TRACE(name);
    QWidget& widget = control<QWidget>(name);
    scroll.ensureWidgetVisible(&widget);
    const QString value = value_of(&widget);
    const int position = bar->value();
    // Down unless the page is at its end already.
    wheel_over(widget, position < bar->maximum() ? -1 : 1);
    EXPECT_EQ(value_of(&widget), value);
    EXPECT_NE(bar->value(), position) << "the page scrolls";
  }
  settle_engine();
  for (const char* key : {"language", "sound_preset", "check_interval", "history_limit", "menu_bar_fields"}) {
    EXPECT_EQ(stored().value(key), before.value(key)) << key;
  }

  // With the keyboard on it, the wheel changes the control as usual.
  QComboBox& sounds = control<QComboBox>("sound_preset");
  scroll.ensureWidgetVisible(&sounds);
  QApplication::setActiveWindow(sounds.window());
  sounds.setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(sounds.hasFocus());
  wheel_over(sounds, -1);
  EXPECT_TRUE(wait_for_stored("sound_preset", sounds.itemData(1).toString()));
}

TEST_F(SettingsPageTest, LoginSwitchWritesAndRemovesTheAutostartEntry) {
  std::filesystem::remove(autostart_entry_);
  auto login = [&]() -> QAbstractButton& { return control<QAbstractButton>("login_enabled"); };
  // Usable once the services have reported the state.
  ASSERT_TRUE(DesktopHarness::wait_for([&] { return login().isEnabled(); }));
  EXPECT_FALSE(login().isChecked());
  EXPECT_EQ(control<QLabel>("login_state").text(), "未开启");

  QTest::mouseClick(&login(), Qt::LeftButton);
  ASSERT_TRUE(DesktopHarness::wait_for([&] { return login().isChecked(); }));
  EXPECT_TRUE(std::filesystem::exists(autostart_entry_));
  EXPECT_EQ(control<QLabel>("login_state").text(), "已开启");

  QTest::mouseClick(&login(), Qt::LeftButton);
  ASSERT_TRUE(DesktopHarness::wait_for([&] { return !login().isChecked(); }));
  EXPECT_FALSE(std::filesystem::exists(autostart_entry_));
}

TEST_F(SettingsPageTest, HeightsFollowTheFieldAreaTheApprovalButtonsAndTheScreen) {
  const int room = controller().page_room();
  EXPECT_EQ(SettingsPage::page_height(room), std::clamp(room - 113, 280, 632) + 97);
  EXPECT_EQ(control<QScrollArea>("settings_scroll").height(), std::clamp(room - 113, 280, 632));
  EXPECT_EQ(SettingsPage::page_height(336), 377);
  EXPECT_EQ(SettingsPage::page_height(3936), 729);

  // Start at login waits for the services' answer; without approval pending there are no
  // approval buttons.
  EXPECT_TRUE(control<QPushButton>("open_login_settings").isHidden());
  EXPECT_TRUE(control<QPushButton>("cancel_login_request").isHidden());

  QWidget& card = control<QWidget>("menu_settings_card");
  QWidget& heading = control<QWidget>("notification_heading");
  QWidget& content = control<QWidget>("settings_content");
  // Sandboxed builds add the SSH card with its title above the error.
  QWidget* ssh_card = find<QWidget>("ssh_settings_card");
  const int s = ssh_card != nullptr ? ssh_card->height() + 36 : 0;
  EXPECT_EQ(card.height(), 108);
  EXPECT_EQ(heading.y(), 595);
  EXPECT_EQ(content.height(), 732 + s);

  QTest::mouseClick(&control<QAbstractButton>("show_latest_commit"), Qt::LeftButton);
  ASSERT_TRUE(DesktopHarness::wait_for([&] { return heading.y() == 805; }));
  EXPECT_EQ(card.height(), 318);
  EXPECT_EQ(control<QWidget>("login_separator").y(), 257);
  EXPECT_EQ(content.height(), 942 + s);

  // An error at the bottom adds its height.
  settle_engine();
  QLabel& error = control<QLabel>("settings_error");
  EXPECT_EQ(error.y(), 930 + s);
  EXPECT_GT(error.height(), 0);
  EXPECT_EQ(content.height(), 942 + s + error.height());

  // A login item waiting for approval adds its two buttons below the login row.
  controller().send_to_core(QJsonObject{{"type", "login_state"}, {"status", "requires_approval"}});
  ASSERT_TRUE(DesktopHarness::wait_for([&] { return heading.y() == 805 + 34; }));
  EXPECT_EQ(card.height(), 318 + 34);
  EXPECT_FALSE(control<QPushButton>("cancel_login_request").isHidden());
  EXPECT_EQ(control<QPushButton>("cancel_login_request").y(), 210 + 110);
  EXPECT_EQ(control<QLabel>("login_state").text(), "等待系统批准");

  QTest::mouseClick(&control<QAbstractButton>("show_latest_commit"), Qt::LeftButton);
  ASSERT_TRUE(DesktopHarness::wait_for([&] { return heading.y() == 595 + 34; }));
  EXPECT_TRUE(control<QWidget>("menu_bar_fields").isHidden());
}

TEST_F(SettingsPageTest, EveryControlHasAnAccessibleName) {
  for (QWidget* widget : page().findChildren<QWidget*>()) {
    const bool control_like = qobject_cast<QAbstractButton*>(widget) != nullptr ||
                              qobject_cast<QComboBox*>(widget) != nullptr ||
                              qobject_cast<QLineEdit*>(widget) != nullptr ||
                              qobject_cast<QAbstractSpinBox*>(widget) != nullptr;
    if (!control_like || widget->parent() == nullptr) continue;
    // Line edits inside spin boxes are the spin box's own part.
    if (qobject_cast<QAbstractSpinBox*>(widget->parentWidget()) != nullptr) continue;
    const QString name = widget->accessibleName().isEmpty()
                             ? (qobject_cast<QAbstractButton*>(widget) != nullptr
                                    ? qobject_cast<QAbstractButton*>(widget)->text()
                                    : QString())
                             : widget->accessibleName();
    EXPECT_FALSE(name.isEmpty()) << widget->objectName().toStdString();
  }
  EXPECT_EQ(control<QLabel>("app_version").text(), "Brookbell " BROOKBELL_VERSION);
#ifndef BROOKBELL_SANDBOXED
  // The SSH folder is the sandbox's business alone.
  EXPECT_EQ(find<QWidget>("ssh_settings_card"), nullptr);
  EXPECT_EQ(find<QPushButton>("choose_ssh_directory"), nullptr);
#endif
  const QString website = desktop::product_website();
  if (website.isEmpty()) {
    EXPECT_EQ(find<QPushButton>("open_website"), nullptr);
    EXPECT_EQ(find<QPushButton>("open_privacy_policy"), nullptr);
  } else {
    EXPECT_EQ(control<QPushButton>("open_website").toolTip(), website);
    EXPECT_EQ(control<QPushButton>("open_website").text(), QUrl(website).host());
    // The privacy page follows the UI language.
    EXPECT_EQ(control<QPushButton>("open_privacy_policy").toolTip(),
              desktop::privacy_address(website, "zh"));
  }
}

#ifdef BROOKBELL_SANDBOXED
TEST_F(SettingsPageTest, SshCardSitsBelowTheNotificationsAndShowsARevocation) {
  QWidget& card = control<QWidget>("ssh_settings_card");
  EXPECT_EQ(card.y(), 742);
  EXPECT_EQ(control<QLabel>("ssh_state").text(), "尚未授权 SSH 配置");
  EXPECT_FALSE(control<QPushButton>("revoke_ssh_directory").isEnabled());
  EXPECT_EQ(control<QWidget>("settings_content").height(), 732 + card.height() + 36);

  const int before = card.height();
  emit control<QPushButton>("revoke_ssh_directory").clicked();
  EXPECT_EQ(control<QLabel>("ssh_state").text(),
            "已撤销，之后的检查不再使用；现有访问权限在退出应用后完全释放。");
  EXPECT_GE(card.height(), before);
  // The message outlives a redraw of the page.
  page().draw();
  EXPECT_EQ(control<QLabel>("ssh_state").text(),
            "已撤销，之后的检查不再使用；现有访问权限在退出应用后完全释放。");
}
#endif

}  // namespace
}  // namespace bb::testing
