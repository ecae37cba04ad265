// The tray icon: its picture and animation, tooltip, accessible text and context menu.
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

class QMenu;

namespace bb::desktop {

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

  // Shows the icon in the tray.
  void show();
  // Applies a view model: title, tooltip, accessible text, picture and animation.
  void update(const QJsonObject& view);
  // Stops the animation timer (the application is ending).
  void stop_animation();

  QSystemTrayIcon& tray() { return tray_; }
  QString title() const { return title_; }
  QString tooltip() const { return tray_.toolTip(); }
  QString accessible_text() const { return accessible_text_; }
  // The width the title needs beside the icon: 40 without a title, else the title's width + 48,
  // at most 320.
  int item_width() const { return width_; }
  const IconAnimation& animation() const { return animation_; }
  bool timer_running() const { return timer_.isActive(); }
  QMenu* context_menu() const { return menu_.get(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void animate();
  void redraw();
  void sync_timer();
  void rebuild_menu();
  void reduce_motion_changed();
  bool reduce_motion() const;
  static int title_width(const QString& title);

  // What the last diagnostics record said.
  struct Reported {
    QString title;
    QString icon_state;
    std::uint64_t unread_count = 0;
    bool operator==(const Reported&) const = default;
  };

  StatusIconActions actions_;
  QSystemTrayIcon tray_;
  std::unique_ptr<QMenu> menu_;
  QTimer timer_;
  IconAnimation animation_;
  PortalSetting enable_animations_;
  QJsonObject last_view_;
  QString title_;
  QString accessible_text_;
  int width_ = 40;
  std::optional<Reported> reported_;
};

}  // namespace bb::desktop
