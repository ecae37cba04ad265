// The panel's list page: one card per repository with its branches, state and history.
#pragma once

#include <QString>
#include <QWidget>

namespace bb::desktop {

class PanelContext;

class ListPage : public QWidget {
  Q_OBJECT
 public:
  explicit ListPage(PanelContext& context, QWidget* parent = nullptr);

  // Rebuilds the page from the context's view model (keeps the scroll positions a render keeps).
  void draw();
  // Expands the card of this monitor (empty: none), forgets the history scroll position and asks
  // the core for the repository's history. Does not redraw.
  void show_monitor(const QString& id);
  // After a render: forgets the expanded card when its monitor is gone.
  void forget_missing_expanded();
  QString expanded_id() const { return expanded_id_; }

 private:
  PanelContext& context_;
  QString expanded_id_;
};

}  // namespace bb::desktop
