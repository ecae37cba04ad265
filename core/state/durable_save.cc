#include "core/state/durable_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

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

bool entry_exists(const std::filesystem::path& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// ".NAME.<digits>.<digits>.tmp": what write_file_atomically leaves behind when it is killed.
bool is_temporary_of(std::string_view entry, std::string_view name) {
  std::string prefix = "." + std::string(name) + ".";
  if (!entry.starts_with(prefix) || !entry.ends_with(".tmp")) return false;
  std::string_view middle = entry.substr(prefix.size(), entry.size() - prefix.size() - 4);
  size_t dot = middle.find('.');
  if (dot == std::string_view::npos) return false;
  auto all_digits = [](std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  return all_digits(middle.substr(0, dot)) && all_digits(middle.substr(dot + 1));
}

std::optional<FileIdentity> identity_of(const struct stat& status) {
  if (!S_ISREG(status.st_mode)) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
                      static_cast<int64_t>(status.st_size),
                      static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
                      static_cast<int64_t>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec};
}

std::optional<FileIdentity> identity_of(const std::filesystem::path& path) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) return std::nullopt;
  return identity_of(status);
}

// A new version of dir/name, written into a temporary file beside it. Until commit() nothing
// else in the directory changes; an uncommitted file is removed again.
class AtomicFile {
 public:
  AtomicFile(std::filesystem::path dir, std::string_view name)
      : dir_(std::move(dir)),
        name_(name),
        temporary_(dir_ / temporary_name(name)),
        file_(open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)),
        ok_(file_.valid()) {}
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile() {
    file_.reset();
    // Gone after a successful rename; otherwise this removes what the failed attempt left.
    unlink(temporary_.c_str());
  }

  void write(std::string_view bytes) { ok_ = ok_ && write_all(file_.get(), bytes); }

  // Appends `size` bytes of `source` from its current offset, copied inside the kernel.
  void copy_from(int source, off_t size) {
    for (off_t left = size; ok_ && left > 0;) {
      ssize_t copied = copy_file_range(source, nullptr, file_.get(), nullptr, static_cast<size_t>(left), 0);
      if (copied < 0 && errno == EINTR) continue;
      ok_ = copied > 0;
      left -= copied > 0 ? copied : 0;
    }
  }

  // Flushes the contents to the device; the file is not in place yet.
  bool flush() {
    ok_ = ok_ && full_flush(file_.get());
    return ok_;
  }

  // Moves the flushed file into place and flushes the directory entry.
  Status commit() {
    if (!flush() || rename(temporary_.c_str(), (dir_ / name_).c_str()) != 0) return fail(kWriteFailed);
    UniqueFd directory(open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid() || !full_flush(directory.get())) {
      int error = errno;
      std::string line = "配置文件 " + name_ + " 已提交，但目录同步失败，断电后的持久化无法确认：" +
                         std::strerror(error) + "\n";
      std::fputs(line.c_str(), stderr);
    }
    return {};
  }

 private:
  std::filesystem::path dir_;
  std::string name_;
  std::filesystem::path temporary_;
  UniqueFd file_;
  bool ok_ = false;
};

// Copies `source` into `to` and flushes it, provided the source is still the file `expected`
// describes before and after the copy. False on any failure or change: the caller then reads and
// checks the source itself.
bool copy_unchanged(AtomicFile& to, const std::filesystem::path& source, const FileIdentity& expected) {
  UniqueFd from(open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat status;
  if (!from.valid() || fstat(from.get(), &status) != 0 || identity_of(status) != expected) return false;
  to.copy_from(from.get(), status.st_size);
  return fstat(from.get(), &status) == 0 && identity_of(status) == expected && to.flush();
}

}  // namespace

Status write_file_atomically(const std::filesystem::path& dir, std::string_view name, std::string_view bytes) {
  AtomicFile file(dir, name);
  file.write(bytes);
  return file.commit();
}

Status save_config(SaveTarget& target, const Config& config) {
  RepositoryKeys keys;
  return save_config(target, config, keys);
}

Status save_config(SaveTarget& target, const Config& config, RepositoryKeys& keys) {
  if (!target.data_directory) return fail("无法保存配置，请检查应用数据目录权限后重新打开应用。");
  std::lock_guard lock(target.save_lock);
  const std::filesystem::path& dir = *target.data_directory;
  // Preparing the backup, by re-reading and checking the current file or by copying it, runs
  // beside the validation and writing of the new document into its temporary file. Neither the
  // backup nor state.json changes before both are done. The bytes that were found valid are the
  // ones that become the backup: a copy of its own, so that nothing done to state.json later can
  // reach it. The file the last save wrote, unchanged since, is known to be valid: the kernel
  // copies it, and it is neither read nor parsed here.
  const std::filesystem::path state_file = dir / kStateFileName;
  const std::optional<FileIdentity> written_last = std::exchange(target.last_written, std::nullopt);
  const bool unchanged = written_last && identity_of(state_file) == written_last;
  std::optional<AtomicFile> copied_backup;
  std::unique_ptr<StateFileText> current;
  // Preparing the backup reads and checks the whole state file; should memory run out, the save
  // fails as a whole instead of replacing state.json without its backup.
  bool backup_failed = false;
  auto prepare_backup = [&] {
    try {
      if (unchanged) {
        copied_backup.emplace(dir, kBackupFileName);
        if (copy_unchanged(*copied_backup, state_file, *written_last)) return;
        copied_backup.reset();
      }
      current = read_state_file_text(state_file.string());
      if (current && !load_config_text(*current)) current.reset();
    } catch (const std::bad_alloc&) {
      copied_backup.reset();
      current.reset();
      backup_failed = true;
    }
  };
  SizedThread backup_preparation(prepare_backup);
  if (!backup_preparation.started()) prepare_backup();

  // The new document goes straight into its temporary file: held in memory it would cost as
  // much as every monitor's seen set again. It replaces state.json only after the backup.
  Status valid = validate_config(config, keys);
  std::optional<AtomicFile> next;
  Status encoded;
  if (valid) {
    next.emplace(dir, kStateFileName);
    encoded = stream_config(config, [&](std::string_view piece) { next->write(piece); });
  }
  const bool next_flushed = valid && encoded && next->flush();
  backup_preparation.join();
  if (!valid) return valid;
  if (!encoded) return encoded;
  if (!next_flushed || backup_failed) return fail(kWriteFailed);

  if (copied_backup) {
    if (Status backup = copied_backup->commit(); !backup) return backup;
  } else if (current) {
    if (Status backup = write_file_atomically(dir, kBackupFileName, current->text()); !backup) return backup;
    current.reset();
  }
  Status written = next->commit();
  if (written) target.last_written = identity_of(state_file);
  return written;
}

void remove_stale_temporary_files(const std::filesystem::path& dir) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    std::string name = entry.path().filename().string();
    if (is_temporary_of(name, kStateFileName) || is_temporary_of(name, kBackupFileName)) {
      unlink(entry.path().c_str());
    }
  }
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
