// Folder access: kept grants in sandboxed builds, open access otherwise.
#include "frontend/services/sandbox_access.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "frontend/desktop/catalog.h"
#include "frontend/services/desktop_services.h"
#include "tests/support/temp_dir.h"

namespace bb::services {
namespace {

namespace fs = std::filesystem;
using bb::testing::TempDir;
using bb::testing::write_file;

struct SshAnswer {
  int32_t code;
  std::string path;
  bool operator==(const SshAnswer&) const = default;
};

SshAnswer ask_ssh(size_t buffer_size = 4096) {
  // The filler shows whether ssh_directory really emptied or ended the buffer: untouched bytes
  // would come back as a run of "x".
  std::string buffer(buffer_size, 'x');
  int32_t code = ssh_directory(buffer.data(), buffer.size());
  return {code, buffer_size == 0 ? std::string() : std::string(buffer.c_str())};
}

#ifdef BROOKBELL_SANDBOXED

class SandboxedFolderAccess : public ::testing::Test {
 protected:
  // The state under test is global to the process, so each test clears it first. The grants file
  // must be set before revoke_ssh_directory, which edits that file and also clears the flag that
  // release_folder_access leaves alone.
  void SetUp() override {
    release_folder_access();
    set_folder_grants_file(QString::fromStdString((folder_ / "grants.conf").string()));
    fs::create_directories(folder_ / "home");
    setenv("HOME", (folder_ / "home").c_str(), 1);
    revoke_ssh_directory();
  }
  void TearDown() override { release_folder_access(); }

  // What a new launch sees: the grants of the monitors' paths reopened from the kept records.
  void relaunch(const QStringList& repositories) {
    release_folder_access();
    restore_folder_access(repositories);
  }

  fs::path repository(const std::string& name) {
    fs::create_directories(folder_ / name / ".git");
    // Canonical because repository_access refuses any other spelling, and the temporary folder may
    // itself lie behind a symbolic link.
    return fs::canonical(folder_ / name);
  }

  TempDir folder_;
};

TEST_F(SandboxedFolderAccess, AGrantedRepositoryStaysReadableAcrossLaunchesWhileItIsTheSameFolder) {
  fs::path path = repository("repo");
  QString canonical = QString::fromStdString(path.string());
  EXPECT_EQ(repository_access(path.c_str()), 0);
  ASSERT_EQ(grant_repository_folder(QString::fromStdString((folder_ / "repo/../repo").string())), canonical);
  EXPECT_EQ(repository_access(path.c_str()), 1);

  // The record stays in the file, but a launch reopens just the paths it is given: none here, so
  // the answer is 0 until the next relaunch names the folder.
  relaunch({});
  EXPECT_EQ(repository_access(path.c_str()), 0);
  relaunch({canonical});
  EXPECT_EQ(repository_access(path.c_str()), 1);

  // Not canonical: a path through a symbolic link is refused.
  fs::create_directory_symlink(path, folder_ / "link");
  EXPECT_EQ(repository_access((folder_ / "link").c_str()), 0);
  EXPECT_EQ(repository_access("relative/repo"), 0);

  // Another folder put in its place is not the granted one: stale, until chosen again.
  fs::rename(path, folder_ / "moved");
  // The first folder still exists under its new name and keeps its inode, so the new "repo" is
  // certain to have another one. Deleting the first could let the system reuse the number.
  repository("repo");
  EXPECT_EQ(repository_access(path.c_str()), 0);
  // The stored record still holds the old inode, so reopening it fails as well.
  relaunch({canonical});
  EXPECT_EQ(repository_access(path.c_str()), 0);
  ASSERT_EQ(grant_repository_folder(canonical), canonical);
  EXPECT_EQ(repository_access(path.c_str()), 1);
}

TEST_F(SandboxedFolderAccess, AFolderWithoutItsOwnGitDirectoryCannotBeGranted) {
  fs::create_directories(folder_ / "worktree");
  write_file(folder_ / "worktree/.git", "gitdir: /elsewhere\n");
  fs::create_directories(folder_ / "linked");
  fs::create_directory_symlink(repository("real"), folder_ / "linked/.git");
  // One name for each reason: ".git" is a file, ".git" is a symbolic link, and the folder does not
  // exist.
  for (const char* name : {"worktree", "linked", "missing"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(grant_repository_folder(QString::fromStdString((folder_ / name).string())), std::nullopt);
  }
}

TEST_F(SandboxedFolderAccess, TheSshFolderIsGrantedOnlyWithKnownHostsAndCanBeRevoked) {
  const QString refused = BBLL("无法授权，请选择含有效 known_hosts 的 SSH 配置文件夹。");
  // The home folder gets a good known_hosts, so its refusal can come only from being the home
  // folder.
  write_file(folder_ / "home/known_hosts", "host key\n");
  fs::create_directories(folder_ / "empty");
  write_file(folder_ / "empty/known_hosts", "");
  EXPECT_EQ(grant_ssh_directory(QString::fromStdString((folder_ / "home").string())), refused);
  EXPECT_EQ(grant_ssh_directory(QString::fromStdString((folder_ / "empty").string())), refused);
  EXPECT_EQ(grant_ssh_directory("/"), refused);
  // Code 0 rather than 2 shows that the refused choices stored nothing.
  EXPECT_EQ(ask_ssh().code, 0);

  fs::create_directories(folder_ / "ssh");
  write_file(folder_ / "ssh/known_hosts", "host key\n");
  std::string ssh = fs::canonical(folder_ / "ssh").string();
  EXPECT_EQ(grant_ssh_directory(QString::fromStdString(ssh)), "");
  EXPECT_EQ(ask_ssh().code, 1);
  EXPECT_EQ(ask_ssh().path, ssh);
  SshAnswer small = ask_ssh(10);
  EXPECT_EQ(small.code, 3);
  EXPECT_EQ(small.path, "");

  relaunch({});
  EXPECT_EQ(ask_ssh().code, 1);
  // The folder keeps its device and inode; the emptied known_hosts alone turns the answer to 2.
  write_file(folder_ / "ssh/known_hosts", "");
  EXPECT_EQ(ask_ssh().code, 2);
  relaunch({});  // the kept grant no longer gives a usable folder
  // The same code by another way: no folder is open now, and the flag set by restore_folder_access
  // gives the 2.
  EXPECT_EQ(ask_ssh().code, 2);

  EXPECT_EQ(revoke_ssh_directory(), BBLL("已撤销，之后的检查不再使用；现有访问权限在退出应用后完全释放。"));
  EXPECT_EQ(ask_ssh().code, 0);
  // A new launch reads the file again, which shows that the stored record is gone and not just the
  // copy in memory.
  relaunch({});
  EXPECT_EQ(ask_ssh().code, 0);
}

#else

TEST(OpenFolderAccess, EveryRepositoryIsReadableAndThereIsNoSshFolder) {
  TempDir folder;
  fs::create_directories(folder / "repo/.git");
  EXPECT_EQ(repository_access((folder / "repo").c_str()), 1);
  // Even a relative path that need not exist gets 1, because an ordinary build does not look at
  // the path.
  EXPECT_EQ(repository_access("relative"), 1);
  EXPECT_EQ(ask_ssh(), (SshAnswer{0, ""}));
  EXPECT_EQ(grant_repository_folder(QString::fromStdString((folder / "repo/../repo").string())),
            QString::fromStdString(fs::canonical(folder / "repo").string()));
}

#endif

}  // namespace
}  // namespace bb::services
