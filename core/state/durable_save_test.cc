/*
 * Exercises saving and startup recovery on real files in a temporary directory and checks what is
 * on disk after success, refusal, failure and sudden death. Numbered configs make a saved version
 * recognizable, so a test can tell which save a file came from and whether it is complete. The
 * usual path saves versions through a SaveTarget, disturbs the files or the process, then saves or
 * starts up again and compares contents, modes and names. A SaveTarget remembers the file its last
 * save wrote, so reusing one and making a new one test different paths.
 */
#include "core/state/durable_save.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "core/state/state_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace bb {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Tests compare this with the whole error text, so it must match the key used by the saving code
// byte for byte. It is expected for a read-only directory, a size limit, a blocked rename and a
// missing directory alike.
constexpr const char* kWriteFailed = "保存监控数据失败，已保留有效旧数据；本轮不会提醒，请检查磁盘空间及目录权限";
constexpr const char* kSavingOff = "无法保存配置，请检查应用数据目录权限后重新打开应用。";

// A config whose content, and size, depend on `version`; its unread count names the version.
Config config_version(uint64_t version) {
  // Deterministic: the same version gives an equal config, so tests rebuild the expected value
  // instead of storing it. The monitor count is version % 4: version 3 has three monitors, version
  // 4 none.
  Config config;
  config.unread_count = version;
  config.next_id = version + 1;
  for (uint64_t m = 0; m < version % 4; ++m) {
    Monitor monitor;
    monitor.id = "m" + std::to_string(m);
    monitor.name = "repo";
    monitor.path = "/nowhere/repo" + std::to_string(m);
    monitor.remote = "origin";
    monitor.branch = "main";
    char id[41];
    // The number of ids varies with version and monitor, which makes file sizes differ between
    // saves. Version 2 gets 74 ids in its first monitor and 85 in its second; version 3 gets 111,
    // 122 and 133.
    for (uint64_t n = 0; n < (version * 37 + m * 11) % 3000; ++n) {
      // 16 hex digits of the version and 24 of the counter make a 40-character id, and the
      // terminator fills the 41st byte. With the version in front, two versions share no id, so
      // mixed contents would show.
      std::snprintf(id, sizeof id, "%016llx%024llx", static_cast<unsigned long long>(version),
                    static_cast<unsigned long long>(n));
      monitor.seen.add(id);
    }
    monitor.seen.normalize();
    // Taken after normalize() so that the tip is one of the ids in the final set; a monitor
    // without ids gets no tip.
    monitor.tip = monitor.seen.empty() ? std::nullopt : std::optional(monitor.seen.to_strings().front());
    config.monitors.push_back(std::move(monitor));
  }
  return config;
}

mode_t permission_bits(const std::filesystem::path& path) {
  struct stat info;
  stat(path.c_str(), &info);
  // The mask drops the file type but keeps the set-id and sticky bits, so comparing with 0600 also
  // proves those are clear. stat follows a symlink, so for a link these are the bits of its
  // target.
  return info.st_mode & 07777;
}

std::vector<std::string> temporary_files(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  // Looks only at direct entries of `dir`; names with a leading dot are included, which matters
  // because the temporary files are hidden ones.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.ends_with(".tmp")) names.push_back(name);
  }
  return names;
}

// An empty directory counts as a first start: saving is on, the config is the default and there is
// no notice.
TEST(DurableSave, FirstSaveCreatesStateThenEverySaveKeepsTheLastValidOneAsBackup) {
  TempDir dir;
  StartupState startup = load_state_at_startup(dir.path());
  EXPECT_EQ(startup.data_directory, dir.path());
  EXPECT_EQ(startup.config, Config{});
  EXPECT_FALSE(startup.notice);

  // The empty braces build the mutex in place, and last_written stays empty. Such a target knows
  // nothing about a state file already on disk.
  SaveTarget target{dir.path(), {}};
  ASSERT_TRUE(save_config(target, config_version(1)));
  // There was no state.json before this save, so there was nothing to copy.
  EXPECT_FALSE(std::filesystem::exists(dir / kBackupFileName));
  std::string first = read_file(dir / kStateFileName);
  EXPECT_EQ(first, serialize_config(config_version(1)).value());

  ASSERT_TRUE(save_config(target, config_version(2)));
  // Compared as bytes, not as parsed configs: the backup is an exact copy of the earlier state
  // file.
  EXPECT_EQ(read_file(dir / kBackupFileName), first);
  EXPECT_EQ(load_config_file((dir / kStateFileName).string()).value(), config_version(2));
  EXPECT_EQ(permission_bits(dir / kStateFileName), 0600);
  EXPECT_EQ(permission_bits(dir / kBackupFileName), 0600);
  EXPECT_TRUE(temporary_files(dir.path()).empty());
}

