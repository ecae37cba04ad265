// A channel for when no instance runs: this process takes the instance lock, loads the saved
// state into an engine of its own and runs the engine's turns on its own thread until each answer
// is there. Nothing is ever checked (the front end never reports itself ready), and every change
// is saved by the handler that makes it, so the process may end right after the last answer.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "core/engine/engine_state.h"
#include "core/engine/instance_lock.h"
#include "frontend/control/instance_channel.h"

namespace bb::control {

class LocalInstance : public InstanceChannel {
 public:
  enum class Refusal { lock_held, failed };
  struct OpenError {
    Refusal refusal;
    MessageKey message;
  };

  static std::expected<std::unique_ptr<LocalInstance>, OpenError> open(const std::filesystem::path& data_directory,
                                                                       std::string language);
  // Stops the git commands the engine still runs (history reads after a save).
  ~LocalInstance() override;

  Result<JsonValue> request(const std::string& message) override;
  bool is_running_instance() const override { return false; }

 private:
  LocalInstance(InstanceLock lock, std::unique_ptr<EngineState> state, std::string language);

  InstanceLock lock_;
  std::unique_ptr<EngineState> state_;
};

}  // namespace bb::control
