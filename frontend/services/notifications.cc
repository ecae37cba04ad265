/*
 * Sends desktop notifications over D-Bus, remembers the ones still shown, and reports outcomes and
 * clicks as platform events. The free functions hand the work to the one NotificationServer in
 * center, whose server calls are asynchronous: the callback posts the event later. Replies to
 * Notify fill shown_ and latest_, from which the next Notify picks the notification it replaces,
 * and changes to shown_ go to the record file for the next process. start_notifications() creates
 * the server object; stop_notifications() deletes it and with it the callbacks still waiting.
 */
#include "frontend/services/notifications.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QJsonArray>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <cstdlib>

#include "frontend/desktop/catalog.h"
#include "frontend/desktop/core_link.h"
#include "frontend/services/notification_record.h"

namespace bb::services {
namespace {

using bb::desktop::post_platform_event;
using bb::desktop::services_active;

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
// A server that does not answer within this time counts as not reachable.
constexpr int kCallTimeoutMs = 3000;

// Main thread only. The server object stands for the design's notification centre: present while
// the services are active and a session bus is connected.
QPointer<NotificationServer> center;
// Set by start_test_notification() and cleared by report_authorization() once the permission
// answer is in, or by stop_notifications(); while it is set, further test requests are ignored.
bool test_notification_pending = false;

bool diagnostics_enabled() { return std::getenv("BBL_DIAGNOSTICS") != nullptr; }

void post_error(const QString& message) {
  post_platform_event({{"type", "notification_error"}, {"message", message}});
}

void post_state(bool reachable) {
  post_platform_event({{"type", "notification_state"},
                       {"disabled", !reachable},
                       {"status", reachable ? "authorized" : "disabled"}});
}

// The count may exceed the number of ids, since notifications with an empty monitor id are counted
// but not listed.
void post_inventory() {
  if (!center) return;
  post_platform_event({{"type", "notification_inventory"},
                       {"count", center->shown_count()},
                       {"ids", QJsonArray::fromStringList(center->shown_monitor_ids())}});
}

void show_test_alert(const QString& reason) {
  auto* alert = new QMessageBox(QMessageBox::Warning, BBLL("无法显示测试通知"), BBLL("无法显示测试通知"));
  alert->setObjectName(QStringLiteral("test_notification_alert"));
  alert->setInformativeText(reason);
  alert->setAttribute(Qt::WA_DeleteOnClose);
  if (notification_settings_available()) {
    QPushButton* open = alert->addButton(BBLL("打开通知设置"), QMessageBox::AcceptRole);
    QObject::connect(open, &QPushButton::clicked, [] { open_notification_settings(); });
  }
  alert->addButton(BBLL("取消"), QMessageBox::RejectRole);
  alert->open();
  alert->raise();
  alert->activateWindow();
}

// Without a server there is no permission to give: the one cause is that nothing shows them.
QString no_server_reason() {
  return BBLL("没有正在运行的通知服务，通知无法显示。请启动桌面的通知服务（例如桌面环境自带的通知服务、dunst 或 mako）后再试。");
}

void show_test(bool reachable) {
  if (!services_active()) return;
  if (!reachable) {
    show_test_alert(no_server_reason());
    return;
  }
  notify(QStringLiteral("system-test"), BBLL("Brookbell · 测试通知"),
         BBLL("这是一条手动测试通知，不代表仓库有新提交。提示音不会播放。"));
  // The delay gives Notify time to be answered, so that the inventory can include the test
  // notification. With qApp as context the timer ends with the application.
  QTimer::singleShot(2000, qApp, [] { refresh_notification_settings(); });
}

// Posts the error, if there is one, then the authorization, and last finishes a pending test. The
// flag is cleared before the branch, so both outcomes allow a new test.
void report_authorization(bool granted, const QString& error) {
  if (!error.isEmpty()) post_error(error);
  QJsonObject event{{"type", "notification_authorization"}, {"granted", granted}};
  if (!error.isEmpty()) event.insert("error", error);
  post_platform_event(event);
  if (!test_notification_pending) return;
  test_notification_pending = false;
  if (granted && error.isEmpty() && center) {
    center->probe(show_test);
    return;
  }
  show_test_alert(!error.isEmpty() ? BBLL(error) : no_server_reason());
}

}  // namespace

QString escape_notification_markup(const QString& text) { return text.toHtmlEscaped(); }

NotificationServer::NotificationServer(QDBusConnection bus, QString record_path, QObject* parent)
    : QObject(parent),
      bus_(std::move(bus)),
      record_path_(std::move(record_path)),
      watcher_(new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this)) {
  // The watcher and both signals are connected before adopt_kept() asks for the current owner, so
  // a server change after that question is still noticed.
  connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& owner) { server_changed(owner); });
  bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
               SLOT(action_invoked(uint, QString)));
  bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
               SLOT(notification_closed(uint, uint)));
  adopt_kept();
}

