// The history of an expanded card: commits across the repository's watched branches, newest
// first, joined by a line with one node per commit.
#pragma once

#include <QJsonArray>
#include <QString>
#include <QWidget>

#include <vector>

namespace bb::desktop {

class Timeline : public QWidget {
 public:
  explicit Timeline(QWidget* parent = nullptr);
  const std::vector<int>& nodes() const { return nodes_; }
  void set_nodes(std::vector<int> nodes);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<int> nodes_;
};

// Fills `timeline` (350 wide) with the first `count` entries of `history` and sets its nodes
// and frame; returns its height.
int build_timeline(Timeline& timeline, const QJsonArray& history, int count, bool loading,
                   const QString& language);

}  // namespace bb::desktop
