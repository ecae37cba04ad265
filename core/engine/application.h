// The program's run on the core side: data directory, single instance, state, git, the engine
// thread, and finally the front end, which keeps the main thread.
#pragma once

#include "core/engine/command_line.h"

namespace bb {

// Returns only on the early exits (data directory, lock file, another instance) and on
// resource failures; otherwise the process ends from the engine thread.
int run_application(const CommandLine& line);

}  // namespace bb
