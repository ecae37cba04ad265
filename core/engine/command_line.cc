#include "core/engine/command_line.h"

namespace bb {

std::optional<CommandLine> parse_command_line(const std::vector<std::string>& arguments,
                                              std::string& error) {
  CommandLine line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      line.action = CommandLine::Action::help;
    } else if (argument == "--version") {
      line.action = CommandLine::Action::version;
    } else if (argument == "--console") {
      line.console = true;
    } else if (argument == "--self-test-system") {
      line.self_test = true;
    } else if (argument == "--check-state") {
      if (i + 1 >= arguments.size()) {
        error = "--check-state needs a file";
        return std::nullopt;
      }
      line.action = CommandLine::Action::check_state;
      line.state_file = arguments[++i];
    } else {
      error = "unknown option: " + argument;
      return std::nullopt;
    }
  }
  return line;
}

std::string usage_text() {
  return "Usage: brookbell [--console] [--self-test-system]\n"
         "       brookbell --check-state FILE\n"
         "       brookbell --help | --version\n"
         "\n"
         "Watches remote branches of git repositories and tells you when new commits arrive.\n"
         "\n"
         "  --console            run with the console front end (JSON Lines on stdin/stdout)\n"
         "  --self-test-system   check notifications and sound without watching repositories\n"
         "  --check-state FILE   load FILE as a state file would be loaded at startup and report\n"
         "                       whether it is valid (exit 0) or not (exit 1)\n"
         "  --help               show this text\n"
         "  --version            show the version\n"
         "\n"
         "Any other argument is refused with exit status 2.\n"
         "Environment: BBL_DATA_DIR (data folder), BBL_DIAGNOSTICS (write diagnostics.ndjson).\n";
}

}  // namespace bb
