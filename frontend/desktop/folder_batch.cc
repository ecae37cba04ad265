/*
 * Finds the clones below a folder and adds a chosen set of them one at a time through the core.
 * For each clone the batch sends a listing request, picks a branch from the answer, sends a save
 * and records the outcome, which starts the next clone. next_ is the current clone's index, or -1
 * when idle. The two tokens say which answer is awaited; an answer that does not match is left to
 * the caller. After the last clone, finished() carries one outcome for each.
 */
#include "frontend/desktop/folder_batch.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

#include "core/git/repository_scan.h"
#include "core/state/message_keys.h"
#include "frontend/desktop/repository_groups.h"
#include "frontend/desktop/text_helpers.h"

namespace bb::desktop {
namespace {

// A clone's refs are on the disk: git answers at once unless something is badly wrong.
constexpr int kGitMilliseconds = 10'000;

QString token() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

std::optional<CloneTracking> read_tracking(const QString& clone) {
  QStringList arguments{QStringLiteral("-C"), clone};
  for (const std::string& argument : clone_tracking_arguments()) arguments << QString::fromStdString(argument);
  QProcess git;
  git.setProgram(QStringLiteral("git"));
  git.setArguments(arguments);
  git.setStandardInputFile(QProcess::nullDevice());
  git.setStandardErrorFile(QProcess::nullDevice());
  git.start();
  // False covers a git that could not be started as well as one that ran out of time; either way
  // the clone is listed without tracking data.
  if (!git.waitForFinished(kGitMilliseconds)) {
    git.kill();
    git.waitForFinished();
    return std::nullopt;
  }
  // Output is parsed only after a normal exit with code 0, so partial output of a failed run is
  // not taken for the clone's refs.
  if (git.exitStatus() != QProcess::NormalExit || git.exitCode() != 0) return std::nullopt;
  return parse_clone_tracking(git.readAllStandardOutput().toStdString());
}

QJsonObject branch_object(const Branch& branch) {
  return {{"remote", QString::fromStdString(branch.remote)}, {"branch", QString::fromStdString(branch.branch)}};
}

}  // namespace

bool inside_repository(const QString& folder) {
  QDir dir(QFileInfo(folder).canonicalFilePath());
  if (dir.path().isEmpty()) return false;
  while (true) {
    // Any entry of this name counts, a file as well as a folder, since linked worktrees and
    // submodules have a .git file.
    if (QFileInfo::exists(dir.filePath(QStringLiteral(".git")))) return true;
    // cdUp fails at the root, which ends the walk.
    if (!dir.cdUp()) return false;
  }
}

QList<FoundClone> find_folder_clones(const QString& folder) {
  QList<FoundClone> found;
  auto clones = find_clones(folder.toStdString(), kDefaultScanDepth);
  // A failed search looks the same to the caller as one that found nothing.
  if (!clones) return found;
  // The clones' paths are free of links; so must the folder be, for the names below it.
  const QDir base(QFileInfo(folder).canonicalFilePath());
  for (const auto& clone : *clones) {
    FoundClone entry;
    entry.path = QString::fromStdString(clone.string());
    // With the base /srv/code, the clone /srv/code/tools/app is named "tools/app".
    entry.name = base.relativeFilePath(entry.path);
    entry.tracking = read_tracking(entry.path);
    if (entry.tracking) {
      if (std::optional<Branch> branch = likely_branch_to_watch(*entry.tracking)) {
        entry.branch = QString::fromStdString(branch->remote + "/" + branch->branch);
      }
    }
    found.append(entry);
  }
  return found;
}

// With an empty list, finished() is emitted before this call returns.
void FolderBatch::start(QList<FoundClone> clones, const QJsonArray& monitors) {
  clones_ = std::move(clones);
  monitors_ = monitors;
  outcomes_.clear();
  next_ = 0;
  list_next();
}

void FolderBatch::list_next() {
  if (next_ >= clones_.size()) {
    // Set before the signal, so running() is already false for whoever handles finished().
    next_ = -1;
    branch_token_.clear();
    save_token_.clear();
    emit finished(outcomes_);
    return;
  }
  emit progress(next_, static_cast<int>(clones_.size()));
  relist();
}

void FolderBatch::relist() {
  // Each listing gets a token of its own, so a late answer to an earlier one no longer matches.
  branch_token_ = token();
  send_({{"type", "list_branches"}, {"path", clones_.at(next_).path}, {"token", branch_token_}});
}

void FolderBatch::record(const QString& error) {
  outcomes_.append({clones_.at(next_).path, error});
  ++next_;
  // The one repeat allowed is counted per clone, so the next clone starts with its own.
  relisted_ = false;
  list_next();
}

bool FolderBatch::take_branches_result(const QJsonObject& answer) {
  if (!running() || branch_token_.isEmpty() || string_or_empty(answer, QStringLiteral("token")) != branch_token_) {
    return false;
  }
  // The token is used up here: the same answer arriving twice is not handled twice.
  branch_token_.clear();
  const QString error = string_or_empty(answer, QStringLiteral("error"));
  if (!error.isEmpty()) {
    record(error);
    return true;
  }
  std::vector<Branch> listed;
  for (const QJsonValue& value : answer.value(QStringLiteral("branches")).toArray()) {
    const QJsonObject branch = value.toObject();
    listed.push_back({string_or_empty(branch, QStringLiteral("remote")).toStdString(),
                      string_or_empty(branch, QStringLiteral("branch")).toStdString()});
  }
  const FoundClone& clone = clones_.at(next_);
  // The branch is chosen from this fresh listing, not from the guess shown in the form; a clone
  // whose refs git could not read gets none.
  std::optional<Branch> branch = clone.tracking ? branch_to_watch(*clone.tracking, listed) : std::nullopt;
  if (!branch) {
    record(QStringLiteral("没有可监控的分支"));
    return true;
  }
  // The form saves the repository's whole set of branches: those watched already stay.
  QString repository = string_or_empty(answer, QStringLiteral("repository_path"));
  if (repository.isEmpty()) repository = clone.path;
  const QString key = repository_key(repository);
  QJsonArray branches;
  for (const QJsonValue& value : monitors_) {
    const QJsonObject monitor = value.toObject();
    // If the repository is watched on main and dev and the chosen branch is next, the save carries
    // all three.
    if (repository_key(string_or_empty(monitor, QStringLiteral("path"))) != key) continue;
    const QJsonObject pair{{"remote", string_or_empty(monitor, QStringLiteral("remote"))},
                           {"branch", string_or_empty(monitor, QStringLiteral("branch_name"))}};
    if (!branches.contains(pair)) branches.append(pair);
  }
  if (branches.contains(branch_object(*branch))) {
    record(QString());  // watched already: nothing to add
    return true;
  }
  branches.append(branch_object(*branch));
  save_token_ = token();
  send_({{"type", "save_monitor"},
         {"id", QJsonValue(QJsonValue::Null)},
         {"path", repository},
         {"branches", branches},
         {"branch_token", string_or_empty(answer, QStringLiteral("token"))},
         {"token", save_token_}});
  return true;
}

bool FolderBatch::take_form_result(const QJsonObject& answer) {
  if (!running() || save_token_.isEmpty() || string_or_empty(answer, QStringLiteral("token")) != save_token_) {
    return false;
  }
  save_token_.clear();
  const QString error = string_or_empty(answer, QStringLiteral("error"));
  // Another listing (a subcommand's) came between ours and the save: once more, from a new one.
  if (error == QString::fromUtf8(kReloadBranchesFirst.data(), kReloadBranchesFirst.size()) && !relisted_) {
    relisted_ = true;
    relist();
    return true;
  }
  record(error);
  return true;
}

}  // namespace bb::desktop
