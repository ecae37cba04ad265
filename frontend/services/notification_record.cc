/*
 * Keeps a small JSON record of shown notifications in the user's runtime folder, one file for each
 * data directory. The canonical data directory is hashed into the file name, so processes using
 * the same folder find the same record. Reading is all or nothing: whatever does not have the
 * expected shape yields no record. Writing replaces the file by a rename, or removes it when there
 * is nothing to keep.
 */
#include "frontend/services/notification_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <filesystem>
#include <limits>

#include "core/engine/data_directory.h"
#include "core/state/unique_fd.h"

namespace bb::services {
namespace {

// A server shows a handful at a time; anything far larger is not a record of ours.
constexpr qint64 kLargestRecord = 64 * 1024;
constexpr size_t kMostNotifications = 256;

// The runtime folder as the XDG rules have it: an absolute path to a directory of this user that
// nobody else may write.
bool usable_runtime_folder(const QByteArray& folder) {
  // An unset variable arrives as an empty string and fails the first test, before stat is reached.
  struct stat status;
  return folder.startsWith('/') && ::stat(folder.constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
         status.st_uid == ::getuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::optional<QByteArray> read_bounded(const QString& path) {
  // O_NONBLOCK keeps a FIFO in this place from holding the open until the file type is checked;
  // O_NOFOLLOW refuses a symbolic link as the last component.
  UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status;
  if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kLargestRecord) {
    return std::nullopt;
  }
  // The size is fixed here. A file that shrinks meanwhile hits end of file early and is refused;
  // bytes appended later are not read.
  QByteArray bytes(static_cast<qsizetype>(status.st_size), '\0');
  qsizetype done = 0;
  while (done < bytes.size()) {
    ssize_t got = ::read(fd.get(), bytes.data() + done, static_cast<size_t>(bytes.size() - done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    done += got;
  }
  return bytes;
}

// JSON numbers are doubles, so the id is checked for range before it is cast, since casting an
// out-of-range double is undefined. A missing or non-numeric id becomes -1 and fails; 7.5 is cast
// to 7, no longer matches and fails too. The client must start with a colon, as unique bus names
// do.
std::optional<KeptNotification> notification_from(const QJsonValue& value) {
  const QJsonObject entry = value.toObject();
  const double id = entry.value(QLatin1String("id")).toDouble(-1);
  const QJsonValue monitor = entry.value(QLatin1String("monitor"));
  const QString client = entry.value(QLatin1String("client")).toString();
  if (id < 1 || id > std::numeric_limits<uint>::max() || id != static_cast<double>(static_cast<uint>(id)) ||
      !monitor.isString() || !client.startsWith(u':')) {
    return std::nullopt;
  }
  return KeptNotification{static_cast<uint>(id), monitor.toString(), client};
}

}  // namespace

QString current_data_directory() {
  // With an error code passed in, a failing path lookup gives an empty path instead of throwing,
  // and notification_record_path answers that with an empty path of its own.
  std::error_code ignored;
  const std::filesystem::path folder = resolve_data_directory(data_directory_environment());
  // The same folder reached through another path (relative, a symbolic link) is the same folder.
  return QFile::decodeName(std::filesystem::weakly_canonical(std::filesystem::absolute(folder, ignored), ignored).c_str());
}

// An empty result means no record can be kept: reading it then gives nothing and writing it
// returns false.
QString notification_record_path(const QString& data_directory) {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (!usable_runtime_folder(runtime) || data_directory.isEmpty()) return {};
  // Sixteen hex digits are the first 64 bits of the hash. Changing how the key is made would leave
  // existing records unfound.
  const QByteArray key = QCryptographicHash::hash(QFile::encodeName(data_directory), QCryptographicHash::Sha256).toHex().left(16);
  return QFile::decodeName(runtime) + QStringLiteral("/org.brookbell.Lantern-notifications-") +
         QString::fromLatin1(key) + QStringLiteral(".json");
}

std::optional<NotificationRecord> read_notification_record(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  std::optional<QByteArray> bytes = read_bounded(path);
  if (!bytes) return std::nullopt;
  const QJsonDocument document = QJsonDocument::fromJson(*bytes);
  const QJsonObject object = document.object();
  const QJsonValue bus_id = object.value(QLatin1String("bus"));
  const QJsonValue server = object.value(QLatin1String("server"));
  const QJsonValue notifications = object.value(QLatin1String("notifications"));
  // A text that failed to parse gives an empty object, so the lookups above are harmless and the
  // refusal happens here.
  if (!document.isObject() || !bus_id.isString() || !server.isString() || !notifications.isArray() ||
      static_cast<size_t>(notifications.toArray().size()) > kMostNotifications) {
    return std::nullopt;
  }
  NotificationRecord record{bus_id.toString(), server.toString(), {}};
  for (const QJsonValue& value : notifications.toArray()) {
    std::optional<KeptNotification> notification = notification_from(value);
    // One bad entry discards the whole record rather than returning part of it.
    if (!notification) return std::nullopt;
    record.notifications.push_back(*notification);
  }
  return record;
}

bool write_notification_record(const QString& path, const NotificationRecord& record) {
  if (path.isEmpty()) return false;
  const QByteArray target = QFile::encodeName(path);
  // An empty list is stored as the absence of the file, so a file that is already missing counts
  // as success.
  if (record.notifications.empty()) return ::unlink(target.constData()) == 0 || errno == ENOENT;

  QJsonArray notifications;
  // Keeps the last 256 entries: with 300 the loop starts at index 44. The reader refuses longer
  // lists, so both must use the same limit.
  for (size_t i = record.notifications.size() > kMostNotifications ? record.notifications.size() - kMostNotifications : 0;
       i < record.notifications.size(); ++i) {
    const KeptNotification& kept = record.notifications[i];
    // The signed 64-bit cast holds every uint id, up to 4294967295, without turning it negative.
    notifications.append(QJsonObject{{QStringLiteral("id"), static_cast<qint64>(kept.id)},
                                     {QStringLiteral("monitor"), kept.monitor_id},
                                     {QStringLiteral("client"), kept.client}});
  }
  const QByteArray text = QJsonDocument(QJsonObject{{QStringLiteral("bus"), record.bus_id},
                                                    {QStringLiteral("server"), record.server},
                                                    {QStringLiteral("notifications"), notifications}})
                              .toJson(QJsonDocument::Compact);
  // The temporary file sits beside the target so that the rename stays within one file system and
  // replaces the record in one step. A leftover of the same name is removed first, because O_EXCL
  // would otherwise fail on it.
  const QByteArray temporary = target + ".tmp." + QByteArray::number(::getpid());
  ::unlink(temporary.constData());
  UniqueFd fd(::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return false;
  qsizetype written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd.get(), text.constData() + written, static_cast<size_t>(text.size() - written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += n;
  }
  fd.reset();
  // After a short write or a failed rename the temporary file is removed and the previous record
  // stays as it was.
  if (written != text.size() || ::rename(temporary.constData(), target.constData()) != 0) {
    ::unlink(temporary.constData());
    return false;
  }
  return true;
}

}  // namespace bb::services
