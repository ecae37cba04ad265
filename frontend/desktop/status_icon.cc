#include "frontend/desktop/status_icon.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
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
#include "frontend/desktop/tray_host.h"

namespace bb::desktop {
namespace {

}  // namespace

// The tray menu's actions in a frameless window instead of a popup.
class MenuWindow : public QMenu {
 public:
  explicit MenuWindow(QMenu* source) {
    setObjectName(QStringLiteral("tray_menu_window"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    for (QAction* action : source->actions()) addAction(action);
    // Choosing an item hides a menu; a window also goes when another takes the focus.
    connect(this, &QMenu::triggered, this, [this] { hide(); });
  }
  void open() {
    // A fixed size is what makes a tiling compositor float a window instead of tiling it.
    setFixedSize(sizeHint());
    show();
    raise();
    activateWindow();
  }

 protected:
  void changeEvent(QEvent* event) override {
    QMenu::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow()) hide();
  }
};

StatusIcon::StatusIcon(StatusIconActions actions, QObject* parent)
    : QObject(parent),
      actions_(std::move(actions)),
      menu_(std::make_unique<QMenu>()),
      enable_animations_(QStringLiteral("org.gnome.desktop.interface"),
                         QStringLiteral("enable-animations")) {
  build_menu();
  // Hosts read the exported menu without announcing it (xfce4-panel, waybar), so the menu is
  // complete at all times and only its texts and enabled states change.
  connect(menu_.get(), &QMenu::aboutToShow, this, [this] {
    if (actions_.close_panel) actions_.close_panel();
    refresh_menu();
  });
  connect(&timer_, &QTimer::timeout, this, &StatusIcon::animate);
  connect(&enable_animations_, &PortalSetting::changed, this, &StatusIcon::reduce_motion_changed);
  // The lines follow the palette's tone; the menu, a widget, hears of palette changes.
  menu_->installEventFilter(this);
  symbolic_icon_installed_ = QIcon::hasThemeIcon(QString::fromLatin1(kSymbolicIconName));
  redraw();

  host_ = new TrayHost(this);
  connect(host_, &TrayHost::changed, this, &StatusIcon::host_changed_now);
  // Qt settles once per process whether its tray icons speak StatusNotifierItem, at the first
  // icon made. On X11 an icon made without a host falls back to XEmbed and shows up once a tray
  // starts; elsewhere it would never show, so there it is made only when a host is there.
  if (on_x11() || host_->status_notifier_host()) make_tray();
}

StatusIcon::~StatusIcon() {
  if (tray_) tray_->setContextMenu(nullptr);
  delete window_menu_;
}

bool StatusIcon::eventFilter(QObject* watched, QEvent* event) {
  if (watched == menu_.get() && event->type() == QEvent::PaletteChange) redraw();
  return QObject::eventFilter(watched, event);
}

void StatusIcon::make_tray() {
  tray_ = std::make_unique<QSystemTrayIcon>();
  tray_->setContextMenu(menu_.get());
  tray_->setIcon(icon_);
  apply_tooltip();
  connect(tray_.get(), &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason why) {
            // A second click soon after the first arrives as a double click; it toggles again.
            if ((why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) &&
                actions_.toggle_panel) {
              actions_.toggle_panel();
            } else if (why == QSystemTrayIcon::Context) {
              context_requested();
            }
          });
  if (shown_) tray_->show();
}

void StatusIcon::host_changed_now() {
  if (!tray_ && host_->status_notifier_host()) make_tray();
  emit host_changed(host_->available());
}

bool StatusIcon::host_available() const { return host_->available(); }

QRect StatusIcon::geometry() const { return tray_ ? tray_->geometry() : QRect(); }

void StatusIcon::context_requested() {
  // An XEmbed icon has popped the menu up itself by now; a host's ContextMenu call (swaybar)
  // only reports the click.
  if (actions_.close_panel) actions_.close_panel();
  if (menu_->isVisible() || (window_menu_ != nullptr && window_menu_->isVisible())) return;
  refresh_menu();
  if (on_x11()) {
    menu_->popup(QCursor::pos());
    return;
  }
  // A Wayland popup must hang from a window of the program that just had input, and a host's
  // D-Bus call is none; so the same actions are shown in a small window of their own, which the
  // compositor places and which closes when it loses the focus.
  if (window_menu_ == nullptr) {
    window_menu_ = new MenuWindow(menu_.get());
  }
  window_menu_->open();
}

void StatusIcon::show() {
  shown_ = true;
  if (tray_) tray_->show();
}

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
  tooltip_ = title.isEmpty() ? compose_tooltip(view) : title + u'\n' + state_text(state, count);
  apply_tooltip();
  accessible_text_ = compose_accessible_text(view);
  refresh_menu();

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

void StatusIcon::apply_tooltip() {
  if (!tray_) return;
  // StatusNotifierItem hosts show the text as it is (xfce4-panel escapes it itself).
  tray_->setToolTip(
      tray_tooltip_text(tooltip_, host_ != nullptr && host_->status_notifier_host()));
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
  const IconInk ink = icon_ink_for_palette(QApplication::palette().color(QPalette::WindowText));
  const IconFrame frame = animation_.frame();
  // Hosts that find the icon by name tint it to suit their bar; only the still idle picture has
  // one, so every other picture reaches them as pixels.
  const bool named = symbolic_icon_installed_ && frame.state == "idle" && frame.frame == 0;
  icon_ = QIcon(new StatusIconEngine(
      frame, ink, named ? QString::fromLatin1(kSymbolicIconName) : QString()));
  if (tray_) tray_->setIcon(icon_);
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

void StatusIcon::build_menu() {
  open_action_ = menu_->addAction(QString(), this, [this] { actions_.open_panel(); });
  settings_action_ = menu_->addAction(QString(), this, [this] { actions_.open_settings(); });
  settings_action_->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
  sound_menu_ = menu_->addMenu(QString());
  auto system_action = [this](const char* name) {
    return [this, action = QString::fromLatin1(name)] { actions_.system_action(action); };
  };
  import_action_ = sound_menu_->addAction(QString(), this, system_action("choose_sound"));
  preview_action_ = sound_menu_->addAction(QString(), this, system_action("preview_sound"));
  reset_action_ = sound_menu_->addAction(QString(), this, system_action("reset_sound"));
  test_action_ = menu_->addAction(QString(), this, system_action("test_notification"));
  menu_->addSeparator();
  quit_action_ = menu_->addAction(QString(), this, [this] { actions_.quit(); });
  quit_action_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
  refresh_menu();
}

void StatusIcon::refresh_menu() {
  // Setting an unchanged text still tells the host the menu changed; only changes are set.
  auto set_text = [](QAction* action, const char* source) {
    const QString text = BBLL(source);
    if (action->text() != text) action->setText(text);
  };
  set_text(open_action_, "打开 Brookbell");
  set_text(settings_action_, "设置…");
  set_text(sound_menu_->menuAction(), "提示音");
  if (sound_menu_->title() != sound_menu_->menuAction()->text()) {
    sound_menu_->setTitle(sound_menu_->menuAction()->text());
  }
  set_text(import_action_, "导入自定义声音…");
  set_text(preview_action_, "试听");
  set_text(reset_action_, "恢复默认");
  set_text(test_action_, "发送测试通知");
  set_text(quit_action_, "退出 Brookbell");
  const bool settings_enabled = !(actions_.form_open && actions_.form_open());
  if (settings_action_->isEnabled() != settings_enabled) settings_action_->setEnabled(settings_enabled);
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
