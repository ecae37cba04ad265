#include "core/state/durable_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/state/sized_thread.h"
#include "core/state/state_file.h"
#include "core/state/unique_fd.h"

namespace bb {
namespace {

constexpr const char* kWriteFailed = "保存监控数据失败，已保留有效旧数据；本轮不会提醒，请检查磁盘空间及目录权限";

// Flushes a file or directory to the storage device.
bool full_flush(int fd) {
#ifdef __APPLE__
  while (fcntl(fd, F_FULLFSYNC) != 0) {
    if (errno != EINTR) return false;
  }
#else
  while (fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
#endif
  return true;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

std::string temporary_name(std::string_view name) {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  long long nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  if (nanoseconds < 0) nanoseconds = 0;
  return "." + std::string(name) + "." + std::to_string(getpid()) + "." + std::to_string(nanoseconds) + ".tmp";
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  std::string bytes;
  struct stat info;
  if (fstat(fd.get(), &info) == 0 && info.st_size > 0) bytes.reserve(static_cast<size_t>(info.st_size));
  char buffer[1 << 16];
  while (true) {
    ssize_t got = read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(got));
  }
}

bool entry_exists(const std::filesystem::path& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

enum class LinkOutcome { linked, unsupported, failed };

// Gives the current state file the backup's name as well, through a temporary hard link that
// is renamed into place: the backup is then the very same bytes, and nothing is copied.
LinkOutcome link_as_backup(const std::filesystem::path& dir) {
  std::filesystem::path temporary = dir / temporary_name(kBackupFileName);
  std::filesystem::path current = dir / kStateFileName;
  if (link(current.c_str(), temporary.c_str()) != 0) {
    bool unsupported = errno == EPERM || errno == EXDEV || errno == ENOTSUP || errno == EOPNOTSUPP || errno == EMLINK;
    return unsupported ? LinkOutcome::unsupported : LinkOutcome::failed;
  }
  bool ok = chmod(temporary.c_str(), 0600) == 0 && rename(temporary.c_str(), (dir / kBackupFileName).c_str()) == 0;
  // Still there if the rename failed, or if the backup already was this very file.
  unlink(temporary.c_str());
  return ok ? LinkOutcome::linked : LinkOutcome::failed;
}

}  // namespace

static std::optional<FileIdentity> identity_of(const std::filesystem::path& path) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
                      static_cast<int64_t>(status.st_size),
                      static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
                      static_cast<int64_t>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec};
}

// Makes the current, valid state file the backup. The state file itself is replaced right
// after, so the backup's directory entry is flushed together with it.
Status keep_as_backup(const std::filesystem::path& dir) {
  switch (link_as_backup(dir)) {
    case LinkOutcome::linked:
      return {};
    case LinkOutcome::failed:
      return fail(kWriteFailed);
    case LinkOutcome::unsupported:
      break;
  }
  // File systems without hard links get a copy.
  std::optional<std::string> current = read_whole_file(dir / kStateFileName);
  if (!current) return fail("无法读取现有监控数据，未保存本次变化");
  return write_file_atomically(dir, kBackupFileName, *current);
}

Status write_file_atomically(const std::filesystem::path& dir, std::string_view name, std::string_view bytes) {
  std::filesystem::path temporary = dir / temporary_name(name);
  std::filesystem::path target = dir / std::string(name);
  UniqueFd file(open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  bool ok = file.valid() && write_all(file.get(), bytes) && full_flush(file.get()) &&
            rename(temporary.c_str(), target.c_str()) == 0;
  file.reset();
  // Gone after a successful rename; otherwise this removes what the failed attempt left.
  unlink(temporary.c_str());
  if (!ok) return fail(kWriteFailed);

  UniqueFd directory(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.valid() || !full_flush(directory.get())) {
    int error = errno;
    std::string line = "配置文件 " + std::string(name) + " 已提交，但目录同步失败，断电后的持久化无法确认：" +
                       std::strerror(error) + "\n";
    std::fputs(line.c_str(), stderr);
  }
  return {};
}

Status save_config(SaveTarget& target, const Config& config) {
  if (!target.data_directory) return fail("无法保存配置，请检查应用数据目录权限后重新打开应用。");
  std::lock_guard lock(target.save_lock);
  const std::filesystem::path& dir = *target.data_directory;
  // Re-reading the current file is the slow part of saving a large state, so it runs beside the
  // validation and encoding of the new one. Nothing is written before both are done.
  const std::filesystem::path state_file = dir / kStateFileName;
  bool current_is_valid = target.last_written && identity_of(state_file) == target.last_written;
  auto check_current = [&] { current_is_valid = load_config_file(state_file.string()).has_value(); };
  std::optional<SizedThread> current_check;
  if (!current_is_valid) {
    current_check.emplace(check_current);
    if (!current_check->started()) check_current();
  }

  if (Status valid = validate_config(config); !valid) return valid;
  Result<std::string> document = serialize_config(config);
  if (!document) return fail(document.error());

  if (current_check) current_check->join();
  target.last_written.reset();
  if (current_is_valid) {
    if (Status backup = keep_as_backup(dir); !backup) return backup;
  }
  Status written = write_file_atomically(dir, kStateFileName, *document);
  if (written) target.last_written = identity_of(state_file);
  return written;
}

StartupState load_state_at_startup(const std::filesystem::path& dir) {
  std::filesystem::path current = dir / kStateFileName;
  std::filesystem::path backup = dir / kBackupFileName;
  if (Result<Config> config = load_config_file(current.string())) {
    return {dir, std::move(*config), std::nullopt};
  }
  if (Result<Config> config = load_config_file(backup.string())) {
    // Without the current file nobody knows which commits were alerted since the backup was
    // taken: every monitor starts a new baseline and alerts nothing on its next check.
    for (Monitor& monitor : config->monitors) monitor.tip.reset();
    return {dir, std::move(*config), "监控数据读取失败，已恢复上一份有效配置；为避免重复提醒，将重新建立监控基线"};
  }
  if (entry_exists(current) || entry_exists(backup)) {
    return {std::nullopt, Config{}, "监控数据及备份无法读取。原文件已保留，请先恢复记录，避免旧提交重复提醒"};
  }
  return {dir, Config{}, std::nullopt};
}

}  // namespace bb
