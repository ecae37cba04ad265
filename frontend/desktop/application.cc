#include "frontend/desktop/application.h"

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

std::atomic<bbl_message_callback> callback_word{nullptr};
DesktopApplication* the_application = nullptr;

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
  if (owner.isValid() && owner.value() == bus.baseService()) return false;
  QDBusMessage open = QDBusMessage::createMethodCall(kBusName, kBusPath, kBusName, "Open");
  bus.call(open, QDBus::Block, 5000);
  return true;
}

DesktopApplication::DesktopApplication(bbl_message_callback callback,
                                       const QJsonObject& initial_view) {
  the_application = this;
  set_message_callback(callback);
  const QByteArray language =
      string_or_empty(initial_view.value("settings").toObject(), "language").toUtf8();
  bbl_set_language(language.constData());
  color_scheme_ = std::make_unique<ColorSchemeFollower>();
  controller_ = std::make_unique<Controller>(initial_view);

  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    auto* service = new LanternService([this] { controller_->show_panel(); }, this);
    bus.registerObject(kBusPath, service, QDBusConnection::ExportScriptableSlots);
    owns_bus_name_ = bus.registerService(kBusName);
  }
  controller_->launch();
}

DesktopApplication::~DesktopApplication() {
  controller_->shut_down();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    if (owns_bus_name_) bus.unregisterService(kBusName);
    bus.unregisterObject(kBusPath);
  }
  set_message_callback(nullptr);
  controller_.reset();
  the_application = nullptr;
}

DesktopApplication* DesktopApplication::current() { return the_application; }

Controller* current_controller() {
  return the_application != nullptr ? &the_application->controller() : nullptr;
}

}  // namespace bb::desktop
