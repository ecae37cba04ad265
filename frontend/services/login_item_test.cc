// The autostart entry, written into a private XDG_CONFIG_HOME, and read back by GLib's own
// desktop-entry launcher.
#include "frontend/services/login_item.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "frontend/desktop/catalog.h"
#include "frontend/services/recorded_events_test.h"
#include "frontend/services/system_services.h"
#include "tests/support/desktop_session.h"
#include "tests/support/temp_dir.h"

namespace bb::services {
namespace {

using bb::testing::RecordedEvents;
using bb::testing::TempDir;

TEST(LoginItem, TheEntryStartsAProgramWhosePathNeedsQuoting) {
  TempDir folder;
  // Spaces, quotes and a dollar sign each mean something in an Exec line. (GLib looks for the
  // program before expanding "%%", so a percent sign cannot be tried this way.)
  std::filesystem::path program_folder = folder / "my apps/\"brook\" $HOME";
  std::filesystem::create_directories(program_folder);
  std::filesystem::path program = program_folder / "brook bell";
  std::filesystem::path marker = folder / "started";
  std::ofstream(program) << "#!/bin/sh\necho \"$0\" > '" << marker.string() << "'\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);

  QString entry = QString::fromStdString((folder / "config/autostart/org.brookbell.Lantern.desktop").string());
  LoginReport report = change_login_item(entry, QString::fromStdString(program.string()), true);
  EXPECT_EQ(report, (LoginReport{"enabled", ""}));
  EXPECT_EQ(read_login_item(entry), (LoginReport{"enabled", ""}));
  // Written through a temporary file that is gone again.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "config/autostart"),
                          std::filesystem::directory_iterator()),
            1);

  int status = -1;
  std::string output = bb::testing::run_command("gio launch '" + entry.toStdString() + "' 2>&1", &status);
  ASSERT_EQ(status, 0) << output;
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(marker); }, 5000));
  QTest::qWait(50);
  EXPECT_EQ(bb::testing::read_file(marker), program.string() + "\n");

  EXPECT_EQ(change_login_item(entry, QString::fromStdString(program.string()), false), (LoginReport{"disabled", ""}));
  EXPECT_FALSE(std::filesystem::exists(entry.toStdString()));
  // Turning off what is already off changes nothing and reports the state.
  EXPECT_EQ(change_login_item(entry, QString::fromStdString(program.string()), false), (LoginReport{"disabled", ""}));
}

TEST(LoginItem, AnAutostartFolderThatCannotBeWrittenIsUnavailableAndNamed) {
  TempDir folder;
  // A file where the folder should be stops root as well as anyone else.
  bb::testing::write_file(folder / "autostart", "");
  const QString autostart = QString::fromStdString((folder / "autostart").string());
  QString entry = autostart + "/org.brookbell.Lantern.desktop";
  const LoginReport refreshed = read_login_item(entry);
  EXPECT_EQ(refreshed, (LoginReport{"unavailable", "无法写入自动启动文件夹（" + autostart + "），登录时启动不可用。"}));
  EXPECT_EQ(change_login_item(entry, "/usr/bin/brookbell", true),
            (LoginReport{"unavailable", "无法写入自动启动文件夹（" + autostart + "），无法更改登录时启动。"}));
  // The page shows the folder in every language.
  for (const char* language : {"en", "de", "ja"}) {
    bb::desktop::set_language(language);
    EXPECT_TRUE(BBLL(refreshed.error).contains(autostart)) << language << ": " << BBLL(refreshed.error).toStdString();
    EXPECT_NE(BBLL(refreshed.error), refreshed.error) << language;
  }
  bb::desktop::set_language("en");
  // Without any folder to name, the message says there is none.
  EXPECT_EQ(read_login_item(""), (LoginReport{"unavailable", "登录项服务不可用，请确认应用已正确打包并签名。"}));
  EXPECT_EQ(desktop_exec_value("/opt/a\nb"), std::nullopt);
  EXPECT_EQ(desktop_exec_value("/opt/100%/b"), "\"/opt/100%%/b\"");
}