// Reuses one target on purpose, so that last_written is set and the shortcut of not reading the
// file again would apply if the identity still matched.
TEST(DurableSave, AStateFileChangedSinceTheLastSaveIsCheckedBeforeItBecomesTheBackup) {
  TempDir dir;
  SaveTarget target{dir.path(), {}};
  ASSERT_TRUE(save_config(target, config_version(1)));
  ASSERT_TRUE(save_config(target, config_version(2)));
  // After two saves this holds version 1. The third save must leave it so, because version 2 was
  // destroyed before it could be copied.
  const std::string backup = read_file(dir / kBackupFileName);
  // Damaged in place, same size: not the file the last save wrote any more.
  std::string damaged(read_file(dir / kStateFileName).size(), 'x');
  // Size alone cannot reveal this change; the file times in FileIdentity have to.
  write_file(dir / kStateFileName, damaged);
  ASSERT_TRUE(save_config(target, config_version(3)));
  EXPECT_EQ(read_file(dir / kBackupFileName), backup) << "a damaged file never becomes the backup";
  EXPECT_EQ(load_config_file((dir / kStateFileName).string()).value(), config_version(3));
}

TEST(DurableSave, WrittenFilesAreOwnerOnlyWhateverTheOldModes) {
  TempDir dir;
  write_file(dir / kStateFileName, serialize_config(config_version(1)).value());
  // chmod is not subject to the umask, so the old file really is 0666 when the save copies it. The
  // backup must come out as 0600 and not inherit that mode.
  chmod((dir / kStateFileName).c_str(), 0666);
  SaveTarget target{dir.path(), {}};
  ASSERT_TRUE(save_config(target, config_version(2)));
  EXPECT_EQ(permission_bits(dir / kStateFileName), 0600);
  EXPECT_EQ(permission_bits(dir / kBackupFileName), 0600);
}

// The baseline is the tip. Recovery drops it from each monitor but keeps the seen ids, so commits
// already known remain known.
TEST(DurableSave, RecoversFromTheBackupWithEveryBaselineCleared) {
  for (bool current_missing : {false, true}) {
    SCOPED_TRACE(current_missing ? "state.json missing" : "state.json truncated");
    TempDir dir;
    Config good = config_version(3);
    // Guards the loop below, which would check nothing if the config had no monitors.
    ASSERT_FALSE(good.monitors.empty());
    write_file(dir / kBackupFileName, serialize_config(good).value());
    // The cut file comes from version 5, which has one monitor against three in the backup, so
    // data taken from the wrong file would not pass.
    if (!current_missing) write_file(dir / kStateFileName, serialize_config(config_version(5)).value().substr(0, 50));

    StartupState startup = load_state_at_startup(dir.path());
    EXPECT_EQ(startup.notice, "监控数据读取失败，已恢复上一份有效配置；为避免重复提醒，将重新建立监控基线");
    ASSERT_TRUE(startup.data_directory);
    for (size_t i = 0; i < good.monitors.size(); ++i) {
      EXPECT_FALSE(startup.config.monitors[i].tip);
      EXPECT_EQ(startup.config.monitors[i].seen, good.monitors[i].seen);
    }
    std::string backup_bytes = read_file(dir / kBackupFileName);

    // The next save writes state.json directly and leaves the backup alone.
    SaveTarget target{startup.data_directory, {}};
    // state.json is missing or invalid here, so it must not be copied over the only good file. The
    // new target also forces that decision to be made from the file itself.
    ASSERT_TRUE(save_config(target, startup.config));
    EXPECT_EQ(load_config_file((dir / kStateFileName).string()).value(), startup.config);
    EXPECT_EQ(read_file(dir / kBackupFileName), backup_bytes);
  }
}

