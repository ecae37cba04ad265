// A folder chosen in the form that is not a repository but holds clones: the clones found in it
// (the search of "brookbell add --scan") with the branch each would watch, and adding the ticked
// ones one after another through the form's own two exchanges with the core (list the branches,
// save from that listing), as the add subcommand does.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "core/git/watched_branch.h"

namespace bb::desktop {

struct FoundClone {
  QString path;
  // The path below the chosen folder: clones of the same name in different folders differ.
  QString name;
  // What the clone's own refs say; none when git could not read them.
  std::optional<CloneTracking> tracking;
  // "remote/branch" that adding it would most likely watch; empty when there is none.
  QString branch;
};

// Whether `folder` lies in a working tree (it or a folder above it has a ".git").
bool inside_repository(const QString& folder);

// The clones under `folder` (as "brookbell add --scan" finds them) and the branch each would
// watch. Runs git for every clone: call it off the main thread.
QList<FoundClone> find_folder_clones(const QString& folder);

class FolderBatch : public QObject {
  Q_OBJECT
 public:
  struct Outcome {
    QString path;
    // A message key; empty when the clone was added.
    QString error;
  };
  using Sender = std::function<void(const QJsonObject& message)>;

  explicit FolderBatch(Sender send, QObject* parent = nullptr) : QObject(parent), send_(std::move(send)) {}

  // Adds `clones` in order. `monitors` is the view's list, for the branches already watched.
  void start(QList<FoundClone> clones, const QJsonArray& monitors);
  bool running() const { return next_ >= 0; }

  // The core's answers: true when the answer was this batch's (and is used up).
  bool take_branches_result(const QJsonObject& answer);
  bool take_form_result(const QJsonObject& answer);

 signals:
  void progress(int done, int total);
  void finished(const QList<FolderBatch::Outcome>& outcomes);

 private:
  void list_next();
  void relist();
  void record(const QString& error);

  Sender send_;
  QList<FoundClone> clones_;
  QJsonArray monitors_;
  QList<Outcome> outcomes_;
  int next_ = -1;
  QString branch_token_;
  QString save_token_;
  // Whether the current clone was listed again after a listing of someone else replaced ours.
  bool relisted_ = false;
};

}  // namespace bb::desktop
