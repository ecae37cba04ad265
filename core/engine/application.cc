#include "core/engine/application.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "core/engine/control_answer.h"
#include "core/engine/control_endpoint.h"
#include "core/engine/control_server.h"
#include "core/engine/data_directory.h"
#include "core/engine/engine_loop.h"
#include "core/engine/engine_startup.h"
#include "core/engine/instance_lock.h"
#include "core/engine/stop_signal.h"
#include "core/engine/view_model.h"
#include "core/git/git_discovery.h"
#include "core/state/durable_save.h"
#include "core/state/inbound_message.h"
#include "core/state/message_keys.h"
#include "core/state/sized_thread.h"
#include "frontend/bridge.h"

namespace bb {
namespace {

std::error_code create_data_directory(const std::filesystem::path& directory) {
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  return error;
}

void say(const std::string& line) { std::fputs(line.c_str(), stderr); }

InboxMessage to_inbox_message(InboundMessage message) {
  if (Command* command = std::get_if<Command>(&message)) return UiCommand{std::move(*command)};
  return UiEvent{std::move(std::get<PlatformEvent>(message))};
}

StartupState load_or_fallback(const std::filesystem::path& directory) {
  if (create_data_directory(directory)) {
    return StartupState{std::nullopt, Config{}, MessageKey(kDataDirectoryCreateFailed)};
  }
  return load_state_at_startup(directory);
}

// Requests of other brookbell processes on this data folder (the subcommands) reach the engine
// through the control socket. Without one the program still runs; only they cannot reach it.
void listen_for_control(const std::filesystem::path& directory, const InboxHandle& inbox) {
  static std::unique_ptr<ControlServer> server;
  if (auto path = control_socket_path(directory, runtime_folder_environment())) {
    auto started = ControlServer::start(*path, [inbox](std::string request, ControlReply reply) {
      if (!inbox->send(ControlRequest{std::move(request), reply})) reply(control_refusal(kControlNotRunning));
    });
    if (started) {
      server = std::move(*started);
      return;
    }
  }
  say("brookbell: the runtime folder has no room for the control socket; subcommands cannot reach this instance\n");
}

}  // namespace

int run_application(const CommandLine& line) {
  const std::filesystem::path directory = resolve_data_directory(data_directory_environment());
  if (std::error_code error = create_data_directory(directory)) {
    say("无法打开应用数据目录：" + error.message() + "\n");
    return 0;
  }
  // Kept for the life of the process: the lock goes when the process goes.
  static std::optional<InstanceLock> lock;
  lock.emplace(InstanceLock::acquire(directory));
  if (lock->outcome() == InstanceLock::Outcome::cannot_open) {
    say("无法锁定应用配置目录。\n");
    return 0;
  }
  if (lock->outcome() == InstanceLock::Outcome::held_elsewhere) {
    bbl_reopen_existing();
    return 0;
  }
  install_stop_signal_handlers();
  // No other instance can be saving now: what a killed save left behind can go.
  remove_stale_temporary_files(directory);
  InboxHandle inbox = std::make_shared<Inbox>();

  StartupInputs inputs;
  inputs.data_directory = directory;
  inputs.loaded = load_or_fallback(directory);
  inputs.git = discover_git();
  inputs.self_test = line.self_test;
  inputs.has_panel = !line.console;
  inputs.inbox = inbox;
  auto state = std::make_shared<EngineState>(build_engine_state(std::move(inputs)));
  const std::string first_view = build_view_model(*state);
  listen_for_control(directory, inbox);

  if (!start_detached_thread([state] { run_engine(*state, stop_requested()); })) {
    say("brookbell: cannot start the engine thread\n");
    return 1;
  }
  bool registered = register_inbound_receiver([inbox](InboundMessage message) {
    inbox->send(to_inbox_message(std::move(message)));
  });
  if (!registered) {
    say("brookbell: the message callback was registered twice\n");
    return 1;
  }
  bbl_run(&parse_inbound_json, first_view.c_str());
  // A front end is not expected to return; the engine thread ends the process.
  for (;;) ::pause();
}

}  // namespace bb
