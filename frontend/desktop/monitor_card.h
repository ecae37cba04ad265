// One repository of the list: header with pin and actions, then either each watched branch with
// its latest commit (collapsed) or the repository's recent history (expanded).
#pragma once

#include <QJsonObject>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QToolButton>

#include <functional>

#include "frontend/desktop/layout_helpers.h"
#include "frontend/desktop/page_colors.h"
#include "frontend/desktop/text_helpers.h"

namespace bb::desktop {

struct CardHandlers {
  std::function<void(const QString& id)> toggle;
  std::function<void(const QString& id)> toggle_pin;
  // `action` is "edit", "pin", "pause" or "remove".
  std::function<void(const QString& id, const QString& action)> action;
};

// An invisible button over the card that expands or collapses it; Space and Return press it.
// The card's texts let the mouse through to it, so it also shows their tooltips: over an area
// given one, that tooltip, elsewhere the card's.
class ToggleButton : public QPushButton {
 public:
  explicit ToggleButton(QWidget* parent);
  void add_tooltip_area(const QRect& area, const QString& tooltip);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QList<QPair<QRect, QString>> tooltip_areas_;
};

// The card's "⋯" button: opens its menu on a click, without the arrow styles draw for a menu.
class ActionsButton : public QToolButton {
 public:
  explicit ActionsButton(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class MonitorCard : public CardView {
 public:
  // Builds the card for `group` (see repository_groups) 396 wide at its own height.
  MonitorCard(QWidget* parent, const QJsonObject& group, bool expanded, const QString& language,
              int history_limit, const CardHandlers& handlers);

  QString id() const { return id_; }
  int card_height() const { return height_; }
  ToggleButton* toggle_button() const { return toggle_; }
  QPushButton* pin_button() const { return pin_; }
  QToolButton* actions() const { return actions_; }
  // The controls Tab visits, top to bottom (the toggle button first).
  QList<QWidget*> focus_chain() const;
  // The history's scroll area of an expanded card, else null.
  QScrollArea* history_scroll() const { return history_scroll_; }

 private:
  void build_header(const QJsonObject& group, bool expanded, const QString& language,
                    const CardHandlers& handlers);
  int build_collapsed(const QJsonObject& group, const QString& language);
  int build_expanded(const QJsonObject& group, const QString& language, int history_limit,
                     const CardHandlers& handlers);

  QString id_;
  int height_ = 0;
  // Left edge of the status badge's text, when there is a badge: the first summary ends before it.
  int badge_left_ = 0;
  ToggleButton* toggle_ = nullptr;
  QPushButton* pin_ = nullptr;
  QToolButton* actions_ = nullptr;
  QScrollArea* history_scroll_ = nullptr;
};

// Height of the collapsed card of `group`, whose status line reads `status_text` (see below).
int collapsed_card_height(const QJsonObject& group, const QString& status_text);
// The status line of a collapsed card (translated, at most three lines) and its height; 0 for none.
QString collapsed_status_text(const QJsonObject& group);
int collapsed_status_height(const QString& text);

}  // namespace bb::desktop