// Takes kept notifications over when both the bus id and the server's unique name match, because a
// name such as :1.7 can occur again on another bus. The final keep() rewrites the file with what
// was accepted; when nothing was, the file goes.
void NotificationServer::adopt_kept() {
  // Both answers come from the bus itself, at once.
  QDBusReply<QString> owner = bus_.interface()->serviceOwner(kService);
  server_ = owner.isValid() ? owner.value() : QString();
  QDBusReply<QString> bus_id = bus_.call(QDBusMessage::createMethodCall(
      kBusService, kBusPath, kBusService, QStringLiteral("GetId")), QDBus::Block, kCallTimeoutMs);
  bus_id_ = bus_id.isValid() ? bus_id.value() : QString();

  std::optional<NotificationRecord> kept = read_notification_record(record_path_);
  QStringList earlier_clients;
  // A server started since (or another session's bus) shows none of them any more.
  if (kept && !server_.isEmpty() && !bus_id_.isEmpty() && kept->server == server_ && kept->bus_id == bus_id_) {
    for (const KeptNotification& notification : kept->notifications) {
      add_shown(notification.id, {notification.monitor_id, notification.client});
      // This process hears its own answers anyway.
      if (notification.client != bus_.baseService() && !earlier_clients.contains(notification.client)) {
        earlier_clients.append(notification.client);
      }
    }
  }
  if (!earlier_clients.isEmpty()) {
    earlier_answers_ = std::make_unique<NotificationAnswers>(server_, earlier_clients);
    connect(earlier_answers_.get(), &NotificationAnswers::action_invoked, this, &NotificationServer::action_invoked);
    connect(earlier_answers_.get(), &NotificationAnswers::notification_closed, this,
            &NotificationServer::notification_closed);
  }
  keep();
}

// The entry in latest_ starts at 0 and takes the larger id, so ids 12 and 15 of one monitor give
// 15 in either order. The monitor id serves as key before shown is moved into the map.
void NotificationServer::add_shown(uint id, Shown shown) {
  // Ids only grow, so the newest of a monitor has the highest.
  uint& latest = latest_[shown.monitor_id];
  latest = std::max(latest, id);
  shown_[id] = std::move(shown);
}

void NotificationServer::keep() const {
  if (record_path_.isEmpty()) return;
  NotificationRecord record{bus_id_, server_, {}};
  // shown_ is sorted by id and ids grow, so this gives the oldest-first order the record promises.
  for (const auto& [id, shown] : shown_) record.notifications.push_back({id, shown.monitor_id, shown.client});
  write_notification_record(record_path_, record);
}

// Drops what belonged to the old server, then calls keep(), which now has nothing to store and so
// removes the file. Old ids must go, since the new server may give the same numbers to other
// notifications.
void NotificationServer::server_changed(const QString& owner) {
  // A new server (or none) shows none of the old notifications and may read markup differently.
  server_ = owner;
  body_markup_.reset();
  shown_.clear();
  latest_.clear();
  earlier_answers_.reset();
  keep();
}

// Stores the markup capability before calling answer, so that send() can deliver from its callback
// with the fresh value. A failed call leaves body_markup_ as it was. If this object is deleted
// first, answer is not called.
void NotificationServer::probe(std::function<void(bool)> answer) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
  auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this, [this, answer](QDBusPendingCallWatcher* finished) {
    finished->deleteLater();
    QDBusPendingReply<QStringList> reply = *finished;
    if (reply.isValid()) body_markup_ = reply.value().contains(QStringLiteral("body-markup"));
    answer(reply.isValid());
  });
}

// Delivers at once when the capability is known, otherwise after a probe. Notify is tried even if
// the probe failed, and its error is what the caller gets.
void NotificationServer::send(const QString& monitor_id, const QString& title, const QString& body,
                              std::function<void(std::optional<std::pair<QString, int>>)> answer) {
  if (body_markup_) {
    deliver(monitor_id, title, body, std::move(answer));
    return;
  }
  QPointer<NotificationServer> self(this);
  probe([self, monitor_id, title, body, answer](bool) {
    // Without an answer the capabilities stay unknown; the body then goes out escaped, which
    // shows a few entities on a plain-text server but never lets a subject restyle the text.
    if (self) self->deliver(monitor_id, title, body, answer);
  });
}

void NotificationServer::deliver(const QString& monitor_id, const QString& title, const QString& body,
                                 std::function<void(std::optional<std::pair<QString, int>>)> answer) {
  bool markup = body_markup_.value_or(true);
  auto latest = latest_.find(monitor_id);
  // latest_ keeps a closed notification's id, as notification_closed() erases from shown_ alone,
  // so both are checked. If m1 had 12 and it was closed, latest_ still says 12 but shown_ lacks
  // it, and 0 asks for a new notification.
  uint replaces = latest != latest_.end() && shown_.contains(latest->second) ? latest->second : 0;
  QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("org.brookbell.Lantern")}};
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  // Notify takes its arguments by position and type, hence the unsigned id and the empty icon. A
  // click on the notification itself invokes the action key default; -1 leaves the display time to
  // the server.
  call << QStringLiteral("Brookbell") << replaces << QString() << title
       << (markup ? escape_notification_markup(body) : body)
       << QStringList{QStringLiteral("default"), QString()} << hints << -1;
  auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this,
          [this, monitor_id, answer](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            QDBusPendingReply<uint> reply = *finished;
            if (!reply.isValid()) {
              answer(std::pair{reply.error().name(), static_cast<int>(reply.error().type())});
              return;
            }
            // Recorded here because the id is not known earlier. A replacement comes back with the
            // same id and overwrites its entry, so the count stays right. keep() runs before
            // answer, so the file is written when the caller hears of success.
            add_shown(reply.value(), {monitor_id, bus_.baseService()});
            keep();
            answer(std::nullopt);
          });
}

