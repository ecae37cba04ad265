// Whether something on the desktop shows tray icons, and when that changes: a StatusNotifierItem
// host (the org.kde.StatusNotifierWatcher name with a host registered) on the session bus, or on
// X11 an XEmbed tray manager. Hosts start and stop while the program runs (a panel that starts
// after the program at login, a restarted bar), so the answer is kept current.
#pragma once

#include <QObject>
#include <QTimer>

class QDBusServiceWatcher;

namespace bb::desktop {

class TrayHost : public QObject {
  Q_OBJECT
 public:
  explicit TrayHost(QObject* parent = nullptr);

  // A StatusNotifierItem host is there now.
  bool status_notifier_host() const { return status_notifier_host_; }
  // An icon can be seen: a StatusNotifierItem host, or an XEmbed tray manager on X11.
  bool available() const { return available_; }

 public slots:
  // Asks the bus and the display again; emits changed() when the answer differs.
  void refresh();

 signals:
  void changed();

 private:
  QDBusServiceWatcher* watcher_ = nullptr;
  QTimer poll_;
  bool status_notifier_host_ = false;
  bool available_ = false;
};

// True when the program runs on X11 (the xcb platform), where XEmbed trays exist.
bool on_x11();

}  // namespace bb::desktop
