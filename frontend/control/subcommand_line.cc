/*
 * Parses a subcommand's arguments into a Subcommand or a usage text, without touching any folder
 * or instance. The first argument picks the kind from a table of names, and the kind decides which
 * arguments may follow. Only add has options that take values, so it has a parser of its own; the
 * others are settled by counting what follows the name.
 */
#include "frontend/control/subcommand_line.h"

#include <array>
#include <charconv>
#include <utility>

namespace bb::control {
namespace {

using Kind = Subcommand::Kind;

// Both lookups below read this table. The size must match the entries: a larger one would add an
// empty name, which an empty word would match.
constexpr std::array<std::pair<std::string_view, Kind>, 7> kNames = {{{"add", Kind::add},
                                                                      {"list", Kind::list},
                                                                      {"check", Kind::check},
                                                                      {"pause", Kind::pause},
                                                                      {"resume", Kind::resume},
                                                                      {"remove", Kind::remove},
                                                                      {"open", Kind::open}}};

// Deep enough for any folder tree a person keeps clones in.
constexpr int kMaxDepth = 64;

std::unexpected<std::string> usage_error(std::string text) { return std::unexpected(std::move(text)); }

// Only the first slash divides remote from branch, and both sides must be non-empty:
// "origin/feature/x" passes, "/main" and "origin/" do not.
bool is_remote_branch(std::string_view text) {
  const size_t slash = text.find('/');
  return slash != std::string_view::npos && slash > 0 && slash + 1 < text.size();
}

std::expected<Subcommand, std::string> parse_add(Subcommand command, const std::vector<std::string>& arguments) {
  bool options_ended = false;
  bool depth_given = false;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" also starts with a dash, so before "--" it is refused as an unknown option.
    if (options_ended || !argument.starts_with("-")) {
      command.paths.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    const bool takes_value = argument == "--branch" || argument == "--scan" || argument == "--depth";
    if (!takes_value) return usage_error("add: unknown option: " + argument);
    if (i + 1 >= arguments.size()) return usage_error("add: " + argument + " needs a value");
    // The next argument is taken as the value even if it starts with a dash, and advancing i keeps
    // the loop from reading it again.
    const std::string& value = arguments[++i];
    if (argument == "--branch") {
      if (!is_remote_branch(value)) return usage_error("add: --branch takes REMOTE/BRANCH, got: " + value);
      command.branches.push_back(value);
    } else if (argument == "--scan") {
      command.scan_folders.push_back(value);
    } else {
      int depth = -1;
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), depth);
      // from_chars stops at the first character that is no digit, so "12x" yields 12 with `end`
      // short of the text and is refused. An empty or overflowing value sets the error, and "-1"
      // and "65" fail the range.
      if (error != std::errc() || end != value.data() + value.size() || depth < 0 || depth > kMaxDepth) {
        return usage_error("add: --depth takes a number from 0 to " + std::to_string(kMaxDepth) + ", got: " + value);
      }
      // A repeated --depth keeps the last number, while branches and scan folders add up.
      command.depth = depth;
      depth_given = true;
    }
  }
  if (command.paths.empty() && command.scan_folders.empty()) return usage_error("add: name a repository or --scan DIR");
  // Checked after the loop because --depth may come before its --scan.
  if (depth_given && command.scan_folders.empty()) return usage_error("add: --depth goes with --scan");
  return command;
}

}  // namespace

bool is_subcommand(std::string_view word) {
  for (const auto& [name, kind] : kNames) {
    if (name == word) return true;
  }
  return false;
}

std::expected<Subcommand, std::string> parse_subcommand(const std::vector<std::string>& arguments) {
  Subcommand command;
  const std::string name = arguments.empty() ? std::string() : arguments.front();
  bool known = false;
  for (const auto& [candidate, kind] : kNames) {
    if (candidate == name) {
      command.kind = kind;
      known = true;
    }
  }
  if (!known) return usage_error("unknown subcommand: " + name);
  // An empty argument list has already returned as an unknown name, so the subtraction cannot
  // wrap.
  const size_t extra = arguments.size() - 1;
  switch (command.kind) {
    case Kind::add:
      return parse_add(std::move(command), arguments);
    case Kind::list:
      if (extra == 1 && arguments[1] == "--json") {
        command.json = true;
        return command;
      }
      if (extra == 0) return command;
      return usage_error("list takes only --json");
    case Kind::check:
    case Kind::open:
      if (extra == 0) return command;
      return usage_error(name + " takes no arguments");
    case Kind::pause:
    case Kind::resume:
    case Kind::remove:
      if (extra == 1) {
        command.target = arguments[1];
        return command;
      }
      return usage_error(name + " takes one monitor ID or repository PATH");
  }
  return usage_error("unknown subcommand: " + name);
}

}  // namespace bb::control
