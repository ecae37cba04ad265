#include "frontend/desktop/panel_window.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <algorithm>

#include "frontend/desktop/layout_helpers.h"

namespace bb::desktop {
namespace {

constexpr int kScreenMargin = 8;
constexpr qint64 kClickAfterHideMs = 400;

// True when `window` is the panel or a dialog, menu or popup that belongs to it.
bool belongs_to(const QWidget* window, const QWidget* panel) {
  for (const QWidget* w = window; w != nullptr; w = w->parentWidget()) {
    if (w == panel) return true;
  }
  return false;
}

}  // namespace

PanelWindow::PanelWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("panel");
  setWindowTitle(QStringLiteral("Brookbell"));
  setFixedWidth(kPanelWidth);
  setAutoFillBackground(true);
}

void PanelWindow::set_page(QWidget* page, int height) {
  if (page_ != page) {
    if (page_ != nullptr) page_->hide();
    page_ = page;
  }
  if (page_ == nullptr) return;
  page_->setParent(this);
  page_->setGeometry(0, 0, kPanelWidth, height);
  page_->show();
  setFixedHeight(height);
  if (isVisible()) place();
}

void PanelWindow::open_beside(const QRect& anchor) {
  anchor_ = anchor;
  place();
  painted_since_opening_ = false;
  show();
  raise();
  activateWindow();
}

bool PanelWindow::take_hidden_by_focus_loss() {
  const bool recent = hidden_at_.isValid() && hidden_at_.elapsed() < kClickAfterHideMs;
  hidden_at_.invalidate();
  return recent;
}

void PanelWindow::place() {
  // Before the tray host has embedded the icon its geometry is empty or at the origin.
  if (anchor_.isEmpty() || anchor_.topLeft() == QPoint(0, 0)) anchor_ = QRect();
  QScreen* screen = anchor_.isValid() ? QGuiApplication::screenAt(anchor_.center()) : nullptr;
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QSize size(kPanelWidth, height());
  QPoint origin;
  if (anchor_.isValid()) {
    // Centred under the icon, or above it when the icon sits in the lower half of the screen.
    origin.setX(anchor_.center().x() - size.width() / 2);
    const bool below = anchor_.center().y() < area.center().y();
    origin.setY(below ? anchor_.bottom() + 4 : anchor_.top() - 4 - size.height());
  } else {
    origin = QPoint(area.right() - kScreenMargin - size.width(), area.top() + kScreenMargin);
  }
  origin.setX(std::clamp(origin.x(), area.left() + kScreenMargin,
                         std::max(area.left() + kScreenMargin,
                                  area.right() - kScreenMargin - size.width())));
  origin.setY(std::clamp(origin.y(), area.top(), std::max(area.top(), area.bottom() - size.height())));
  move(origin);
}

void PanelWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible()) {
    // The window that takes the focus is known only once the change has been delivered.
    QTimer::singleShot(0, this, &PanelWindow::hide_unless_focus_inside);
  }
}

void PanelWindow::hide_unless_focus_inside() {
  if (!isVisible() || isActiveWindow()) return;
  if (belongs_to(QApplication::activeWindow(), this) ||
      belongs_to(QApplication::activeModalWidget(), this) ||
      belongs_to(QApplication::activePopupWidget(), this)) {
    return;
  }
  hide();
  hidden_at_.start();
  emit hidden_by_focus_loss();
}

void PanelWindow::keyPressEvent(QKeyEvent* event) {
  // Escape closes the panel unless the page uses it (the form's cancel, the settings' back).
  if (event->key() == Qt::Key_Escape) {
    hide();
    return;
  }
  QWidget::keyPressEvent(event);
}

void PanelWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  if (!painted_since_opening_) {
    painted_since_opening_ = true;
    emit painted_after_opening();
  }
}

}  // namespace bb::desktop