TEST(DurableSave, WithBothFilesDamagedSavingIsOffAndTheFilesStayUntouched) {
  // A missing state.json beside a damaged backup is not a first start: starting with an empty
  // config and saving it would lose the record that earlier data existed.
  for (bool current_present : {true, false}) {
    SCOPED_TRACE(current_present ? "both damaged" : "only a damaged backup");
    TempDir dir;
    if (current_present) write_file(dir / kStateFileName, "{\"monitors\":");
    write_file(dir / kBackupFileName, "not json");
    // Zeroed because the stat of state.json fails in the second case; its times are then not
    // compared.
    struct stat before_state {}, before_backup {};
    stat((dir / kStateFileName).c_str(), &before_state);
    stat((dir / kBackupFileName).c_str(), &before_backup);

    StartupState startup = load_state_at_startup(dir.path());
    EXPECT_FALSE(startup.data_directory);
    EXPECT_EQ(startup.config, Config{});
    EXPECT_EQ(startup.notice, "监控数据及备份无法读取。原文件已保留，请先恢复记录，避免旧提交重复提醒");

    // Lets the clock move on, so that a rewrite with identical bytes would still show as a new
    // modification time, even where file times are coarse.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SaveTarget target{startup.data_directory, {}};
    // The target has no directory, so the save is refused whatever the config holds; this one is
    // valid.
    Status saved = save_config(target, config_version(1));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), kSavingOff);
    EXPECT_EQ(read_file(dir / kBackupFileName), "not json");
    struct stat after_state {}, after_backup {};
    stat((dir / kStateFileName).c_str(), &after_state);
    stat((dir / kBackupFileName).c_str(), &after_backup);
    EXPECT_EQ(after_backup.st_mtim.tv_nsec, before_backup.st_mtim.tv_nsec);
    EXPECT_EQ(after_backup.st_mtim.tv_sec, before_backup.st_mtim.tv_sec);
    if (current_present) {
      EXPECT_EQ(read_file(dir / kStateFileName), "{\"monitors\":");
      EXPECT_EQ(after_state.st_mtim.tv_nsec, before_state.st_mtim.tv_nsec);
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir / kStateFileName));
    }
  }
}

// Covers two separate stages: a value out of range, and a valid-looking config whose text cannot
// be encoded.
TEST(DurableSave, InvalidConfigIsRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  SaveTarget target{dir.path(), {}};
  Config invalid = config_version(1);
  invalid.check_interval = 0;
  EXPECT_EQ(save_config(target, invalid).error(), "检查间隔须为 1–60 的整数分钟");
  Config unencodable = config_version(1);
  // The byte 0xC0 cannot occur in valid UTF-8.
  unencodable.language = "\xC0";
  EXPECT_EQ(save_config(target, unencodable).error(), "监控数据无法编码，未保存本次变化");
  // Stricter than looking for .tmp names: no file of any kind may have been created.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  // With a state and a backup in place, whose copy is prepared while the new one is written.
  ASSERT_TRUE(save_config(target, config_version(1)));
  ASSERT_TRUE(save_config(target, config_version(2)));
  const std::string state = read_file(dir / kStateFileName);
  const std::string backup = read_file(dir / kBackupFileName);
  // The backup must still be version 1 here. Had a refused save already put its copy in place, the
  // backup would have become version 2.
  EXPECT_FALSE(save_config(target, invalid));
  EXPECT_FALSE(save_config(target, unencodable));
  EXPECT_EQ(read_file(dir / kStateFileName), state);
  EXPECT_EQ(read_file(dir / kBackupFileName), backup);
  EXPECT_TRUE(temporary_files(dir.path()).empty());
}

TEST(DurableSave, AFailedWriteKeepsTheOldStateAndLeavesNoTemporaryFile) {
  TempDir dir;
  SaveTarget target{dir.path(), {}};
  ASSERT_TRUE(save_config(target, config_version(1)));
  std::string before = read_file(dir / kStateFileName);
  // Without write permission on the directory no file can be created or renamed in it, though
  // existing ones stay readable. Root ignores these bits, hence the unprivileged run.
  chmod(dir.path().c_str(), 0500);
  int result = testing::run_without_privileges([&] {
    Status saved = save_config(target, config_version(2));
    return !saved && saved.error() == kWriteFailed ? 0 : 1;
  });
  // Write permission is needed again before entries of the directory can be deleted.
  chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(read_file(dir / kStateFileName), before);
  EXPECT_FALSE(std::filesystem::exists(dir / kBackupFileName));
  EXPECT_TRUE(temporary_files(dir.path()).empty());
}

