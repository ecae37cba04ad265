// A notification left on screen while the real program restarts, with dunst on a private session
// bus under Xvfb: the next run's alert of that monitor replaces it, and a click on it opens the
// panel on its repository in a run that did not show it.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/state/config.h"
#include "core/state/durable_save.h"
#include "tests/support/console_program.h"
#include "tests/support/desktop_session.h"
#include "tests/support/git_servers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watched_repository.h"

namespace bb::testing {
namespace {

using namespace std::chrono_literals;

// Watches origin/main with the repository's first commit as its baseline.
Monitor watching(const WatchedRepository& repository, std::string id, std::string name) {
  Monitor monitor;
  monitor.id = std::move(id);
  monitor.name = std::move(name);
  monitor.path = repository.user().string();
  monitor.remote = "origin";
  monitor.branch = "main";
  monitor.tip = repository.initial().front();
  monitor.seen = {repository.initial().front()};
  return monitor;
}

int dunst_count(const std::string& what) { return std::atoi(run_command("dunstctl count " + what).c_str()); }

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

class NotificationRestart : public ::testing::Test {
 protected:
  void SetUp() override {
    Config config;
    config.monitors = {watching(alpha_, "m1", "alpha"), watching(beta_, "m2", "beta")};
    config.next_id = 3;
    config.sound_enabled = false;
    config.language = "en";
    SaveTarget target;
    target.data_directory = data_.path();
    ASSERT_TRUE(save_config(target, config));
    setenv("BBL_DATA_DIR", data_.path().c_str(), 1);
    setenv("BBL_DIAGNOSTICS", "1", 1);
  }

  // Starts the program and waits until its services are up.
  void launch() {
    const int ready_before = diagnostics_count("\"type\":\"system_ready\"");
    program_ = std::make_unique<BackgroundProcess>(std::vector<std::string>{program_path().string()},
                                                   session_.folder() / "program.log");
    ASSERT_TRUE(wait_until([&] { return diagnostics_count("\"type\":\"system_ready\"") > ready_before; }))
        << read_file(session_.folder() / "program.log");
  }

  // Ends the program as the session's end does.
  void quit() {
    kill(program_->pid(), SIGTERM);
    ASSERT_TRUE(wait_until_gone(program_->pid(), 20s));
    program_.reset();
  }

  int diagnostics_count(const std::string& text) {
    std::error_code error;
    if (!std::filesystem::exists(data_ / "diagnostics.ndjson", error)) return 0;
    const std::string log = read_file(data_ / "diagnostics.ndjson");
    int count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }

  void push_to_beta(const std::string& message) {
    beta_.commit(message);
    beta_.push();
  }

  DesktopSession session_{{.notification_server = true}};
  WatchedRepository alpha_;
  WatchedRepository beta_;
  TempDir data_;
  std::unique_ptr<BackgroundProcess> program_;
};

TEST_F(NotificationRestart, TheNextRunReplacesTheNotificationAndAClickOpensItsRepository) {
  push_to_beta("First change on beta");
  launch();
  ASSERT_TRUE(wait_until([] { return dunst_count("displayed") == 1; })) << read_file(data_ / "diagnostics.ndjson");
  quit();
  EXPECT_EQ(dunst_count("displayed"), 1) << "the notification outlives the program";

  // The next run's alert of the same monitor takes the old notification's place.
  push_to_beta("Second change on beta");
  launch();
  ASSERT_TRUE(wait_until([&] { return diagnostics_count("\"id\":\"m2\",\"type\":\"new_commit_batch\"") == 2; }));
  ASSERT_TRUE(wait_until([] { return dunst_count("displayed") == 1 && dunst_count("waiting") == 0; }));
  EXPECT_EQ(dunst_count("history"), 0) << "replaced, not closed and shown anew";
  quit();

  // A run that showed nothing: a click on the notification opens the panel on beta.
  launch();
  EXPECT_EQ(diagnostics_count("panel_shown_monitor"), 0);
  run_command("dunstctl action 0");
  EXPECT_TRUE(wait_until([&] { return diagnostics_count("{\"id\":\"m2\",\"type\":\"panel_shown_monitor\"}") == 1; }))
      << read_file(data_ / "diagnostics.ndjson");
  EXPECT_EQ(diagnostics_count("panel_shown_monitor"), 1);
  quit();
}

}  // namespace
}  // namespace bb::testing
