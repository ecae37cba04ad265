/*
 * Holds the subcommand parser to two sources. The first test runs a table of argument lists
 * through parse_subcommand and compares a flattened text of each result, or expects a refusal that
 * carries a message. The second builds commands from the usage lines of synopsis_text(), so a
 * documented subcommand or option that the parser refuses fails here.
 */
#include "frontend/control/subcommand_line.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "core/engine/command_line.h"

namespace bb::control {
namespace {

using Kind = Subcommand::Kind;

TEST(SubcommandLine, ReadsEverySubcommandAndRefusesWhatMakesNoSense) {
  struct Case {
    std::vector<std::string> arguments;
    // Empty when the arguments are refused.
    std::string expected;
  };
  // A compact picture of what was parsed.
  auto describe = [](const Subcommand& c) {
    // The kind is written as its enumerator's number, so the expected texts depend on the order of
    // Kind: add is 0 and open is 6. A kind inserted between them shifts the numbers after it.
    std::string text = std::to_string(static_cast<int>(c.kind));
    for (const std::string& path : c.paths) text += " path:" + path;
    for (const std::string& folder : c.scan_folders) text += " scan:" + folder;
    for (const std::string& branch : c.branches) text += " branch:" + branch;
    // The depth appears only next to a scan folder. That keeps it out of plain cases such as "0
    // path:a", while "0 scan:src depth:4" pins the default depth to 4.
    if (!c.scan_folders.empty()) text += " depth:" + std::to_string(c.depth);
    if (c.json) text += " json";
    if (!c.target.empty()) text += " target:" + c.target;
    return text;
  };
  const std::vector<Case> cases = {
      {{"add", "a", "b c"}, "0 path:a path:b c"},
      {{"add", "a", "--branch", "origin/feature/x", "--branch", "up/main"}, "0 path:a branch:origin/feature/x branch:up/main"},
      {{"add", "--scan", "src"}, "0 scan:src depth:4"},
      {{"add", "--scan", "src", "--depth", "0", "--scan", "more"}, "0 scan:src scan:more depth:0"},
      {{"add", "--", "--odd", "-x"}, "0 path:--odd path:-x"},
      {{"list"}, "1"},
      {{"list", "--json"}, "1 json"},
      {{"check"}, "2"},
      {{"pause", "m3"}, "3 target:m3"},
      {{"resume", "/src/app"}, "4 target:/src/app"},
      {{"remove", "-weird"}, "5 target:-weird"},
      {{"open"}, "6"},
      {{"add"}, ""},
      {{"add", "--branch", "main", "a"}, ""},
      {{"add", "--branch", "/main", "a"}, ""},
      {{"add", "--branch", "origin/", "a"}, ""},
      {{"add", "a", "--branch"}, ""},
      {{"add", "--depth", "2", "a"}, ""},
      {{"add", "--scan", "s", "--depth", "-1"}, ""},
      {{"add", "--scan", "s", "--depth", "65"}, ""},
      {{"add", "--scan", "s", "--depth", "3x"}, ""},
      {{"add", "--force", "a"}, ""},
      {{"list", "--yaml"}, ""},
      {{"check", "now"}, ""},
      {{"pause"}, ""},
      {{"remove", "a", "b"}, ""},
  };
  for (const Case& c : cases) {
    auto parsed = parse_subcommand(c.arguments);
    // Names the case in a failure by its first two words; the size check keeps one-word cases from
    // reading past the end.
    SCOPED_TRACE(c.arguments.size() > 1 ? c.arguments[0] + " " + c.arguments[1] : c.arguments[0]);
    if (c.expected.empty()) {
      // The streamed text is evaluated only when the assertion fails, which is when `parsed` holds
      // a value to describe.
      ASSERT_FALSE(parsed) << describe(*parsed);
      EXPECT_FALSE(parsed.error().empty());
    } else {
      ASSERT_TRUE(parsed) << parsed.error();
      EXPECT_EQ(describe(*parsed), c.expected);
    }
  }
  EXPECT_TRUE(is_subcommand("add"));
  EXPECT_FALSE(is_subcommand("--console"));
  EXPECT_FALSE(is_subcommand("Add"));
}

// The usage lines come from the manual page: each subcommand they show, with a value for each
// argument, is one the parser accepts, and every subcommand is shown.
TEST(SubcommandLine, EverySubcommandTheSynopsisShowsIsAccepted) {
  std::set<std::string> shown;
  std::istringstream synopsis(synopsis_text());
  for (std::string line; std::getline(synopsis, line);) {
    // Skips the ten characters of "brookbell ", which each usage line therefore has to contain.
    std::istringstream words(line.substr(line.find("brookbell ") + 10));
    std::vector<std::string> names, arguments;
    for (std::string word; words >> word;) {
      if (word == "|") continue;
      // Lowercase words are names only until the first argument, and after the first name only
      // when " | " joins them to the one before. "pause | resume ID|PATH" thus gives two names
      // that share one argument. The empty check comes first because back() needs an element.
      if (arguments.empty() && (names.empty() || line.find(names.back() + " | " + word) != std::string::npos) &&
          word.front() >= 'a' && word.front() <= 'z') {
        names.push_back(word);
        continue;
      }
      // "[--branch", "REMOTE/BRANCH]...", "ID|PATH": the word itself, or a value in its place.
      std::erase_if(word, [](char c) { return c == '[' || c == ']'; });
      // The brackets are already gone, so "PATH...]" ends in its dots here and is cut to "PATH".
      if (word.ends_with("...")) word.resize(word.size() - 3);
      if (word.starts_with("-")) arguments.push_back(word);
      else arguments.push_back(word == "N" ? "2" : word.find('/') != std::string::npos ? "origin/main" : "x");
    }
    for (const std::string& name : names) {
      if (!is_subcommand(name)) continue;
      std::vector<std::string> command{name};
      command.insert(command.end(), arguments.begin(), arguments.end());
      EXPECT_TRUE(parse_subcommand(command)) << line;
      shown.insert(name);
    }
  }
  // Without this an empty synopsis would pass, since the loop above would have nothing to check.
  EXPECT_EQ(shown, (std::set<std::string>{"add", "list", "check", "pause", "resume", "remove", "open"}));
}

}  // namespace
}  // namespace bb::control
