// Folder access for sandboxed builds (BROOKBELL_SANDBOXED): a repository folder may be read only
// after the user chose it, and one chosen SSH folder serves SSH remotes. Grants are kept across
// launches as records of the folder's canonical path, device and inode; a folder that no longer
// has that identity is stale and must be chosen again. In ordinary builds every repository folder
// is readable and there is no SSH folder.
#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace bb::services {

// Whether this program is the sandboxed build. Only sandbox_access.cc depends on the build option,
// so the sandboxed configuration differs from the ordinary one in that one object.
bool sandboxed_build();

// Where the grants are kept (an INI file); tests point it into a temporary folder before the
// first use. Default: the application's settings file under $XDG_CONFIG_HOME.
void set_folder_grants_file(const QString& path);

// The bridge's two questions, asked on worker threads, each under the access lock.
// 1 when `path` may be read now.
std::int64_t repository_access(const char* path);
// 0 no SSH folder, 1 usable (path written), 2 chosen but not usable, 3 buffer too small.
std::int32_t ssh_directory(char* buffer, std::size_t buffer_size);

// At launch, before the first check: reopens the kept grants of these repository paths and of the
// SSH folder.
void restore_folder_access(const QStringList& repository_paths);
// At exit: forgets every open grant.
void release_folder_access();

// The form's folder choice: the canonical path to watch, or nothing when the folder cannot be
// granted (no ".git" directory of its own).
std::optional<QString> grant_repository_folder(const QString& chosen_path);

// The SSH folder choice; the answer is the text the settings page shows instead of the SSH state
// (empty on success).
QString grant_ssh_directory(const QString& chosen_path);
QString revoke_ssh_directory();
// The folder chooser as a window-modal dialog on `window`; `done` gets grant_ssh_directory's answer.
void choose_ssh_directory(QWidget* window, std::function<void(const QString& message)> done);

}  // namespace bb::services
