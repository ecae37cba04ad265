// A real engine for tests, driven through its inbox on the test's own thread: a temporary data
// directory, the system git, the recording front end and a clock the test moves by hand.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/engine/engine_loop.h"
#include "core/engine/engine_startup.h"
#include "core/engine/scheduler.h"
#include "core/state/message_keys.h"
#include "tests/support/git_fixture.h"
#include "tests/support/recording_bridge.h"
#include "tests/support/temp_dir.h"

namespace bb::testing {

struct HarnessOptions {
  Config config;
  bool with_git = true;
  bool self_test = false;
  // False: the state could not be read at startup, so every save fails.
  bool can_save = true;
  // The notice of the state's load at startup.
  std::optional<MessageKey> notice;
};

class EngineHarness {
 public:
  explicit EngineHarness(HarnessOptions options = {}) : now_(std::chrono::steady_clock::now()) {
    RecordingBridge::instance().reset();
    StartupInputs inputs;
    inputs.data_directory = dir_.path();
    inputs.loaded = StartupState{options.can_save ? std::optional(dir_.path()) : std::nullopt,
                                 std::move(options.config), options.notice};
    if (options.with_git) {
      inputs.git = make_git_context(kSystemGit);
    } else {
      inputs.git = fail(std::string(kGitNotFound));
    }
    inputs.self_test = options.self_test;
    inputs.inbox = std::make_shared<Inbox>();
    inputs.clock = [this] { return now_; };
    state_ = std::make_unique<EngineState>(build_engine_state(std::move(inputs)));
  }

  EngineState& state() { return *state_; }
  const std::filesystem::path& data_directory() const { return dir_.path(); }
  RecordingBridge& bridge() { return RecordingBridge::instance(); }

  void advance(std::chrono::nanoseconds by) { now_ += by; }
  Instant now() const { return now_; }

  void send(Command command) { state_->inbox->send(UiCommand{std::move(command)}); }
  void send(PlatformEvent event) { state_->inbox->send(UiEvent{std::move(event)}); }

  // Runs loop turns until `done` holds; false when it did not within the time limit.
  bool pump_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      run_engine_turn(*state_, std::chrono::milliseconds(20));
    }
    return true;
  }

  // Handles everything already queued, one turn per message.
  void drain() {
    while (std::optional<InboxMessage> message = state_->inbox->try_receive()) {
      handle_message(*state_, std::move(*message));
      run_scheduling_pass(*state_);
      run_self_test_pass(*state_);
    }
  }

  // Waits for every running check and history read to report back.
  bool settle() {
    return pump_until([&] {
      for (const auto& [id, entry] : state_->schedule) {
        if (entry.in_flight) return false;
      }
      for (const auto& [id, runtime] : state_->runtime) {
        if (runtime.loading) return false;
      }
      return true;
    });
  }

  size_t count(std::string_view function) { return bridge().calls_to(function).size(); }
  std::string last_view() {
    auto renders = bridge().calls_to("bbl_render");
    return renders.empty() ? std::string() : renders.back().arguments.at(0);
  }

 private:
  TempDir dir_;
  Instant now_;
  std::unique_ptr<EngineState> state_;
};

}  // namespace bb::testing
