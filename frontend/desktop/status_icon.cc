#include "frontend/desktop/status_icon.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QIcon>
#include <QMenu>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "frontend/desktop/catalog.h"
#include "frontend/desktop/core_link.h"
#include "frontend/desktop/layout_helpers.h"
#include "frontend/desktop/status_icon_engine.h"
#include "frontend/desktop/status_text.h"

namespace bb::desktop {

StatusIcon::StatusIcon(StatusIconActions actions, QObject* parent)
    : QObject(parent),
      actions_(std::move(actions)),
      menu_(std::make_unique<QMenu>()),
      enable_animations_(QStringLiteral("org.gnome.desktop.interface"),
                         QStringLiteral("enable-animations")) {
  tray_.setToolTip(QStringLiteral("Brookbell"));
  accessible_text_ = QStringLiteral("Brookbell");
  tray_.setContextMenu(menu_.get());
  // Built anew every time, so its texts and enabled states are current.
  connect(menu_.get(), &QMenu::aboutToShow, this, [this] {
    if (actions_.close_panel) actions_.close_panel();
    rebuild_menu();
  });
  connect(&tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    // A second click soon after the first arrives as a double click; it toggles again.
    if ((why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) &&
        actions_.toggle_panel) {
      actions_.toggle_panel();
    }
  });
  connect(&timer_, &QTimer::timeout, this, &StatusIcon::animate);
  connect(&enable_animations_, &PortalSetting::changed, this, &StatusIcon::reduce_motion_changed);
  // The outline follows the palette's text colour; the menu, a widget, hears of palette changes.
  menu_->installEventFilter(this);
  redraw();
}

StatusIcon::~StatusIcon() { tray_.setContextMenu(nullptr); }

bool StatusIcon::eventFilter(QObject* watched, QEvent* event) {
  if (watched == menu_.get() && event->type() == QEvent::PaletteChange) redraw();
  return QObject::eventFilter(watched, event);
}

void StatusIcon::show() { tray_.show(); }

void StatusIcon::update(const QJsonObject& view) {
  last_view_ = view;
  const QString state = icon_state_of(view);
  const std::uint64_t count = unread_count_of(view);
  const QString title = compose_title(view);
  const bool was_drawn = animation_.drawn();

  if (animation_.update(state, count, reduce_motion())) {
    sync_timer();
    redraw();
  }
  if (!was_drawn || title != title_) {
    title_ = title;
    width_ = title_width(title);
  }
  const QString tooltip =
      title.isEmpty() ? compose_tooltip(view) : title + u'\n' + state_text(state, count);
  tray_.setToolTip(tooltip);
  accessible_text_ = compose_accessible_text(view);

  const Reported now{title_, state, count};
  if (std::getenv("BBL_DIAGNOSTICS") != nullptr && reported_ != now) {
    send_to_core({{"type", "status_item_state"},
                  {"title", title_},
                  {"width", width_},
                  {"icon_state", state},
                  {"unread_count", static_cast<qint64>(count)}});
  }
  reported_ = now;
}

void StatusIcon::stop_animation() { timer_.stop(); }

void StatusIcon::animate() {
  if (animation_.step(reduce_motion())) redraw();
  sync_timer();
}

void StatusIcon::sync_timer() {
  const int interval = animation_.interval_ms();
  if (interval == 0) {
    timer_.stop();
  } else if (!timer_.isActive() || timer_.interval() != interval) {
    timer_.start(interval);
  }
}

void StatusIcon::redraw() {
  const QColor ink = QApplication::palette().color(QPalette::WindowText);
  tray_.setIcon(QIcon(new StatusIconEngine(animation_.frame(), ink)));
}

bool StatusIcon::reduce_motion() const { return reduce_motion_from(enable_animations_.value()); }

void StatusIcon::reduce_motion_changed() {
  if (!last_view_.isEmpty() || animation_.drawn()) {
    if (animation_.update(icon_state_of(last_view_), unread_count_of(last_view_),
                          reduce_motion())) {
      sync_timer();
      redraw();
    }
  }
}

void StatusIcon::rebuild_menu() {
  menu_->clear();
  menu_->addAction(BBLL("打开 Brookbell"), this, [this] { actions_.open_panel(); });
  QAction* settings = menu_->addAction(BBLL("设置…"), this, [this] { actions_.open_settings(); });
  settings->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
  settings->setEnabled(!(actions_.form_open && actions_.form_open()));
  QMenu* sounds = menu_->addMenu(BBLL("提示音"));
  for (auto [title, action] : {std::pair{"导入自定义声音…", "choose_sound"},
                               std::pair{"试听", "preview_sound"},
                               std::pair{"恢复默认", "reset_sound"}}) {
    const QString name = QString::fromLatin1(action);
    sounds->addAction(BBLL(title), this, [this, name] { actions_.system_action(name); });
  }
  menu_->addAction(BBLL("发送测试通知"), this,
                   [this] { actions_.system_action(QStringLiteral("test_notification")); });
  menu_->addSeparator();
  QAction* quit = menu_->addAction(BBLL("退出 Brookbell"), this, [this] { actions_.quit(); });
  quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
}

int StatusIcon::title_width(const QString& title) {
  if (title.isEmpty()) return 40;
  const bool two_lines = title.contains(u'\n');
  QFontMetricsF metrics(system_font(two_lines ? 9 : 11, QFont::Medium));
  double widest = 0;
  const QStringList lines = title.split(u'\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QFontMetricsF line_metrics = i == 0 ? metrics : QFontMetricsF(system_font(8.5));
    widest = std::max(widest, line_metrics.horizontalAdvance(lines[i]));
  }
  return std::min(static_cast<int>(std::ceil(widest)) + 48, 320);
}

}  // namespace bb::desktop
