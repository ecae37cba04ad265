/*
 * Manages the one desktop application of a session: the claim on the D-Bus name, the core's
 * message callback, and the building and teardown of the controller. An Open() call on the bus
 * reaches the controller through current_controller(), which looks up the application registered
 * by the DesktopApplication constructor.
 */
#include "frontend/desktop/application.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <atomic>

#include "frontend/desktop/color_scheme.h"
#include "frontend/desktop/controller.h"
#include "frontend/desktop/lantern_service.h"
#include "frontend/desktop/text_helpers.h"

namespace bb::desktop {
namespace {

// Stored with release and loaded with acquire, so a thread that sees the pointer also sees what
// was written before it was set.
std::atomic<bbl_message_callback> callback_word{nullptr};
DesktopApplication* the_application = nullptr;
bool owns_instance_name = false;

// Open() on the owner of the name. False when the owner went away before it answered.
bool call_open(QDBusConnection& bus) {
  QDBusMessage open = QDBusMessage::createMethodCall(kBusName, kBusPath, kBusName, "Open");
  // Blocks the caller for up to five seconds.
  const QDBusMessage reply = bus.call(open, QDBus::Block, 5000);
  // Only ServiceUnknown means that the owner is gone. Any other error, a timeout for example,
  // still counts as a living owner, so the claim is not tried again.
  return reply.type() != QDBusMessage::ErrorMessage ||
         reply.errorName() != QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown");
}

}  // namespace

void set_message_callback(bbl_message_callback callback) {
  callback_word.store(callback, std::memory_order_release);
}

bbl_message_callback message_callback() { return callback_word.load(std::memory_order_acquire); }

bool open_running_instance() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || bus.interface() == nullptr) return false;
  QDBusReply<bool> registered = bus.interface()->isServiceRegistered(kBusName);
  if (!registered.isValid() || !registered.value()) return false;
  QDBusReply<QString> owner = bus.interface()->serviceOwner(kBusName);
  // The name may belong to this very connection, which is no other instance to ask.
  if (owner.isValid() && owner.value() == bus.baseService()) return false;
  call_open(bus);
  return true;
}

InstanceClaim claim_instance_name() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || bus.interface() == nullptr) return InstanceClaim::no_bus;
  // The object is in place before the name is taken, so an Open() that arrives the moment the
  // name is ours finds it.
  static LanternService* service = [&bus] {
    // Made once, however often the name is claimed, and deleted with the application object that
    // is its parent.
    auto* object = new LanternService(
        [] {
          // Looked up on each call rather than captured, so an Open() that arrives before the
          // application exists does nothing.
          if (Controller* controller = current_controller()) controller->show_panel();
        },
        QCoreApplication::instance());
    bus.registerObject(kBusPath, object, QDBusConnection::ExportScriptableSlots);
    return object;
  }();
  (void)service;
  // An owner that quits between our request and its answer leaves the name free: try again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Without queueing, a taken name is reported at once instead of being handed over later;
    // without replacement, a later process cannot take it from this one.
    QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus.interface()->registerService(kBusName, QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) return InstanceClaim::no_bus;
    if (reply.value() == QDBusConnectionInterface::ServiceRegistered) {
      owns_instance_name = true;
      return InstanceClaim::owned;
    }
    if (call_open(bus)) return InstanceClaim::other_running;
  }
  return InstanceClaim::other_running;
}

void release_instance_name() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (owns_instance_name && bus.isConnected()) bus.unregisterService(kBusName);
  owns_instance_name = false;
}

DesktopApplication::DesktopApplication(bbl_message_callback callback,
                                       const QJsonObject& initial_view) {
  the_application = this;
  set_message_callback(callback);
  // The language comes before the controller, because BBLL translates into whatever language is
  // current when it is called.
  const QByteArray language =
      string_or_empty(initial_view.value("settings").toObject(), "language").toUtf8();
  bbl_set_language(language.constData());
  color_scheme_ = std::make_unique<ColorSchemeFollower>();
  controller_ = std::make_unique<Controller>(initial_view);
  // Launched only after controller_ is assigned, so code that runs from here can reach it through
  // current_controller().
  controller_->launch();
}

DesktopApplication::~DesktopApplication() {
  // Services stop while the callback is still set. It is cleared before the controller is
  // destroyed, so message_callback() gives null during that destruction.
  controller_->shut_down();
  set_message_callback(nullptr);
  controller_.reset();
  the_application = nullptr;
}

DesktopApplication* DesktopApplication::current() { return the_application; }

Controller* current_controller() {
  return the_application != nullptr ? &the_application->controller() : nullptr;
}

}  // namespace bb::desktop
