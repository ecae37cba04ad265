/*
 * Runs an engine on its own thread beside the Qt front end on the test's thread. Starting state is
 * saved to disk and loaded back, and the first view built from it launches the application.
 * Messages from the front end pass through a process-wide receiver into the current harness's
 * inbox, which a mutex guards. Waiting helpers process Qt events, without which the controller
 * would not see new views.
 */
#include "tests/desktop/desktop_harness.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>

#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "core/engine/engine_loop.h"
#include "core/engine/engine_startup.h"
#include "core/engine/view_model.h"
#include "core/git/git_discovery.h"
#include "core/state/durable_save.h"
#include "core/state/inbound_message.h"
#include "frontend/desktop/application.h"
#include "frontend/desktop/core_link.h"

namespace bb::testing {
namespace {

// The core's message callback can be registered once per process; it feeds the inbox of the
// harness that is alive.
std::mutex inbox_mutex;
InboxHandle current_inbox;

// The function-local static makes the registration run on the first call only; later harnesses
// just swap current_inbox.
void register_receiver_once() {
  static const bool registered = register_inbound_receiver([](InboundMessage message) {
    std::lock_guard lock(inbox_mutex);
    // Between harnesses there is no inbox, and a late message is dropped.
    if (current_inbox == nullptr) return;
    if (Command* command = std::get_if<Command>(&message)) {
      current_inbox->send(UiCommand{std::move(*command)});
    } else {
      current_inbox->send(UiEvent{std::move(std::get<PlatformEvent>(message))});
    }
  });
  (void)registered;
}

}  // namespace

DesktopHarness::DesktopHarness(Config config) {
  register_receiver_once();
  SaveTarget target;
  target.data_directory = dir_.path();
  if (!save_config(target, config)) ADD_FAILURE() << "cannot save the starting state";

  StartupInputs inputs;
  inputs.data_directory = dir_.path();
  inputs.loaded = load_state_at_startup(dir_.path());
  inputs.git = discover_git();
  inputs.inbox = std::make_shared<Inbox>();
  {
    // The inbox is in place before the application exists, so messages sent during launch reach
    // this engine.
    std::lock_guard lock(inbox_mutex);
    current_inbox = inputs.inbox;
  }
  state_ = std::make_shared<EngineState>(build_engine_state(std::move(inputs)));
  // Built before the thread starts, while nothing else can be changing the state.
  const std::string first_view = build_view_model(*state_);
  engine_ = std::thread([this, state = state_] {
    run_engine_loop(*state, stop_);
    engine_stopped_ = true;
  });
  application_ = std::make_unique<desktop::DesktopApplication>(
      &parse_inbound_json, desktop::decode_json_object(QByteArray::fromStdString(first_view)));
}

// The engine is joined first because its thread uses stop_ and engine_stopped_ through this. The
// inbox is detached last, so messages sent while the application closes still have a receiver.
DesktopHarness::~DesktopHarness() {
  stop_engine();
  application_.reset();
  std::lock_guard lock(inbox_mutex);
  current_inbox = nullptr;
}

void DesktopHarness::stop_engine() {
  stop_ = true;
  // A second call finds nothing to join, so a test may stop the engine itself before the
  // destructor does.
  if (engine_.joinable()) engine_.join();
}

desktop::Controller& DesktopHarness::controller() { return application_->controller(); }

bool DesktopHarness::wait_for_first_latest_commit() {
  return wait_for([&] {
    const QJsonArray monitors = controller().state().value("monitors").toArray();
    return !monitors.isEmpty() && monitors[0].toObject().value("latest_commit").isObject();
  });
}

bool DesktopHarness::wait_for(const std::function<bool()>& condition,
                              std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the deadline, so one that already holds succeeds even with a
  // zero limit.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

Monitor monitor_of(const WatchedRepository& repository, std::string id) {
  Monitor monitor;
  monitor.id = std::move(id);
  monitor.name = "demo";
  monitor.path = repository.user().string();
  monitor.remote = "origin";
  monitor.branch = "main";
  return monitor;
}

}  // namespace bb::testing
