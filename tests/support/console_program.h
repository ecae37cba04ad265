// Runs the real brookbell program with its console front end for end-to-end tests: standard
// input and output are pipes owned by the test, every output line is parsed as it arrives, and
// waiting always has a deadline. A line that is not one compact JSON object whose first member is
// "event" fails the test at the next wait.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/state/json_value.h"

namespace bb::testing {

using namespace std::chrono_literals;

struct ProgramOptions {
  std::filesystem::path data_directory;
  // The program to run; the build's own when empty.
  std::filesystem::path program;
  std::vector<std::string> arguments = {"--console"};
  // "NAME=value" entries; they replace the test's own variables of the same name. BBL_DATA_DIR,
  // BBL_DIAGNOSTICS and the locale variables are removed first, and TZ is UTC.
  std::vector<std::string> environment;
  // Standard error on a pseudo-terminal instead of a pipe.
  bool error_on_terminal = false;
  // The program's address-space limit (as `ulimit -v`), in KiB; none when absent.
  std::optional<unsigned long> address_space_kib;
};

struct OutputLine {
  std::string text;
  JsonValue json;
  std::string event;

  // Shortcuts into the parsed line; null when absent.
  const JsonValue* member(std::string_view key) const { return json.find(key); }
  std::string string_member(std::string_view key) const;
};

// The program's path in the build folder.
std::filesystem::path program_path();

class ConsoleProgram {
 public:
  explicit ConsoleProgram(ProgramOptions options);
  // Kills the program with SIGKILL when it still runs.
  ~ConsoleProgram();
  ConsoleProgram(const ConsoleProgram&) = delete;
  ConsoleProgram& operator=(const ConsoleProgram&) = delete;

  pid_t pid() const { return pid_; }

  // Writes `line` and a line feed to the program's standard input.
  void send(std::string_view line);
  void send_bytes(std::string_view bytes);
  void close_input();
  // Stops taking the program's standard output (its pipe fills up) until called with false.
  void pause_output(bool paused);
  // Closes the reading end of the program's standard output.
  void close_output();

  // The next line after the ones already taken that satisfies `match`; throws with the recent
  // output when none arrives in time. Lines passed over are not offered again.
  OutputLine next(const std::function<bool(const OutputLine&)>& match,
                  std::chrono::milliseconds timeout = 15s, std::string_view what = "a line");
  OutputLine next_event(std::string_view event, std::chrono::milliseconds timeout = 15s);
  // The next render whose view satisfies `match`.
  OutputLine next_render(const std::function<bool(const JsonValue& view)>& match,
                         std::chrono::milliseconds timeout = 15s,
                         std::string_view what = "a matching render");

  // Every line so far, and the position after the last one (for lines_since).
  std::vector<OutputLine> lines() const;
  size_t line_count() const;
  std::vector<OutputLine> lines_since(size_t position) const;
  // Waits `quiet` and returns the lines that arrived meanwhile with the given event.
  std::vector<OutputLine> events_during(std::string_view event, std::chrono::milliseconds quiet);

  std::string error_output() const;

  void signal(int number);
  // The exit status, or -signal when a signal ended it; throws when it still runs after `timeout`.
  int wait_for_exit(std::chrono::milliseconds timeout = 10s);
  bool running();

 private:
  void read_output();
  std::string describe_recent() const;

  pid_t pid_ = -1;
  std::optional<int> exit_status_;
  int input_ = -1;
  int output_ = -1;
  int errors_ = -1;

  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<OutputLine> lines_;
  std::vector<std::string> malformed_;
  std::string error_text_;
  bool output_closed_ = false;
  bool output_paused_ = false;
  bool output_gone_ = false;
  size_t taken_ = 0;

  bool stop_reading_ = false;
  std::thread reader_;
};

// --- conversations ---------------------------------------------------------------------------

struct WatchedBranch {
  std::string remote = "origin";
  std::string branch = "main";
};

struct IgnoredAuthor {
  std::string name;
  std::string email;
};

// Lists the branches of `repository`, saves a monitor for `branches` from that listing and
// returns the form result's error ("" on success).
std::string add_monitors(ConsoleProgram& program, const std::filesystem::path& repository,
                         const std::vector<WatchedBranch>& branches = {WatchedBranch{}},
                         const std::vector<IgnoredAuthor>& ignored = {});

// The monitor views of a rendered view, and the one with `id`.
const JsonArray& monitors_of(const JsonValue& view);
const JsonValue* monitor_of(const JsonValue& view, std::string_view id);
// The id of a monitor view's latest commit, or "" when it has none.
std::string latest_commit_of(const JsonValue& monitor);

}  // namespace bb::testing
