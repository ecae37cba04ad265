#include "frontend/desktop/panel_window.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>

#include "frontend/desktop/catalog.h"
#include "frontend/desktop/layout_helpers.h"

namespace bb::desktop {
namespace {

constexpr int kScreenMargin = 8;
// Room for the title bar a window manager adds to the normal window.
constexpr int kTitleBarAllowance = 40;
constexpr int kNoticeMargin = 12;
// Room left beside a tray icon for the tray's bar, the gap under the icon and a margin at the
// screen's edge.
constexpr int kTrayAllowance = 64;
constexpr qint64 kClickAfterHideMs = 400;

constexpr Qt::WindowFlags kPopoverFlags =
    Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

// True when `window` is the panel or a dialog, menu or popup that belongs to it.
bool belongs_to(const QWidget* window, const QWidget* panel) {
  for (const QWidget* w = window; w != nullptr; w = w->parentWidget()) {
    if (w == panel) return true;
  }
  return false;
}

}  // namespace

PanelWindow::PanelWindow(QWidget* parent) : QWidget(parent, kPopoverFlags) {
  setObjectName("panel");
  setWindowTitle(QStringLiteral("Brookbell"));
  setFixedWidth(kPanelWidth);
  setAutoFillBackground(true);

  notice_ = new QLabel(this);
  notice_->setObjectName(QStringLiteral("no_tray_notice"));
  notice_->setTextFormat(Qt::PlainText);
  notice_->setWordWrap(true);
  notice_->setContentsMargins(kNoticeMargin, 8, kNoticeMargin, 8);
  notice_->hide();

  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll_->setWidgetResizable(false);
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->viewport()->setAutoFillBackground(false);
  refresh_texts();
}

void PanelWindow::refresh_texts() {
  const QString text = BBLL("未找到系统托盘，Brookbell 的图标无法显示。关闭此窗口后，再次启动 Brookbell 或点击提醒通知即可重新打开。");
  if (notice_->text() != text) {
    notice_->setText(text);
    if (!tray_available_) fit_to_screen();
  }
}

void PanelWindow::set_page(QWidget* page, int height) {
  if (page_ != page) {
    if (QWidget* old = scroll_->takeWidget()) {
      old->setParent(this);
      old->hide();
    }
    page_ = page;
    if (page_ != nullptr) {
      scroll_->setWidget(page_);
      // The panel paints the background and its border; the page only its controls.
      page_->setAutoFillBackground(false);
    }
  }
  if (page_ == nullptr) return;
  page_height_ = height;
  page_->setGeometry(0, 0, kPanelWidth, height);
  page_->show();
  fit_to_screen();
  if (isVisible()) place();
}

QRect PanelWindow::screen_area() const {
  QScreen* screen = nullptr;
  if (anchor_.isValid()) screen = QGuiApplication::screenAt(anchor_.center());
  if (screen == nullptr && pointer_) screen = QGuiApplication::screenAt(*pointer_);
  if (screen == nullptr && isVisible()) screen = this->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

int PanelWindow::page_room() const {
  const QRect area = screen_area();
  if (area.isEmpty()) return 0;
  if (tray_available_) return area.height() - kTrayAllowance;
  return std::max(1, area.height() - 2 * kScreenMargin - kTitleBarAllowance -
                         notice_->heightForWidth(kPanelWidth));
}

void PanelWindow::fit_to_screen() {
  int notice_height = 0;
  if (!tray_available_) {
    notice_height = notice_->heightForWidth(kPanelWidth);
    notice_->setGeometry(0, 0, kPanelWidth, notice_height);
  }
  const QRect area = screen_area();
  int room = area.height() - 2 * kScreenMargin - (tray_available_ ? 0 : kTitleBarAllowance);
  if (area.isEmpty()) room = notice_height + page_height_;
  const int height = std::max(1, std::min(notice_height + page_height_, room));
  scroll_->setGeometry(0, notice_height, kPanelWidth, height - notice_height);
  setFixedHeight(height);
}

void PanelWindow::open_beside(const QRect& anchor, std::optional<QPoint> pointer) {
  anchor_ = anchor;
  pointer_ = pointer;
  fit_to_screen();
  place();
  painted_since_opening_ = false;
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

bool PanelWindow::take_hidden_by_focus_loss() {
  const bool recent = hidden_at_.isValid() && hidden_at_.elapsed() < kClickAfterHideMs;
  hidden_at_.invalidate();
  return recent;
}

void PanelWindow::set_tray_available(bool available) {
  if (available == tray_available_) return;
  tray_available_ = available;
  const bool was_visible = isVisible();
  // A normal window can be found in the taskbar and minimised; the popover has no entry there.
  setWindowFlags(available ? kPopoverFlags : Qt::WindowFlags(Qt::Window));
  notice_->setVisible(!available);
  fit_to_screen();
  if (was_visible) {
    place();
    show();
  }
}

void PanelWindow::place() {
  // Without a tray the window manager places the window, as any other.
  if (!tray_available_) return;
  // Before the tray host has embedded the icon its geometry is empty or at the origin.
  if (anchor_.isEmpty() || anchor_.topLeft() == QPoint(0, 0)) anchor_ = QRect();
  const QRect area = screen_area();
  if (area.isEmpty()) return;
  const QSize size(kPanelWidth, height());
  QPoint origin;
  if (anchor_.isValid() || pointer_) {
    // Centred under the icon (or the click), or above it in the lower half of the screen.
    const QRect target = anchor_.isValid() ? anchor_ : QRect(*pointer_, QSize(1, 1));
    origin.setX(target.center().x() - size.width() / 2);
    const bool below = target.center().y() < area.center().y();
    origin.setY(below ? target.bottom() + 4 : target.top() - 4 - size.height());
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
  if (event->type() == QEvent::ActivationChange && tray_available_ && !isActiveWindow() &&
      isVisible()) {
    // The window that takes the focus is known only once the change has been delivered.
    QTimer::singleShot(0, this, &PanelWindow::hide_unless_focus_inside);
  }
}

void PanelWindow::hide_unless_focus_inside() {
  if (!tray_available_ || !isVisible() || isActiveWindow()) return;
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
  // Escape closes the panel unless the page uses it (the form's cancel, the settings' back);
  // without a tray the window only goes to the taskbar, where it can be found again.
  if (event->key() == Qt::Key_Escape) {
    if (tray_available_) {
      hide();
    } else {
      showMinimized();
    }
    return;
  }
  QWidget::keyPressEvent(event);
}

void PanelWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (tray_available_) {
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  if (!painted_since_opening_) {
    painted_since_opening_ = true;
    emit painted_after_opening();
  }
}

}  // namespace bb::desktop
