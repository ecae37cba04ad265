/*
 * Decides which folders a sandboxed build may read and keeps the user's choices in an INI file.
 * Granting records a folder's path, device and inode both there and in memory;
 * restore_folder_access reopens the stored records in a new process. Later questions look at the
 * folder on disk again instead of relying on the grant alone. The state in memory is shared
 * between threads under access_lock, and helpers that touch it expect their caller to hold the
 * lock. In an ordinary build the repository questions are answered without any grant.
 */
#include "frontend/services/sandbox_access.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSettings>
#include <QStandardPaths>
#include <QVariantMap>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "frontend/desktop/catalog.h"

namespace bb::services {
namespace {

const QString kRepositoryGrants = QStringLiteral("RepositoryBookmarks");
const QString kSshGrant = QStringLiteral("SSHDirectoryBookmark");

// What a grant remembers of a folder, so that another folder put in its place is not trusted.
struct FolderIdentity {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
};

// All guarded by the access lock.
std::mutex access_lock;
// Keyed by canonical path. An entry may outlive its folder's identity, so being in the table is
// not enough to be readable.
std::map<std::string, FolderIdentity> repository_table;
std::optional<FolderIdentity> ssh_folder;
// Set when a stored SSH grant could not be reopened; it lets ssh_directory answer 2 (choose again)
// rather than 0 (none chosen).
bool ssh_grant_unusable = false;
QString grants_file;

// Resolves symbolic links, "." and "..", and gives nothing for an empty or missing path. Comparing
// the result with the input therefore tests at once that a path exists and is already canonical:
// "/a/../b" can resolve to "/b" and so fails.
std::optional<std::string> canonical_path(const std::string& path) {
  char resolved[PATH_MAX];
  if (path.empty() || ::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
  return std::string(resolved);
}

std::optional<FolderIdentity> identity_of(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
  return FolderIdentity{path, status.st_dev, status.st_ino};
}

bool same_identity(const FolderIdentity& kept) {
  std::optional<FolderIdentity> now = identity_of(kept.path);
  return now && now->device == kept.device && now->inode == kept.inode;
}

// The folder's own ".git" is a directory: not a file (a linked work tree), not a symbolic link.
bool has_git_directory(const std::string& folder) {
  std::optional<std::string> canonical = canonical_path(folder);
  if (!canonical) return false;
  std::string git = *canonical + "/.git";
  struct stat status;
  // lstat does not follow a link, so a symbolic link named ".git" is seen as a link and refused
  // even when it leads to a directory.
  return ::lstat(git.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && canonical_path(git) == git;
}

bool is_usable_ssh_directory(const std::string& path) {
  if (path.empty() || path[0] != '/' || path == "/" || canonical_path(path) != path) return false;
  // The home folder is refused both as $HOME names it and as the user database does, since the two
  // can differ. A path that does not resolve compares unequal and blocks nothing.
  if (const char* home = std::getenv("HOME"); home != nullptr && canonical_path(home) == path) return false;
  if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr &&
                                                    canonical_path(user->pw_dir) == path) {
    return false;
  }
  std::string known_hosts = path + "/known_hosts";
  struct stat status;
  // known_hosts must be a real, readable file with content; a symbolic link, even to a good file,
  // fails the lstat test.
  return ::lstat(known_hosts.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
         ::access(known_hosts.c_str(), R_OK) == 0 && canonical_path(known_hosts) == known_hosts;
}

QSettings grants() {
  QString file = grants_file;
  if (file.isEmpty()) {
    file = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/org.brookbell/Lantern.conf");
  }
  // A QSettings can be neither copied nor moved; this works because the returned object is built
  // directly in the caller.
  return QSettings(file, QSettings::IniFormat);
}

QVariantMap record_of(const FolderIdentity& folder) {
  return {{QStringLiteral("device"), QVariant::fromValue<qulonglong>(folder.device)},
          {QStringLiteral("inode"), QVariant::fromValue<qulonglong>(folder.inode)}};
}

// Opening a kept grant for `path`: the folder must still be there under its canonical path with
// the identity it had when it was granted; a stale grant is not renewed.
std::optional<FolderIdentity> open_grant(const std::string& path, const QVariant& record) {
  // A path without a stored record arrives here as an invalid QVariant and is refused by the type
  // test.
  if (path.empty() || path[0] != '/' || record.typeId() != QMetaType::QVariantMap) return std::nullopt;
  QVariantMap fields = record.toMap();
  bool device_ok = false;
  bool inode_ok = false;
  FolderIdentity kept{path, static_cast<dev_t>(fields.value(QStringLiteral("device")).toULongLong(&device_ok)),
                      static_cast<ino_t>(fields.value(QStringLiteral("inode")).toULongLong(&inode_ok))};
  // A missing or non-numeric field leaves its flag false. Without the flags it would pass as
  // device or inode 0.
  if (!device_ok || !inode_ok || canonical_path(path) != path || !same_identity(kept)) return std::nullopt;
  return kept;
}

bool repository_readable(const std::string& path) {
  auto entry = repository_table.find(path);
  return !path.empty() && path[0] == '/' && entry != repository_table.end() && canonical_path(path) == path &&
         same_identity(entry->second) && has_git_directory(path);
}

}  // namespace

bool sandboxed_build() {
#ifdef BROOKBELL_SANDBOXED
  return true;
#else
  return false;
#endif
}

void set_folder_grants_file(const QString& path) {
  std::lock_guard lock(access_lock);
  grants_file = path;
}

std::int64_t repository_access(const char* path) {
  if (!sandboxed_build()) return 1;
  std::lock_guard lock(access_lock);
  return path != nullptr && repository_readable(path) ? 1 : 0;
}

std::int32_t ssh_directory(char* buffer, std::size_t buffer_size) {
  // Emptied before any return, so each answer other than 1 leaves the caller an empty string.
  if (buffer != nullptr && buffer_size > 0) buffer[0] = '\0';
  if (!sandboxed_build()) return 0;
  std::lock_guard lock(access_lock);
  if (!ssh_folder) return ssh_grant_unusable ? 2 : 0;
  if (!is_usable_ssh_directory(ssh_folder->path) || !same_identity(*ssh_folder)) return 2;
  // The terminating zero needs room too: a path of 9 characters fits a buffer of 10 bytes but not
  // one of 9.
  if (buffer == nullptr || ssh_folder->path.size() + 1 > buffer_size) return 3;
  std::memcpy(buffer, ssh_folder->path.c_str(), ssh_folder->path.size() + 1);
  return 1;
}

void restore_folder_access(const QStringList& repository_paths) {
  if (!sandboxed_build()) return;
  std::lock_guard lock(access_lock);
  QSettings settings = grants();
  QVariant stored = settings.value(kRepositoryGrants);
  QVariantMap kept = stored.typeId() == QMetaType::QVariantMap ? stored.toMap() : QVariantMap();
  for (const QString& repository : repository_paths) {
    std::string path = repository.toStdString();
    // A grant that still holds is left alone, so calling this again for the same paths does no
    // harm.
    if (repository_readable(path)) continue;
    std::optional<FolderIdentity> folder = open_grant(path, kept.value(repository));
    if (folder && has_git_directory(path)) repository_table[path] = *folder;
  }

  ssh_folder.reset();
  // Any stored SSH grant counts as unusable until it has been reopened below; the early returns
  // rely on this and leave the flag set.
  ssh_grant_unusable = settings.contains(kSshGrant);
  QVariant ssh = settings.value(kSshGrant);
  if (ssh.typeId() != QMetaType::QVariantMap) return;
  QVariantMap fields = ssh.toMap();
  if (fields.value(QStringLiteral("path")).typeId() != QMetaType::QString) return;
  std::string path = fields.value(QStringLiteral("path")).toString().toStdString();
  std::optional<FolderIdentity> folder = open_grant(path, fields.value(QStringLiteral("bookmark")));
  if (folder && is_usable_ssh_directory(path)) {
    ssh_folder = folder;
    ssh_grant_unusable = false;
  }
}

void release_folder_access() {
  std::lock_guard lock(access_lock);
  repository_table.clear();
  ssh_folder.reset();
}

std::optional<QString> grant_repository_folder(const QString& chosen_path) {
  std::optional<std::string> canonical = canonical_path(chosen_path.toStdString());
  if (!canonical || !has_git_directory(*canonical)) return std::nullopt;
  // An ordinary build stops here: it needs the canonical path but stores no grant.
  if (!sandboxed_build()) return QString::fromStdString(*canonical);
  std::lock_guard lock(access_lock);
  std::optional<FolderIdentity> folder = identity_of(*canonical);
  if (!folder) return std::nullopt;
  QSettings settings = grants();
  QVariant stored = settings.value(kRepositoryGrants);
  // The stored map is read first and written back whole, so the grants of other repositories
  // survive the new entry.
  QVariantMap kept = stored.typeId() == QMetaType::QVariantMap ? stored.toMap() : QVariantMap();
  kept.insert(QString::fromStdString(*canonical), record_of(*folder));
  settings.setValue(kRepositoryGrants, kept);
  // Writes the file now, so that status can report a failed write before the folder becomes
  // readable in memory.
  settings.sync();
  if (settings.status() != QSettings::NoError) return std::nullopt;
  // A folder already open keeps its grant; a new one replaces a stale entry.
  auto entry = repository_table.find(*canonical);
  if (entry == repository_table.end() || !same_identity(entry->second)) repository_table[*canonical] = *folder;
  return QString::fromStdString(*canonical);
}

QString grant_ssh_directory(const QString& chosen_path) {
  std::lock_guard lock(access_lock);
  std::optional<std::string> canonical = canonical_path(chosen_path.toStdString());
  std::optional<FolderIdentity> folder = canonical ? identity_of(*canonical) : std::nullopt;
  // A folder refused by this test leaves an earlier SSH grant as it was, on disk and in memory.
  if (folder && is_usable_ssh_directory(*canonical)) {
    QSettings settings = grants();
    settings.setValue(kSshGrant, QVariantMap{{QStringLiteral("path"), QString::fromStdString(*canonical)},
                                             {QStringLiteral("bookmark"), record_of(*folder)}});
    settings.sync();
    if (settings.status() == QSettings::NoError) {
      ssh_folder = folder;
      ssh_grant_unusable = false;
      return {};
    }
  }
  return BBLL("无法授权，请选择含有效 known_hosts 的 SSH 配置文件夹。");
}

QString revoke_ssh_directory() {
  std::lock_guard lock(access_lock);
  QSettings settings = grants();
  settings.remove(kSshGrant);
  ssh_folder.reset();
  // With the flag and the folder both cleared, ssh_directory answers 0, as if no folder had ever
  // been chosen.
  ssh_grant_unusable = false;
  return BBLL("已撤销，之后的检查不再使用；现有访问权限在退出应用后完全释放。");
}

void choose_ssh_directory(QWidget* window, std::function<void(const QString&)> done) {
  auto* dialog = new QFileDialog(window, BBLL("授权 SSH 配置"));
  dialog->setObjectName(QStringLiteral("choose_ssh_directory_dialog"));
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  // Hidden folders are listed because the usual SSH folder, ".ssh", is one.
  dialog->setFilter(QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot);
  dialog->setLabelText(QFileDialog::Accept, BBLL("授权 SSH 配置"));
  dialog->setLabelText(QFileDialog::LookIn, BBLL("选择 SSH 配置文件夹，必须包含已有的 known_hosts；不会自动信任新主机。"));
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Connected to the selection alone, so closing the dialog without a choice never calls done.
  QObject::connect(dialog, &QFileDialog::fileSelected, [done](const QString& path) { done(grant_ssh_directory(path)); });
  // Returns at once, with the dialog still showing; that is why it lives on the heap and deletes
  // itself on close.
  dialog->open();
}

}  // namespace bb::services
