#include "frontend/services/login_item.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <functional>

#include "core/state/unique_fd.h"
#include "frontend/desktop/core_link.h"
#include "frontend/services/serial_queue.h"

namespace bb::services {
namespace {

// Without any folder to name (neither XDG_CONFIG_HOME nor HOME is an absolute path).
const char* const kUnavailableRefresh = "登录项服务不可用，请确认应用已正确打包并签名。";
const char* const kUnavailableChange = "请从打包后的应用启动以设置登录时启动。";
// The folder actually used goes where "%@" stands; the page translates the text with it kept.
const char* const kFolderUnwritableRefresh = "无法写入自动启动文件夹（%@），登录时启动不可用。";
const char* const kFolderUnwritableChange = "无法写入自动启动文件夹（%@），无法更改登录时启动。";
const char* const kEnableFailed = "无法开启登录时启动（%@）。";
const char* const kDisableFailed = "无法关闭登录时启动（%@）。";
constexpr qsizetype kEntryLimit = 64 * 1024;

QString errno_detail(int error) { return QStringLiteral("errno/%1").arg(error); }

LoginReport unavailable(const QString& entry_path, const char* without_folder, const char* with_folder) {
  if (entry_path.isEmpty()) return {QStringLiteral("unavailable"), QString::fromUtf8(without_folder)};
  return {QStringLiteral("unavailable"),
          QString::fromUtf8(with_folder).replace(QStringLiteral("%@"), QFileInfo(entry_path).path())};
}

// The nearest folder of `path` that exists must be a writable directory: the autostart folder
// itself, or the parent it would be created in.
bool folder_writable(const QString& folder) {
  QString candidate = folder;
  for (;;) {
    QFileInfo info(candidate);
    if (info.exists()) {
      return info.isDir() && ::access(QFile::encodeName(candidate).constData(), W_OK | X_OK) == 0;
    }
    QString parent = QFileInfo(candidate).path();
    if (parent == candidate) return false;
    candidate = parent;
  }
}

// The entry's bytes when it is a readable regular file of at most kEntryLimit bytes. Brookbell's
// own entry is a few hundred bytes; anything else is not ours, whatever its size (a sparse file
// of many gigabytes must not be read, let alone held).
std::optional<QByteArray> read_entry(const QString& entry_path) {
  const QByteArray path = QFile::encodeName(entry_path);
  // Non-blocking, so that a FIFO put in its place cannot hold the open.
  UniqueFd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat info {};
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kEntryLimit) {
    return std::nullopt;
  }
  QByteArray bytes(kEntryLimit + 1, Qt::Uninitialized);
  qsizetype length = 0;
  while (length < bytes.size()) {
    ssize_t got = ::read(fd.get(), bytes.data() + length, static_cast<size_t>(bytes.size() - length));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    length += got;
  }
  // It grew while being read.
  if (length > kEntryLimit) return std::nullopt;
  bytes.truncate(length);
  return bytes;
}

bool entry_active(const QString& entry_path) {
  std::optional<QByteArray> entry = read_entry(entry_path);
  if (!entry) return false;
  // An entry the desktop was told to skip counts as off.
  for (const QByteArray& line : entry->split('\n')) {
    QByteArray trimmed = line.trimmed();
    if (trimmed == "Hidden=true" || trimmed == "X-GNOME-Autostart-enabled=false") return false;
  }
  return true;
}

std::optional<int> make_folders(const QString& folder) {
  if (QDir().mkpath(folder)) return std::nullopt;
  // mkpath hides the cause; creating the last component again tells it.
  return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 ? std::nullopt : std::optional(errno);
}

// Writes `contents` to a temporary file beside `path`, flushes it and renames it over `path`, so
// the desktop never reads a half-written entry.
std::optional<int> write_atomically(const QString& path, const QByteArray& contents) {
  QByteArray target = QFile::encodeName(path);
  QByteArray temporary = target + ".tmp." + QByteArray::number(::getpid());
  int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return errno;
  qsizetype written = 0;
  while (written < contents.size()) {
    ssize_t n = ::write(fd, contents.constData() + written, static_cast<size_t>(contents.size() - written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = errno;
      ::close(fd);
      ::unlink(temporary.constData());
      return error;
    }
    written += n;
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int error = errno;
    ::unlink(temporary.constData());
    return error;
  }
  if (::rename(temporary.constData(), target.constData()) != 0) {
    int error = errno;
    ::unlink(temporary.constData());
    return error;
  }
  return std::nullopt;
}

QByteArray entry_contents(const QString& exec) {
  return QByteArrayLiteral("[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=Brookbell Lantern\n"
                           "Icon=org.brookbell.Lantern\n"
                           "Exec=") +
         exec.toUtf8() +
         QByteArrayLiteral("\n"
                           "Terminal=false\n"
                           "X-GNOME-Autostart-enabled=true\n");
}

// The file work never blocks the main thread, and the requests are answered in the order they
// were made.
SerialQueue& login_queue() {
  static SerialQueue* const queue = new SerialQueue;
  return *queue;
}

void post_report(const LoginReport& report) {
  bb::desktop::post_platform_event({{"type", "login_state"}, {"status", report.status}, {"error", report.error}});
}

// Every request is answered; one that failed in an unforeseen way leaves the state unknown.
void answer(const std::function<LoginReport()>& work) {
  LoginReport report;
  try {
    report = work();
  } catch (const std::exception&) {
    report = {QStringLiteral("unknown"), QString()};
  }
  post_report(report);
}

}  // namespace

QString autostart_entry_path() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home)) return {};
    base = home + QStringLiteral("/.config");
  }
  return base + QStringLiteral("/autostart/org.brookbell.Lantern.desktop");
}

