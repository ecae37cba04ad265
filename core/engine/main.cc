#include <malloc.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "core/engine/application.h"
#include "core/engine/check_state.h"
#include "core/engine/command_line.h"
#include "frontend/bridge_table.h"
#include "frontend/control/subcommand.h"
#include "frontend/control/subcommand_line.h"
#include "frontend/desktop_loader.h"
#include "frontend/display_probe.h"

namespace {

// The console front end when asked for or when no graphical session answers; the desktop
// otherwise. The desktop module, and Qt with it, is loaded only here, once a display answers.
// True when it is the console.
bool choose_front_end(bool console_requested) {
  using namespace bb::frontend;
  if (console_requested) return true;
  auto has_wayland_plugin = [] {
    auto module = load_desktop_module();
    return module && (*module)->has_platform_plugin("wayland");
  };
  DisplayProbe probe = probe_display(has_wayland_plugin);
  if (!probe.usable) {
    std::fprintf(stderr, "brookbell: %s; running the console front end\n", probe.reason.c_str());
    return true;
  }
  auto module = load_desktop_module();
  if (!module) {
    std::fprintf(stderr, "brookbell: cannot load the desktop front end (%s); running the console front end\n",
                 module.error().c_str());
    return true;
  }
  use_bridge(*(*module)->bridge);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away must show up as a failed write, not end the program on the spot
  // with its git children still running. git and ssh get the default back when they start.
  std::signal(SIGPIPE, SIG_IGN);
  // Saving and checking a long history briefly needs buffers of tens of megabytes, on several
  // threads. A fixed threshold keeps them mapped on their own and unmapped when freed; glibc's
  // moving threshold would keep the freed memory in the heaps of the threads that used it.
  mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // A subcommand talks to the running instance, or works on the saved state when none runs.
  if (!arguments.empty() && bb::control::is_subcommand(arguments.front())) {
    bb::frontend::use_bridge(bb::frontend::quiet_bridge());
    return bb::control::run_subcommand(arguments);
  }
  std::string error;
  std::optional<bb::CommandLine> line = bb::parse_command_line(arguments, error);
  if (!line) {
    std::fprintf(stderr, "brookbell: %s\n%sTry 'brookbell --help' for more.\n", error.c_str(),
                 bb::synopsis_text().c_str());
    return 2;
  }
  switch (line->action) {
    case bb::CommandLine::Action::help:
      std::fputs(bb::usage_text().c_str(), stdout);
      return 0;
    case bb::CommandLine::Action::version:
      std::puts("brookbell " BROOKBELL_VERSION);
      return 0;
    case bb::CommandLine::Action::check_state:
      return bb::check_state_file(line->state_file, stdout, stderr);
    default:
      line->console = choose_front_end(line->console);
      return bb::run_application(*line);
  }
}
