// The desktop application's life: the message callback to the core, the D-Bus name that keeps
// one instance per session, and the controller with its tray icon and panel.
#pragma once

#include <QJsonObject>
#include <QObject>

#include <memory>

#include "frontend/bridge.h"

namespace bb::desktop {

class ColorSchemeFollower;
class Controller;

inline constexpr char kBusName[] = "org.brookbell.Lantern";
inline constexpr char kBusPath[] = "/org/brookbell/Lantern";

// The callback bbl_emit hands messages to; null while no core listens.
void set_message_callback(bbl_message_callback callback);
bbl_message_callback message_callback();

// When another process owns the D-Bus name: asks it to show its panel (Open()) and answers true.
// False when the name is free or no session bus answers.
bool open_running_instance();

// The session's one instance. Checking for a running one and taking the name is one step (the
// bus's RequestName without queueing), so launches that race end with exactly one owner.
enum class InstanceClaim {
  owned,          // the name is this process's; Open() shows its panel once the controller exists
  other_running,  // another process owns it and was asked to show its panel
  no_bus,         // no session bus answers: nothing to claim
};
InstanceClaim claim_instance_name();
// Gives the name back (the application is ending).
void release_instance_name();

// One per process, on the main thread, after the QApplication exists. Building it stores the
// callback, sets the language and launches the controller (tray icon, services, panel).
// Destroying it shuts the services down and forgets the callback.
class DesktopApplication : public QObject {
  Q_OBJECT
 public:
  DesktopApplication(bbl_message_callback callback, const QJsonObject& initial_view);
  ~DesktopApplication() override;

  Controller& controller() { return *controller_; }
  // The application while one exists; null otherwise.
  static DesktopApplication* current();

 private:
  std::unique_ptr<ColorSchemeFollower> color_scheme_;
  std::unique_ptr<Controller> controller_;
};

// Front-end entry points use this; null before the application exists and after it ended.
Controller* current_controller();

}  // namespace bb::desktop
