// The desktop front end and a real engine in one test process, as in the shipped program: the
// engine runs on its own thread over a temporary data folder with the system git, its bbl_ calls
// go through the real desktop bridge to the controller, and the controller's messages go back
// through bbl_emit. Qt runs offscreen; the test's thread is the main thread and processes events
// while it waits.
//
//   DesktopHarness harness(config);            // engine started, panel launched
//   ASSERT_TRUE(harness.wait_for([&] { return ...harness.controller()...; }));
//
// One harness at a time per process (the bbl_ functions are process-wide).
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "core/engine/engine_state.h"
#include "core/state/config.h"
#include "frontend/desktop/controller.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watched_repository.h"

namespace bb::desktop {
class DesktopApplication;
}

namespace bb::testing {

class DesktopHarness {
 public:
  // `config` is saved as the data folder's state before the engine starts.
  explicit DesktopHarness(Config config = {});
  ~DesktopHarness();
  DesktopHarness(const DesktopHarness&) = delete;
  DesktopHarness& operator=(const DesktopHarness&) = delete;

  desktop::Controller& controller();
  const std::filesystem::path& data_directory() const { return dir_.path(); }
  // The engine's inbox, for requests that do not come from the panel.
  const InboxHandle& inbox() const { return state_->inbox; }

  // Processes Qt events until `condition` holds; false when it did not within `limit`.
  static bool wait_for(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(20));

  // Waits until the view shows the first monitor with its latest commit (its first check done).
  bool wait_for_first_latest_commit();

  // Ends the engine loop and waits for it; the front end stays.
  void stop_engine();
  // True once the engine loop has ended (after a quit).
  bool engine_stopped() const { return engine_stopped_.load(); }

 private:
  TempDir dir_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> engine_stopped_{false};
  std::shared_ptr<EngineState> state_;
  std::thread engine_;
  std::unique_ptr<desktop::DesktopApplication> application_;
};

// A monitor with the given id, named "demo", watching origin/main of the repository's user clone.
Monitor monitor_of(const WatchedRepository& repository, std::string id);

}  // namespace bb::testing
