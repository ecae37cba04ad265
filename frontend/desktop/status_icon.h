// The tray icon: its picture and animation, tooltip, accessible text and context menu, and the
// tray host it lives in (which may come and go while the program runs).
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include "frontend/desktop/icon_animation.h"
#include "frontend/desktop/portal_setting.h"

class QAction;
class QMenu;

namespace bb::desktop {

class MenuWindow;
class TrayHost;

// What the icon's clicks and menu ask of the controller.
struct StatusIconActions {
  std::function<void()> toggle_panel;
  std::function<void()> close_panel;
  std::function<void()> open_panel;
  std::function<void()> open_settings;
  std::function<bool()> form_open;
  std::function<void(const QString&)> system_action;
  std::function<void()> quit;
};


class StatusIcon : public QObject {
  Q_OBJECT
 public:
  explicit StatusIcon(StatusIconActions actions, QObject* parent = nullptr);
  ~StatusIcon() override;

  // Shows the icon in the tray, now or as soon as a host that can show it appears.
  void show();
  // Applies a view model: title, tooltip, accessible text, picture, animation and menu texts.
  void update(const QJsonObject& view);
  // Stops the animation timer (the application is ending).
  void stop_animation();
  // Brings the menu's texts and enabled states up to date (language, form open).
  void refresh_menu();

  // The tray icon; null until one could be made (on Wayland, until a host is there).
  QSystemTrayIcon* tray() const { return tray_.get(); }
  // The icon's place on the screen; empty when the host does not tell.
  QRect geometry() const;
  // Something shows the icon: a StatusNotifierItem host, or an XEmbed tray on X11.
  bool host_available() const;
  QString title() const { return title_; }
  // The tooltip as plain text; hosts get it escaped where they read markup.
  QString tooltip() const { return tooltip_; }
  QString accessible_text() const { return accessible_text_; }
  // The width the title needs beside the icon: 40 without a title, else the title's width + 48,
  // at most 320.
  int item_width() const { return width_; }
  const IconAnimation& animation() const { return animation_; }
  bool timer_running() const { return timer_.isActive(); }
  QMenu* context_menu() const { return menu_.get(); }
  // The icon as last handed to the tray.
  QIcon icon() const { return icon_; }

 signals:
  // A tray host appeared or went away.
  void host_changed(bool available);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void animate();
  void redraw();
  void sync_timer();
  void build_menu();
  void host_changed_now();
  void make_tray();
  void apply_tooltip();
  void context_requested();
  void reduce_motion_changed();
  bool reduce_motion() const;
  bool speaks_status_notifier() const;
  static int title_width(const QString& title);

  // What the last diagnostics record said.
  struct Reported {
    QString title;
    QString icon_state;
    std::uint64_t unread_count = 0;
    bool operator==(const Reported&) const = default;
  };

  StatusIconActions actions_;
  std::unique_ptr<QMenu> menu_;
  QAction* open_action_ = nullptr;
  QAction* settings_action_ = nullptr;
  QMenu* sound_menu_ = nullptr;
  QAction* import_action_ = nullptr;
  QAction* preview_action_ = nullptr;
  QAction* reset_action_ = nullptr;
  QAction* test_action_ = nullptr;
  QAction* quit_action_ = nullptr;
  // Wayland's stand-in for the popup (see context_requested).
  MenuWindow* window_menu_ = nullptr;
  TrayHost* host_ = nullptr;
  std::unique_ptr<QSystemTrayIcon> tray_;
  bool shown_ = false;
  QIcon icon_;
  QTimer timer_;
  IconAnimation animation_;
  PortalSetting enable_animations_;
  QJsonObject last_view_;
  QString title_;
  QString tooltip_ = QStringLiteral("Brookbell");
  QString accessible_text_ = QStringLiteral("Brookbell");
  int width_ = 40;
  bool symbolic_icon_installed_ = false;
  std::optional<Reported> reported_;
};

}  // namespace bb::desktop
