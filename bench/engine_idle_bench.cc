// CPU use of an idle engine: 50 paused monitors, front end ready, git present. The engine loop
// runs for the given number of seconds (default 30) and the process CPU time it used is printed
// as a share of one core. Exits 1 when that share is 1% or more.
//
//   engine_idle_bench [SECONDS]
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "core/engine/engine_loop.h"
#include "core/engine/engine_startup.h"
#include "frontend/bridge_table.h"

namespace {

double process_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  std::filesystem::path data = std::filesystem::temp_directory_path() / "brookbell-idle-bench";
  std::filesystem::create_directories(data);

  // A silent front end: the engine renders after changes, and nothing else is asked of it here.
  bb::frontend::use_bridge(bb::frontend::quiet_bridge());
  bb::StartupInputs inputs;
  inputs.data_directory = data;
  inputs.loaded.data_directory = data;
  for (int i = 1; i <= 50; ++i) {
    bb::Monitor monitor;
    monitor.id = "m" + std::to_string(i);
    monitor.name = "repository";
    monitor.path = data.string();
    monitor.remote = "origin";
    monitor.branch = "branch-" + std::to_string(i);
    monitor.paused = true;
    inputs.loaded.config.monitors.push_back(monitor);
  }
  inputs.loaded.config.next_id = 51;
  inputs.git = bb::make_git_context("/usr/bin/git");
  inputs.inbox = std::make_shared<bb::Inbox>();
  bb::EngineState state = bb::build_engine_state(std::move(inputs));
  state.inbox->send(bb::UiEvent{bb::event::SystemReady{}});

  std::atomic<bool> stop{false};
  double cpu_before = process_cpu_seconds();
  auto wall_before = std::chrono::steady_clock::now();
  std::thread engine([&] { bb::run_engine_loop(state, stop); });
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop = true;
  engine.join();
  double cpu = process_cpu_seconds() - cpu_before;
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
  double share = 100.0 * cpu / wall;
  std::printf("50 paused monitors: %.4f s CPU over %.1f s = %.3f%% of one core\n", cpu, wall, share);
  std::filesystem::remove_all(data);
  return share < 1.0 ? 0 : 1;
}