QStringList NotificationServer::shown_monitor_ids() const {
  QStringList ids;
  for (const auto& [id, shown] : shown_) {
    if (!shown.monitor_id.isEmpty()) ids.append(shown.monitor_id);
  }
  return ids;
}

// Leaves the entry in place: it goes when the server reports the close.
void NotificationServer::action_invoked(uint id, const QString& action) {
  // The signal may be broadcast to every client: only notifications shown by this process, or
  // left by the one before it, count.
  auto shown = shown_.find(id);
  if (shown == shown_.end() || action != QLatin1String("default")) return;
  post_platform_event({{"type", "notification_open"}, {"id", shown->second.monitor_id}});
}

// Ids of other programs' notifications erase nothing, and the file is then not rewritten.
void NotificationServer::notification_closed(uint id, uint) {
  if (shown_.erase(id) > 0) keep();
}

void start_notifications() {
  if (center) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    post_error(QStringLiteral("请从打包后的 Brookbell.app 启动以使用系统通知"));
    return;
  }
  center = new NotificationServer(bus, notification_record_path(current_data_directory()), qApp);
}

// Deleting the object sets center to null through QPointer and drops waiting callbacks, so the
// test flag is cleared by hand. The record file stays, for the next start to adopt.
void stop_notifications() {
  test_notification_pending = false;
  delete center.data();
}

void refresh_notification_settings() {
  if (!services_active()) return;
  if (!center) {
    post_platform_event({{"type", "notification_state"}, {"disabled", false}, {"status", "unknown"}});
    return;
  }
  center->probe([](bool reachable) {
    post_state(reachable);
    post_inventory();
  });
}

void request_notifications() {
  if (!services_active()) return;
  if (!center) {
    report_authorization(false, QStringLiteral("系统通知授权不可用，请从打包后的应用启动"));
    return;
  }
  // There is no permission dialog on a freedesktop server: the answer is whether one is there.
  QPointer<NotificationServer> asked = center;
  center->probe([asked](bool reachable) {
    if (!services_active() || asked != center) return;
    // Authorization goes out first; the refresh then starts a probe of its own, so state and
    // inventory follow later.
    report_authorization(reachable, QString());
    refresh_notification_settings();
  });
}

void notify(const QString& monitor_id, const QString& title, const QString& body) {
  if (!services_active()) return;
  if (!center) {
    post_error(QStringLiteral("系统通知不可用，请从应用包启动"));
    return;
  }
  center->send(monitor_id, title, body, [monitor_id](std::optional<std::pair<QString, int>> error) {
    if (!error) {
      post_platform_event({{"type", "notification_queued"}, {"id", monitor_id}});
      return;
    }
    if (diagnostics_enabled()) {
      post_platform_event({{"type", "notification_failure"},
                           {"operation", "delivery"},
                           {"domain", error->first},
                           {"code", error->second}});
    }
    post_error(QStringLiteral("系统通知提交失败，请检查通知设置"));
  });
}

void start_test_notification() {
  if (!services_active() || test_notification_pending) return;
  // Set before the request, because without a server object report_authorization() runs inside
  // request_notifications() and already reads the flag.
  test_notification_pending = true;
  request_notifications();
}

namespace {

// The desktops whose notification settings can be opened directly, as program and arguments.
std::optional<QStringList> notification_settings_command() {
  // The first program found on the PATH wins, so with both installed the GNOME settings open.
  if (!QStandardPaths::findExecutable(QStringLiteral("gnome-control-center")).isEmpty()) {
    return QStringList{QStringLiteral("gnome-control-center"), QStringLiteral("notifications")};
  }
  if (!QStandardPaths::findExecutable(QStringLiteral("systemsettings")).isEmpty()) {
    return QStringList{QStringLiteral("systemsettings"), QStringLiteral("kcm_notifications")};
  }
  return std::nullopt;
}

}  // namespace

bool notification_settings_available() { return notification_settings_command().has_value(); }

void open_notification_settings() {
  // Looked up again here, as the program may have gone since the button was offered.
  std::optional<QStringList> command = notification_settings_command();
  if (!command) return;
  QString program = command->takeFirst();
  QProcess::startDetached(program, *command);
}

}  // namespace bb::services
