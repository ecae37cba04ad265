// A channel to the running instance: one connection to its control socket per request.
#pragma once

#include <filesystem>

#include "frontend/control/instance_channel.h"

namespace bb::control {

class RunningInstance : public InstanceChannel {
 public:
  RunningInstance(std::filesystem::path socket_path, std::string language)
      : InstanceChannel(std::move(language)), socket_path_(std::move(socket_path)) {}

  Result<JsonValue> request(const std::string& message) override;
  bool is_running_instance() const override { return true; }

 private:
  std::filesystem::path socket_path_;
};

}  // namespace bb::control
