/*
 * Decides in a loop whether requests go through the control socket or through an engine in this
 * process. Each turn probes the socket first and turns to the instance lock only when nothing
 * usable listens there. A lock held elsewhere without a listening socket is treated as an instance
 * that is still starting, so the loop sleeps and tries both again until the deadline.
 */
#include "frontend/control/instance_channel.h"

#include <thread>

#include "core/engine/control_client.h"
#include "core/engine/control_endpoint.h"
#include "core/engine/instance_lock.h"
#include "core/state/message_keys.h"
#include "frontend/control/local_instance.h"
#include "frontend/control/running_instance.h"

namespace bb::control {
namespace {

// An instance takes the lock first and opens its socket a moment later.
constexpr std::chrono::seconds kStartingInstanceWait{5};

}  // namespace

Result<std::unique_ptr<InstanceChannel>> reach_instance(const std::filesystem::path& data_directory, Reach reach,
                                                        std::string language) {
  Result<std::filesystem::path> socket = control_socket_path(data_directory, runtime_folder_environment());
  const auto deadline = std::chrono::steady_clock::now() + kStartingInstanceWait;
  while (true) {
    if (socket) {
      auto listening = probe_control_socket(*socket);
      if (listening) return std::make_unique<RunningInstance>(*socket, language);
      // Refused and no_answer end the wait at once; another failure goes on to the lock.
      if (listening.error() == ControlFailure::refused) return fail(std::string(kControlRefused));
      if (listening.error() == ControlFailure::no_answer) return fail(std::string(kControlNoAnswer));
    }
    if (reach == Reach::running_only) {
      // Only whether an instance holds the lock matters; the saved state is not needed.
      if (InstanceLock::acquire(data_directory).outcome() != InstanceLock::Outcome::held_elsewhere) {
        return fail(std::string(kControlNotRunning));
      }
    } else {
      auto local = LocalInstance::open(data_directory, language);
      if (local) return std::unique_ptr<InstanceChannel>(std::move(*local));
      if (local.error().refusal != LocalInstance::Refusal::lock_held) return fail(local.error().message);
    }
    // Reached only while the lock is held elsewhere. Without a socket path more waiting could not
    // help, so the path's own error is returned.
    if (!socket) return fail(socket.error());
    if (std::chrono::steady_clock::now() >= deadline) return fail(std::string(kControlNoAnswer));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace bb::control