std::optional<QString> desktop_exec_value(const QString& executable) {
  QString quoted = QStringLiteral("\"");
  for (QChar c : executable) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return std::nullopt;
    // Inside a quoted argument these four take a backslash; a literal percent sign is doubled
    // so it is not read as a field code.
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
    if (c == u'%') quoted += u'%';
    quoted += c;
  }
  quoted += u'"';
  // The value is a string first: its backslashes are escaped once more.
  quoted.replace(u'\\', QStringLiteral("\\\\"));
  return quoted;
}

LoginReport read_login_item(const QString& entry_path) {
  if (entry_path.isEmpty() || !folder_writable(QFileInfo(entry_path).path())) {
    return unavailable(entry_path, kUnavailableRefresh, kFolderUnwritableRefresh);
  }
  return {entry_active(entry_path) ? QStringLiteral("enabled") : QStringLiteral("disabled"), QString()};
}

LoginReport change_login_item(const QString& entry_path, const QString& executable, bool enabled) {
  QString folder = QFileInfo(entry_path).path();
  if (entry_path.isEmpty() || !folder_writable(folder)) {
    return unavailable(entry_path, kUnavailableChange, kFolderUnwritableChange);
  }
  if (!QDir::isAbsolutePath(executable)) return {QStringLiteral("unavailable"), QString::fromUtf8(kUnavailableChange)};
  bool active = entry_active(entry_path);
  if (active == enabled) return read_login_item(entry_path);

  std::optional<int> failure;
  if (enabled) {
    std::optional<QString> exec = desktop_exec_value(executable);
    failure = !exec ? std::optional(EINVAL) : make_folders(folder);
    if (!failure) failure = write_atomically(entry_path, entry_contents(*exec));
  } else if (::unlink(QFile::encodeName(entry_path).constData()) != 0 && errno != ENOENT) {
    failure = errno;
  }
  LoginReport report = read_login_item(entry_path);
  // The message goes to the core untranslated: the page translates it with the detail kept.
  if (failure) {
    report.error = QString::fromUtf8(enabled ? kEnableFailed : kDisableFailed)
                       .replace(QStringLiteral("%@"), errno_detail(*failure));
  }
  return report;
}

void refresh_login_settings() {
  if (!bb::desktop::services_active()) return;
  QString entry = autostart_entry_path();
  login_queue().post([entry] { answer([&] { return read_login_item(entry); }); });
}

void set_login_enabled(bool enabled) {
  if (!bb::desktop::services_active()) return;
  QString entry = autostart_entry_path();
  QString executable = QCoreApplication::applicationFilePath();
  login_queue().post([entry, executable, enabled] {
    answer([&] { return change_login_item(entry, executable, enabled); });
  });
}

}  // namespace bb::services