ino_t inode_of(const std::filesystem::path& path) {
  struct stat info {};
  // lstat examines the name itself and does not follow a symlink, so a link shows its own inode.
  // Hard links to one file would show the same number.
  lstat(path.c_str(), &info);
  return info.st_ino;
}

// Checks that both files survive a write failing part way, then that they share no storage: a hard
// link would keep the same bytes but lose both when one is emptied.
TEST(DurableSave, TheBackupIsAFileOfItsOwnAndAFailedWriteChangesNeitherFile) {
  TempDir dir;
  SaveTarget target{dir.path(), {}};
  ASSERT_TRUE(save_config(target, config_version(1)));
  const std::string first = read_file(dir / kStateFileName);
  ASSERT_TRUE(save_config(target, config_version(2)));
  const std::string second = read_file(dir / kStateFileName);
  const std::string larger = serialize_config(config_version(3)).value();
  // Needed for the limit below to bite: if version 3 were not larger than version 2, its write
  // might succeed.
  ASSERT_GT(larger.size(), second.size());
  // A file size limit below the new document makes writing it fail part way.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default this signal kills the process; when it is ignored, the write fails with an error
    // that save_config can report.
    signal(SIGXFSZ, SIG_IGN);
    // One byte above the old state leaves room for a full backup copy but not for the new
    // document. A backup replaced before the new state was completely written would thus be
    // caught.
    rlimit limit{second.size() + 1, second.size() + 1};
    setrlimit(RLIMIT_FSIZE, &limit);
    Status saved = save_config(target, config_version(3));
    // _exit skips destructors and exit handlers, so the child neither removes the shared directory
    // nor runs the test framework's shutdown.
    _exit(!saved && saved.error() == kWriteFailed ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read_file(dir / kStateFileName), second);
  EXPECT_EQ(read_file(dir / kBackupFileName), first);
  EXPECT_TRUE(temporary_files(dir.path()).empty());

  EXPECT_NE(inode_of(dir / kStateFileName), inode_of(dir / kBackupFileName));
  write_file(dir / kStateFileName, "");  // emptied in place, as an editor or a full disk might
  EXPECT_EQ(read_file(dir / kBackupFileName), first);
  StartupState startup = load_state_at_startup(dir.path());
  // Version 1 has one monitor and version 2 has two, so the count shows that the backup was used.
  // Whole configs would differ, since recovery clears the tips.
  EXPECT_EQ(startup.config.monitors.size(), config_version(1).monitors.size());
  EXPECT_TRUE(startup.notice);
}

TEST(DurableSave, ASymlinkedStateFileIsReadButNeverWrittenThroughOrChanged) {
  TempDir dir;
  std::filesystem::create_directories(dir / "elsewhere");
  const std::filesystem::path target_file = dir / "elsewhere" / "state.json";
  const std::string first = serialize_config(config_version(1)).value();
  write_file(target_file, first);
  // Differs from the 0600 given to saved files, so a mode change made through the link would be
  // noticed.
  chmod(target_file.c_str(), 0644);
  std::filesystem::create_symlink(target_file, dir / kStateFileName);

  SaveTarget target{dir.path(), {}};
  // The old contents are read through the link for the backup, while the new file replaces the
  // link itself and leaves its target alone.
  ASSERT_TRUE(save_config(target, config_version(2)));
  EXPECT_FALSE(std::filesystem::is_symlink(dir / kBackupFileName));
  EXPECT_FALSE(std::filesystem::is_symlink(dir / kStateFileName));
  EXPECT_EQ(read_file(dir / kBackupFileName), first);
  EXPECT_EQ(read_file(target_file), first);
  EXPECT_EQ(permission_bits(target_file), 0644);
  EXPECT_EQ(load_config_file((dir / kStateFileName).string()).value(), config_version(2));
}

