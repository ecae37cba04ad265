// Shared pieces of the end-to-end tests: a fixture that starts the program against a data folder
// of its own, and the messages the tests type into it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/state/json_writer.h"
#include "tests/support/console_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watched_remote.h"

namespace bb::testing {

class ConsoleTest : public ::testing::Test {
 protected:
  std::filesystem::path data() const { return dir_ / "data"; }
  std::filesystem::path repositories() const { return dir_ / "repositories"; }

  // Starts the program on data() and waits until it has handled system_ready, which it shows by
  // asking for the login-item state.
  std::unique_ptr<ConsoleProgram> start(ProgramOptions options = {}) {
    if (options.data_directory.empty()) options.data_directory = data();
    auto program = std::make_unique<ConsoleProgram>(std::move(options));
    program->next_event("refresh_login_settings");
    return program;
  }

  static ProgramOptions in_folder(std::filesystem::path data_directory) {
    ProgramOptions options;
    options.data_directory = std::move(data_directory);
    return options;
  }
  static ProgramOptions with_environment(std::vector<std::string> environment) {
    ProgramOptions options;
    options.environment = std::move(environment);
    return options;
  }

  TempDir dir_;
};

// {"type":TYPE} with one more member, for the commands the tests send by hand.
inline std::string message(std::string_view type) {
  std::string text;
  JsonWriter(text).begin_object().key("type").string(type).end_object();
  return text;
}
inline std::string message(std::string_view type, std::string_view key, std::string_view value) {
  std::string text;
  JsonWriter(text).begin_object().key("type").string(type).key(key).string(value).end_object();
  return text;
}
inline std::string message(std::string_view type, std::string_view key, int64_t value) {
  std::string text;
  JsonWriter(text).begin_object().key("type").string(type).key(key).integer(value).end_object();
  return text;
}

inline std::string text_of(const JsonValue* value) {
  return value != nullptr && value->as_string() != nullptr ? *value->as_string() : std::string();
}

// True when the monitor of the view has `commit` as its latest commit: its check and the history
// read after it are done.
inline bool shows_latest(const JsonValue& view, std::string_view id, std::string_view commit) {
  const JsonValue* monitor = monitor_of(view, id);
  return monitor != nullptr && latest_commit_of(*monitor) == commit;
}

// Adds the watched clone and waits for its baseline: the private ref at the remote's head and
// the history read after it rendered.
inline void add_and_wait_for_baseline(ConsoleProgram& program, WatchedRemote& repository,
                                      const std::vector<IgnoredAuthor>& ignored = {}) {
  std::string error = add_monitors(program, repository.clone(), {WatchedBranch{}}, ignored);
  if (!error.empty()) throw std::runtime_error("adding the repository failed: " + error);
  std::string head = repository.head();
  program.next_render([&](const JsonValue& view) { return shows_latest(view, "m1", head); }, 15s,
                      "the baseline of m1");
  EXPECT_EQ(repository.private_ref("m1"), head);
}

}  // namespace bb::testing
