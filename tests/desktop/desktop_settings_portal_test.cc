// The desktop's appearance and motion wishes, read through a settings portal on a private session
// bus: the panel's palette turns dark and back, and the tray icon's checking loop stops and starts
// as animations are turned off and on.
#include <QApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

#include "frontend/bridge.h"
#include "frontend/desktop/color_scheme.h"
#include "frontend/desktop/list_page.h"
#include "frontend/desktop/panel_window.h"
#include "tests/support/temp_dir.h"
#include "frontend/desktop/status_icon.h"
#include "tests/desktop/desktop_harness.h"
#include "tests/desktop/page_contrast.h"

namespace bb::testing {

// The part of org.freedesktop.portal.Settings the program uses.
class FakeSettingsPortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
 public:
  void set(const QString& group, const QString& key, const QVariant& value, bool announce) {
    values_[group + "\n" + key] = value;
    if (announce) emit SettingChanged(group, key, QDBusVariant(value));
  }

 public slots:
  Q_SCRIPTABLE QDBusVariant Read(const QString& group, const QString& key) {
    // Read answers with the value wrapped in one more variant.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(values_.value(group + "\n" + key))));
  }

 signals:
  Q_SCRIPTABLE void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

 private:
  QMap<QString, QVariant> values_;
};

namespace {

class PrivateBus {
 public:
  PrivateBus() {
    // The socket lives in a folder of the test's own, which goes away with it.
    daemon_.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1",
                                  "--address=unix:dir=" + QString::fromStdString(folder_.path().string())});
    if (daemon_.waitForReadyRead(10000)) address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  }
  ~PrivateBus() {
    daemon_.kill();
    daemon_.waitForFinished(5000);
  }
  QString address() const { return address_; }

 private:
  testing::TempDir folder_;
  QProcess daemon_;
  QString address_;
};

TEST(DesktopSettingsPortal, PaletteAndMotionFollowThePortal) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().isEmpty());
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8().constData(), 1);

  FakeSettingsPortal portal;
  portal.set("org.gnome.desktop.interface", "enable-animations", false, false);
  portal.set("org.freedesktop.appearance", "color-scheme", 1u, false);
  QDBusConnection portal_bus = QDBusConnection::connectToBus(bus.address(), "portal");
  ASSERT_TRUE(portal_bus.registerObject("/org/freedesktop/portal/desktop", &portal,
                                        QDBusConnection::ExportScriptableContents));
  ASSERT_TRUE(portal_bus.registerService("org.freedesktop.portal.Desktop"));

  const bool started_dark = desktop::palette_is_dark(QApplication::palette());
  ASSERT_FALSE(started_dark);
  DesktopHarness harness;
  desktop::Controller& controller = harness.controller();
  harness.stop_engine();
  ASSERT_TRUE(harness.wait_for([] { return desktop::palette_is_dark(QApplication::palette()); }));
  EXPECT_TRUE(desktop::palette_is_dark(controller.panel().palette()));
  // Dark from the start: nothing on the list keeps a colour of the light palette it was built in.
  EXPECT_EQ(faint_report(controller.list_page()), "");

  // Animations off: a check shows the still picture, no timer runs.
  bbl_render(R"({"status_icon":"checking","unread_count":0})");
  ASSERT_TRUE(harness.wait_for([&] { return controller.status_icon().animation().drawn() &&
                                           controller.status_icon().animation().frame().state == "checking"; }));
  EXPECT_FALSE(controller.status_icon().timer_running());

  // Turned on while checking: the loop starts; off again: it stops.
  portal.set("org.gnome.desktop.interface", "enable-animations", true, true);
  EXPECT_TRUE(harness.wait_for([&] { return controller.status_icon().timer_running(); }));
  portal.set("org.gnome.desktop.interface", "enable-animations", false, true);
  EXPECT_TRUE(harness.wait_for([&] { return !controller.status_icon().timer_running(); }));

  // The desktop goes light again.
  portal.set("org.freedesktop.appearance", "color-scheme", 0u, true);
  EXPECT_TRUE(harness.wait_for([] { return !desktop::palette_is_dark(QApplication::palette()); }));
}

}  // namespace
}  // namespace bb::testing

#include "desktop_settings_portal_test.moc"
