/*
 * Takes a command line from parsing to exit status. The arguments are parsed before anything is
 * opened, so a usage mistake never touches the data folder or an instance. The channel is then
 * reached and passed to the one function that carries out the command, whose status is returned.
 */
#include "frontend/control/subcommand.h"

#include <cstdio>

#include "core/engine/command_line.h"
#include "core/engine/data_directory.h"
#include "core/state/catalog.h"
#include "frontend/control/add_subcommand.h"
#include "frontend/control/instance_channel.h"
#include "frontend/control/monitor_subcommands.h"
#include "frontend/control/printer.h"

namespace bb::control {

int run_subcommand(const std::vector<std::string>& arguments) {
  auto command = parse_subcommand(arguments);
  if (!command) {
    std::fprintf(stderr, "brookbell: %s\n%sTry 'brookbell --help' for more.\n", command.error().c_str(),
                 synopsis_text().c_str());
    return 2;
  }
  Printer printer(stdout, stderr);
  // The system's language serves until a channel exists, including for the message that none could
  // be reached.
  printer.set_language(resolve_language("system"));

  using Kind = Subcommand::Kind;
  const Reach reach = command->kind == Kind::check || command->kind == Kind::open ? Reach::running_only
                                                                                  : Reach::running_or_saved;
  auto channel = reach_instance(resolve_data_directory(data_directory_environment()), reach, printer.language());
  if (!channel) {
    printer.refusal(channel.error());
    return 1;
  }
  // An engine in this process already knows its configured language; a running instance's channel
  // still holds the fallback until its first answer.
  printer.set_language((*channel)->language());
  switch (command->kind) {
    case Kind::add:
      return run_add(**channel, *command, printer);
    case Kind::list:
      return run_list(**channel, *command, printer);
    case Kind::check:
      return run_check(**channel, printer);
    case Kind::open:
      return run_open(**channel, printer);
    case Kind::pause:
    case Kind::resume:
    case Kind::remove:
      return run_monitor_change(**channel, *command, printer);
  }
  return 2;
}

}  // namespace bb::control
