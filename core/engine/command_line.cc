/*
 * Reads the arguments from left to right into one CommandLine and stops at the first that is
 * unknown or incomplete.
 */
#include "core/engine/command_line.h"

namespace bb {
namespace {

// Generated from the manual page by the build: kUsageText and kSynopsisText.
#include "core/engine/usage_text.inc"

}  // namespace

std::optional<CommandLine> parse_command_line(const std::vector<std::string>& arguments,
                                              std::string& error) {
  CommandLine line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      // The action is a single value, so the last such option wins: "--help --version" shows the
      // version. The flags for the console and self-test add up instead.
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
      // Takes the next argument as it is, even if it looks like an option, and skips it in the
      // loop.
      line.state_file = arguments[++i];
    } else {
      error = "unknown option: " + argument;
      return std::nullopt;
    }
  }
  return line;
}

std::string usage_text() { return kUsageText; }

std::string synopsis_text() { return kSynopsisText; }

}  // namespace bb
