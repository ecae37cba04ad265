// The panel of a running desktop front end shows what the subcommands of another process did.
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/engine/control_endpoint.h"
#include "core/engine/control_server.h"
#include "frontend/desktop/list_page.h"
#include "frontend/desktop/monitor_card.h"
#include "tests/desktop/desktop_harness.h"
#include "tests/support/console_program.h"
#include "tests/support/git_fixture.h"

namespace bb::testing {
namespace {

QStringList card_ids(desktop::Controller& controller) {
  QStringList ids;
  for (desktop::MonitorCard* card : controller.list_page().cards()) ids << card->id();
  return ids;
}

// Paused is read from the presence of a child widget named status_badge. An id with no card also
// gives false, so a false result means something only once the card is known to exist.
bool shows_paused(desktop::Controller& controller, const QString& id) {
  for (desktop::MonitorCard* card : controller.list_page().cards()) {
    if (card->id() == id) return card->findChild<QWidget*>(QStringLiteral("status_badge")) != nullptr;
  }
  return false;
}

TEST(ControlPanel, PauseAndRemoveFromTheCommandLineShowInThePanel) {
  WatchedRepository first, second;
  Config config;
  config.monitors = {monitor_of(first, "m1"), monitor_of(second, "m2")};
  config.next_id = 3;
  DesktopHarness harness(config);
  TempDir runtime;
  // The path is worked out from the same data directory and runtime directory that the subcommands
  // get in their environment below. If the two differed, the other process would look for the
  // socket elsewhere.
  auto socket = control_socket_path(harness.data_directory(), {runtime.path().string(), std::nullopt, ::geteuid()});
  ASSERT_TRUE(socket);
  // The handler holds its own copy of the inbox handle and passes the reply along with the
  // request, so the answer comes from whoever takes the request out of the inbox.
  auto server = ControlServer::start(*socket, [inbox = harness.inbox()](std::string request, ControlReply reply) {
    inbox->send(ControlRequest{std::move(request), std::move(reply)});
  });
  ASSERT_TRUE(server);
  auto brookbell = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), program_path().string());
    CommandOptions options;
    options.environment = {"BBL_DATA_DIR=" + harness.data_directory().string(),
                           "XDG_RUNTIME_DIR=" + runtime.path().string()};
    return run_command(arguments, options);
  };
  desktop::Controller& controller = harness.controller();
  // Waiting for both cards first keeps the next check from passing merely because m1 has no card
  // yet.
  ASSERT_TRUE(harness.wait_for([&] { return card_ids(controller) == QStringList({"m1", "m2"}); }));
  EXPECT_FALSE(shows_paused(controller, "m1"));

  CommandResult paused = brookbell({"pause", "m1"});
  EXPECT_EQ(paused.exit_code, 0) << paused.errors;
  EXPECT_TRUE(harness.wait_for([&] { return shows_paused(controller, "m1"); }));

  // This monitor is named by its repository path, the one monitor_of stored for m2, where the
  // pause used an id.
  CommandResult removed = brookbell({"remove", second.user().string()});
  EXPECT_EQ(removed.exit_code, 0) << removed.errors;
  EXPECT_TRUE(harness.wait_for([&] { return card_ids(controller) == QStringList({"m1"}); }));
}

}  // namespace
}  // namespace bb::testing
