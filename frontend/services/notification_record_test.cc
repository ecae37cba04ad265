// The file that carries shown notifications over to the next process of a data folder.
#include "frontend/services/notification_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/git_fixture.h"
#include "tests/support/temp_dir.h"

namespace bb::services {
namespace {

using bb::testing::ScopedEnvironmentVariable;
using bb::testing::TempDir;

// Points XDG_RUNTIME_DIR at a temporary folder of its own for each test, so the user's real
// runtime folder is left alone.
class NotificationRecordTest : public ::testing::Test {
 protected:
  // Narrowed to the owner, since a folder others may write to yields no path.
  void SetUp() override { std::filesystem::permissions(runtime_.path(), std::filesystem::perms::owner_all); }

  // Declared before the variable, whose initialiser reads the folder's path; members are built in
  // declaration order.
  TempDir runtime_;
  ScopedEnvironmentVariable runtime_variable_{"XDG_RUNTIME_DIR", runtime_.path().string()};
};

TEST_F(NotificationRecordTest, OneFilePerDataFolderInThePrivateRuntimeFolder) {
  const QString first = notification_record_path("/home/ada/.local/share/Brookbell Lantern");
  const QString second = notification_record_path("/srv/other data");
  EXPECT_TRUE(first.startsWith(QString::fromStdString(runtime_.path().string()) + "/")) << first.toStdString();
  EXPECT_NE(first, second);
  EXPECT_EQ(first, notification_record_path("/home/ada/.local/share/Brookbell Lantern"));

  // A runtime folder others may write to, or none, keeps nothing.
  std::filesystem::permissions(runtime_.path(), std::filesystem::perms::others_write, std::filesystem::perm_options::add);
  EXPECT_EQ(notification_record_path("/srv/other data"), "");
  ScopedEnvironmentVariable relative("XDG_RUNTIME_DIR", "run/user");
  EXPECT_EQ(notification_record_path("/srv/other data"), "");
}

TEST_F(NotificationRecordTest, WrittenForTheUserAloneAndReadBackOrNotAtAll) {
  const QString path = notification_record_path("/data");
  // Covers an empty monitor id and two different clients, which must come back unchanged.
  const NotificationRecord record{"bus-id", ":1.7", {{12, "m1", ":1.9"}, {15, "", ":1.9"}, {16, "m2", ":1.20"}}};
  ASSERT_TRUE(write_notification_record(path, record));
  struct stat status;
  ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(read_notification_record(path), record);

  const std::filesystem::path file = path.toStdString();
  // Among the reasons to refuse a record are id 0, id 4294967296 (one more than a 32-bit uint
  // holds), a client that is not a unique name starting with a colon, and a missing server. The
  // last text is a good record behind 70000 spaces, so its size alone rules it out.
  const std::vector<std::string> broken = {
      "",
      "not json",
      R"({"bus":"b","server":":1.7","notifications":[{"id":0,"monitor":"m1","client":":1.9"}]})",
      R"({"bus":"b","server":":1.7","notifications":[{"id":4294967296,"monitor":"m1","client":":1.9"}]})",
      R"({"bus":"b","server":":1.7","notifications":[{"id":3,"monitor":"m1","client":"org.example"}]})",
      R"({"bus":"b","notifications":[]})",
      std::string(70000, ' ') + R"({"bus":"b","server":":1.7","notifications":[]})",
  };
  for (const std::string& text : broken) {
    bb::testing::write_file(file, text);
    // Cut short so that a failure does not print the 70000 spaces.
    EXPECT_EQ(read_notification_record(path), std::nullopt) << text.substr(0, 120);
  }
  std::filesystem::remove(file);
  EXPECT_EQ(read_notification_record(path), std::nullopt);

  // Nothing left to keep: no file.
  ASSERT_TRUE(write_notification_record(path, record));
  // Bus and server are still named here: the empty list alone makes the record empty. The file
  // written just before makes its removal visible.
  ASSERT_TRUE(write_notification_record(path, {"bus-id", ":1.7", {}}));
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace bb::services