TEST(DurableSave, StaleTemporaryFilesOfTheStateAreRemovedAndNothingElse) {
  TempDir dir;
  // The accepted pattern is a dot, the state or backup name, two numbers separated by dots, and
  // .tmp at the very end.
  const std::vector<std::string> stale = {".state.json.4242.1718000000123456789.tmp",
                                          ".state.previous.json.1.0.tmp"};
  // Each name breaks that pattern in one way: no numbers, one number, another base name, no
  // leading dot, text after .tmp, and a number that is not one.
  const std::vector<std::string> kept = {".state.json.tmp", ".state.json.4242.tmp", ".other.json.1.2.tmp",
                                         "state.json.1.2.tmp", ".state.json.1.2.tmp.keep", ".state.json.x.2.tmp"};
  for (const std::string& name : stale) write_file(dir / name, "partial");
  for (const std::string& name : kept) write_file(dir / name, "mine");
  remove_stale_temporary_files(dir.path());
  for (const std::string& name : stale) EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
}

TEST(DurableSave, AFailedRenameLeavesNoTemporaryFile) {
  TempDir dir;
  SaveTarget target{dir.path(), {}};
  ASSERT_TRUE(save_config(target, config_version(1)));
  std::string before = read_file(dir / kStateFileName);
  // A non-empty folder where the backup goes makes its rename fail, even for root.
  std::filesystem::create_directories(dir / kBackupFileName / "occupied");
  // Only the backup's place is blocked, yet state.json must stay at version 1: a save that cannot
  // secure the backup does not go on to replace the state.
  Status saved = save_config(target, config_version(2));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), kWriteFailed);
  EXPECT_EQ(read_file(dir / kStateFileName), before);
  EXPECT_TRUE(temporary_files(dir.path()).empty());
}

TEST(DurableSave, WriteFileAtomicallyNamesItsTemporaryFileAndReportsFailure) {
  TempDir dir;
  EXPECT_TRUE(write_file_atomically(dir.path(), "x.json", "bytes"));
  EXPECT_EQ(read_file(dir / "x.json"), "bytes");
  // The directory is not created on demand; its absence is reported as a write failure.
  EXPECT_EQ(write_file_atomically(dir / "missing", "x.json", "bytes").error(), kWriteFailed);
}

// Kills a child that saves changing configs in a loop at random moments. After every kill both
// files must hold one of the configs the child wrote, complete.
TEST(DurableSave, SurvivesSigkillAtAnyMoment) {
  TempDir dir;
  // The fixed seed repeats the sequence of delays from run to run, though not the exact
  // instruction at which a kill lands.
  std::mt19937 random(20261216);
  uint64_t next_version = 1;
  for (int round = 0; round < 200; ++round) {
    uint64_t first_version = next_version;
    int progress[2];
    ASSERT_EQ(pipe(progress), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(progress[0]);
      // A new target each round means the child's first save has to validate whatever the
      // previous, killed child left.
      SaveTarget target{dir.path(), {}};
      // Has no normal end: the child leaves by the kill, or with 3 or 4 if a save or the pipe
      // fails.
      for (uint64_t version = first_version;; ++version) {
        if (!save_config(target, config_version(version))) _exit(3);
        if (version == first_version && write(progress[1], "s", 1) != 1) _exit(4);
      }
    }
    // With the parent's write end closed, a child that dies before its first save makes the read
    // return 0 and the test fail, instead of blocking forever.
    close(progress[1]);
    // Once the child has saved once, kill it at a random moment of the saves that follow.
    char signal_byte;
    ASSERT_EQ(read(progress[0], &signal_byte, 1), 1);
    close(progress[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // An exit with code 3 or 4 is not a death by signal, so it ends up here.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child failed on its own";

    for (const char* name : {kStateFileName, kBackupFileName}) {
      // A kill in the first round can come before any backup exists.
      if (!std::filesystem::exists(dir / name)) continue;
      Result<Config> loaded = load_config_file((dir / name).string());
      ASSERT_TRUE(loaded) << name << " after round " << round << ": " << loaded.error();
      // The unread count names the version, from which the whole expected config is rebuilt. Parts
      // of two saves in one file would not compare equal.
      EXPECT_EQ(*loaded, config_version(loaded->unread_count)) << name;
      // Continues above the newest version found: with 7 in the state and 6 in the backup, the
      // next child starts at 8.
      next_version = std::max(next_version, loaded->unread_count + 1);
    }
  }
  // Starting at 1 and rising by at least one in each of 200 rounds gives 201 or more.
  EXPECT_GT(next_version, 200u) << "every child saves at least once before it is killed";
}

}  // namespace
}  // namespace bb
