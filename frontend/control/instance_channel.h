// How a subcommand reaches the engine of its data folder: the running instance through its
// control socket, or, when none runs, an engine of its own over the saved state. Either way a
// request is one console message and the engine's own handlers carry it out.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "core/state/json_value.h"
#include "core/state/result.h"

namespace bb::control {

class InstanceChannel {
 public:
  virtual ~InstanceChannel() = default;

  // What the engine answered (the branch listing, the form result or the view), or the key of
  // the message that says why it refused or could not be asked.
  virtual Result<JsonValue> request(const std::string& message) = 0;

  // True for the running instance; false when this process carries the requests out itself.
  virtual bool is_running_instance() const = 0;

  // The instance's interface language, once an answer told it; until then `fallback`.
  const std::string& language() const { return language_; }

 protected:
  explicit InstanceChannel(std::string language) : language_(std::move(language)) {}
  std::string language_;
};

enum class Reach {
  running_only,      // check, open: they mean nothing without a running instance
  running_or_saved,  // the others work on the saved state when nothing runs
};

// The running instance of `data_directory`; failing that, with running_or_saved, an engine over
// the saved state, holding the instance lock until the channel goes away. An instance that holds
// the lock but does not listen yet (it is starting) is waited for a few seconds. `language` is
// what messages use until an answer names the instance's.
Result<std::unique_ptr<InstanceChannel>> reach_instance(const std::filesystem::path& data_directory, Reach reach,
                                                        std::string language);

}  // namespace bb::control
