// The engine state a run starts with: the loaded configuration, git, and one due schedule entry
// and one fresh runtime record per monitor.
#pragma once

#include <optional>
#include <string>

#include "core/engine/engine_state.h"
#include "core/git/git_runner.h"
#include "core/state/durable_save.h"
#include "core/state/result.h"

namespace bb {

struct StartupInputs {
  std::filesystem::path data_directory;
  StartupState loaded;
  // The git found, or the message that says why there is none.
  Result<GitContext> git = fail("");
  bool self_test = false;
  // The front end shows a panel (the desktop does, the console does not).
  bool has_panel = false;
  InboxHandle inbox;
  EngineClock clock = system_engine_clock();
};

EngineState build_engine_state(StartupInputs inputs);

}  // namespace bb
