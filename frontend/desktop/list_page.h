// The panel's list page: one card per repository with its branches, state and history.
#pragma once

#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace bb::desktop {

class MonitorCard;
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

  // The cards in display order (for tests and keyboard navigation).
  QList<MonitorCard*> cards() const;
  int page_height() const { return page_height_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void build_chrome();
  // While the page shows, redraws once the day changes, so that relative dates stay right.
  void watch_for_next_day();
  void toggle_row(const QString& id);
  void request_history();
  void row_action(const QString& id, const QString& action);
  // Sends what `action` means for every monitor of the card `id`.
  void send_card_action(const QString& id, const QString& action);
  void confirm_remove(const QString& id);

  PanelContext& context_;
  QString expanded_id_;
  // Set when the next expanded history should start at the top instead of where it was.
  bool reset_history_scroll_ = true;
  int page_height_ = 0;

  QLabel* header_ = nullptr;
  QPushButton* settings_button_ = nullptr;
  QScrollArea* list_scroll_ = nullptr;
  QWidget* list_content_ = nullptr;
  QWidget* separator_ = nullptr;
  QPushButton* add_button_ = nullptr;
  QPushButton* banner_ = nullptr;
  QLabel* error_label_ = nullptr;
  QLabel* empty_label_ = nullptr;
  // A card of the last draw with what it was built from; a card whose inputs did not change is
  // kept instead of built again (a full rebuild of 200 cards takes far longer than a frame).
  struct BuiltCard {
    QPointer<MonitorCard> card;
    QJsonObject group;
    bool expanded = false;
    QString language;
    int history_limit = 0;
    QString ui_language;
    // Dates read "today" or "yesterday" relative to the day they were drawn on.
    QDate day;
    bool same_inputs(const BuiltCard& other) const {
      return expanded == other.expanded && history_limit == other.history_limit &&
             language == other.language && ui_language == other.ui_language && day == other.day &&
             group == other.group;
    }
  };
  QHash<QString, BuiltCard> cards_;
  QDate drawn_day_;
  QTimer* day_timer_ = nullptr;
  // The control the keyboard was on when another page took the panel; it gets the focus back.
  QPointer<QWidget> focus_before_hiding_;
  QList<QPointer<MonitorCard>> order_;
};

}  // namespace bb::desktop
