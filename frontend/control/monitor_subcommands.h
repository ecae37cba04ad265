// The subcommands that read or act on the watched monitors: list, check, pause, resume, remove
// and open. Each returns the exit status: 0 done, 1 refused (the reason printed).
#pragma once

#include "frontend/control/instance_channel.h"
#include "frontend/control/printer.h"
#include "frontend/control/subcommand_line.h"

namespace bb::control {

// The monitors, one block each, or with --json the view model as the panel receives it.
int run_list(InstanceChannel& channel, const Subcommand& command, Printer& printer);

// Every monitor is due now (the engine's wake handling).
int run_check(InstanceChannel& channel, Printer& printer);

// Pauses, resumes or removes every monitor of the repository named by a monitor id or by a path
// in it, as the panel's row menu does.
int run_monitor_change(InstanceChannel& channel, const Subcommand& command, Printer& printer);

// Shows the running instance's panel.
int run_open(InstanceChannel& channel, Printer& printer);

}  // namespace bb::control
