// The loop's end: quit stops it, git is stopped with it, and the inbox takes no more messages.
#include "core/engine/engine_loop.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/engine/engine_harness_test.h"

namespace bb::testing {
namespace {

TEST(EngineLoop, QuitStopsGitAndClosesTheInbox) {
  EngineHarness harness;
  // A registered child in its own process group stands for a git that is still running.
  pid_t child = ::fork();
  if (child == 0) {
    ::setpgid(0, 0);
    ::pause();
    ::_exit(0);
  }
  ::setpgid(child, child);
  harness.state().git->children->start([&] { return std::optional<pid_t>(child); });

  harness.send(event::PanelOpened{});
  harness.send(event::Quit{});
  harness.send(event::PanelOpened{});
  std::atomic<bool> never{false};
  run_engine_loop(harness.state(), never);

  EXPECT_TRUE(harness.state().git->stop_flag->load());
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_EQ(harness.count("bbl_render"), 1u) << "the message after quit is never handled";
  EXPECT_FALSE(harness.state().inbox->send(UiEvent{event::Wake{}}));
}

}  // namespace
}  // namespace bb::testing