TEST(LoginItem, AnEntryTheUserHidIsOffAndIsReplacedWhenTurnedOn) {
  TempDir folder;
  std::filesystem::create_directories(folder / "autostart");
  std::filesystem::path entry = folder / "autostart/org.brookbell.Lantern.desktop";
  bb::testing::write_file(entry, "[Desktop Entry]\nType=Application\nExec=/old/brookbell\nHidden=true\n");
  QString path = QString::fromStdString(entry.string());
  EXPECT_EQ(read_login_item(path).status, "disabled");
  EXPECT_EQ(change_login_item(path, "/usr/bin/brookbell", true).status, "enabled");
  EXPECT_NE(bb::testing::read_file(entry).find("Exec=\"/usr/bin/brookbell\"\n"), std::string::npos);
}

TEST(LoginItem, AnEntryThatCannotBeOursIsOffWithoutBeingReadAndIsReplacedWhenTurnedOn) {
  // Brookbell's entry is a few hundred bytes. A huge (sparse) file, one just over the read limit,
  // a FIFO and a folder in its place are not ours: off, quickly, and replaced when turned on.
  const std::string valid_start = "[Desktop Entry]\nType=Application\nExec=/old/brookbell\n";
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
  };
  const Case cases[] = {
      {"a 64 GiB sparse file", [&](const std::filesystem::path& entry) {
         bb::testing::write_file(entry, valid_start);
         std::filesystem::resize_file(entry, std::uintmax_t{64} << 30);
       }},
      {"one byte over 64 KiB", [&](const std::filesystem::path& entry) {
         bb::testing::write_file(entry, valid_start + std::string(64 * 1024 + 1 - valid_start.size(), '#'));
       }},
      {"a FIFO", [](const std::filesystem::path& entry) { ASSERT_EQ(::mkfifo(entry.c_str(), 0644), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    std::filesystem::create_directories(folder / "autostart");
    const std::filesystem::path entry = folder / "autostart/org.brookbell.Lantern.desktop";
    c.make(entry);
    const QString path = QString::fromStdString(entry.string());
    EXPECT_EQ(read_login_item(path), (LoginReport{"disabled", ""}));
    EXPECT_EQ(change_login_item(path, "/usr/bin/brookbell", true), (LoginReport{"enabled", ""}));
    EXPECT_NE(bb::testing::read_file(entry).find("Exec=\"/usr/bin/brookbell\"\n"), std::string::npos);
  }
  // Exactly at the limit it is still read.
  TempDir folder;
  std::filesystem::create_directories(folder / "autostart");
  const std::filesystem::path entry = folder / "autostart/org.brookbell.Lantern.desktop";
  bb::testing::write_file(entry, valid_start + std::string(64 * 1024 - valid_start.size(), '#'));
  EXPECT_EQ(read_login_item(QString::fromStdString(entry.string())).status, "enabled");
}

TEST(LoginItem, TheBridgeRequestsFollowXdgConfigHome) {
  bb::testing::DesktopSession session({});
  RecordedEvents::start();
  start_system_services();
  ASSERT_TRUE(RecordedEvents::wait_for("login_state"));
  RecordedEvents::clear();

  set_login_enabled(true);
  ASSERT_TRUE(RecordedEvents::wait_for("login_state"));
  EXPECT_EQ(RecordedEvents::of_type("login_state")[0], QJsonObject({{"type", "login_state"}, {"status", "enabled"}, {"error", ""}}));
  std::filesystem::path entry = session.folder() / "config/autostart/org.brookbell.Lantern.desktop";
  EXPECT_NE(bb::testing::read_file(entry).find("Exec=\"" + QCoreApplication::applicationFilePath().toStdString() + "\""),
            std::string::npos);

  set_login_enabled(false);
  refresh_login_settings();
  ASSERT_TRUE(RecordedEvents::wait_for("login_state", 3));
  EXPECT_EQ(RecordedEvents::of_type("login_state")[2].value("status").toString(), "disabled");
  EXPECT_FALSE(std::filesystem::exists(entry));
  stop_system_services();
}

}  // namespace
}  // namespace bb::services
