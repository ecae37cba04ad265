// The options that brookbell understands on its command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bb {

struct CommandLine {
  enum class Action { run, help, version, check_state };
  Action action = Action::run;
  bool console = false;
  bool self_test = false;
  std::string state_file;  // for check_state
};

// The parsed options, or an error text for the user when they make no sense.
std::optional<CommandLine> parse_command_line(const std::vector<std::string>& arguments,
                                              std::string& error);

// The text of --help: the synopsis and options of the manual page brookbell(1).
std::string usage_text();
// Its "Usage:" lines alone, for a command line that was refused.
std::string synopsis_text();

}  // namespace bb
