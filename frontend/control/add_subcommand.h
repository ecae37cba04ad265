// brookbell add PATH... [--scan DIR [--depth N]] [--branch REMOTE/BRANCH]...: a monitor for each
// repository, through the same two exchanges as the panel's form (list the remote branches,
// then save the repository's branches from that listing).
#pragma once

#include "frontend/control/instance_channel.h"
#include "frontend/control/printer.h"
#include "frontend/control/subcommand_line.h"

namespace bb::control {

// Prints one line per repository (added, or skipped and why). 0 when every named repository is
// watched now; 1 when a named one could not be added, a folder could not be searched or the
// engine could not save. A clone found by a search that cannot be watched is reported and
// skipped without failing the command.
int run_add(InstanceChannel& channel, const Subcommand& command, Printer& printer);

}  // namespace bb::control
