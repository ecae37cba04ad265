/*
 * Stands in for the front end by logging calls from the engine and answering its queries with
 * values a test has set. The extern "C" functions and RecordingBridge work on one shared
 * BridgeState: the former append to the log and read the answers, the latter reads the log and
 * sets the answers. A mutex guards all of it except the callback, which is atomic. Messages go the
 * other way through bbl_emit, which hands JSON to the callback that bbl_run stored.
 */
#include "tests/support/recording_bridge.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace bb::testing {
namespace {

struct BridgeState {
  mutable std::mutex mutex;
  // Signalled after each recorded call, to wake wait_for.
  mutable std::condition_variable changed;
  std::vector<BridgeCall> calls;
  int64_t repository_access = 1;
  int32_t ssh_code = 0;
  std::string ssh_path;
  int32_t sound_validation = 0;
  std::string system_language = "en";
  // Atomic so that bbl_emit can read it without the mutex and call the engine with no lock held; a
  // callback may therefore call bbl_ functions that record.
  std::atomic<bbl_message_callback> callback{nullptr};
};

// Never destroyed: worker threads the engine detaches may still report through the bridge
// while the test program exits.
BridgeState& state() {
  static BridgeState* bridge_state = new BridgeState;
  return *bridge_state;
}

// A null pointer is recorded as an empty string, so the log does not tell the two apart.
std::string text(const char* value) { return value == nullptr ? std::string() : std::string(value); }

// Takes and releases the mutex itself. The mutex is not recursive, so a caller must not hold it
// here; the query functions record first and lock again to read their answer.
void record(std::string function, std::vector<std::string> arguments = {}) {
  BridgeState& bridge = state();
  {
    std::lock_guard lock(bridge.mutex);
    bridge.calls.push_back({std::move(function), std::move(arguments)});
  }
  bridge.changed.notify_all();
}

}  // namespace

RecordingBridge& RecordingBridge::instance() {
  static RecordingBridge bridge;
  return bridge;
}

// Leaves the callback in place, so bbl_emit still reaches the engine after a reset.
void RecordingBridge::reset() {
  BridgeState& bridge = state();
  std::lock_guard lock(bridge.mutex);
  bridge.calls.clear();
  bridge.repository_access = 1;
  bridge.ssh_code = 0;
  bridge.ssh_path.clear();
  bridge.sound_validation = 0;
  bridge.system_language = "en";
}

std::vector<BridgeCall> RecordingBridge::calls() const {
  std::lock_guard lock(state().mutex);
  return state().calls;
}

std::vector<BridgeCall> RecordingBridge::calls_to(std::string_view function) const {
  std::vector<BridgeCall> matching;
  // calls() returns a copy made under the lock, so moving elements out of it leaves the real log
  // intact.
  for (BridgeCall& call : calls()) {
    if (call.function == function) matching.push_back(std::move(call));
  }
  return matching;
}

bool RecordingBridge::wait_for(std::string_view function, size_t count,
                               std::chrono::milliseconds timeout) const {
  BridgeState& bridge = state();
  std::unique_lock lock(bridge.mutex);
  // The predicate runs with the lock held and counts from the last reset, so calls made before the
  // wait count too. A count of 0 succeeds at once.
  return bridge.changed.wait_for(lock, timeout, [&] {
    size_t seen = 0;
    for (const BridgeCall& call : bridge.calls) seen += call.function == function ? 1 : 0;
    return seen >= count;
  });
}

void RecordingBridge::set_repository_access(int64_t answer) {
  std::lock_guard lock(state().mutex);
  state().repository_access = answer;
}

void RecordingBridge::set_ssh_directory(int32_t code, std::string path) {
  std::lock_guard lock(state().mutex);
  state().ssh_code = code;
  state().ssh_path = std::move(path);
}

void RecordingBridge::set_sound_validation(int32_t answer) {
  std::lock_guard lock(state().mutex);
  state().sound_validation = answer;
}

void RecordingBridge::set_system_language(std::string language) {
  std::lock_guard lock(state().mutex);
  state().system_language = std::move(language);
}

bbl_message_callback RecordingBridge::callback() const { return state().callback.load(std::memory_order_acquire); }

// The copy into a string supplies the terminating null that a string_view does not promise.
void RecordingBridge::emit_to_engine(std::string_view json) const { bbl_emit(std::string(json).c_str()); }

}  // namespace bb::testing

using bb::testing::record;
using bb::testing::state;
using bb::testing::text;

extern "C" {

void bbl_run(bbl_message_callback callback, const char* initial_view) {
  // Stored before the call is recorded, so a test that has waited for "bbl_run" finds callback()
  // already set.
  state().callback.store(callback, std::memory_order_release);
  record("bbl_run", {text(initial_view)});
}
void bbl_render(const char* view_json) { record("bbl_render", {text(view_json)}); }
void bbl_branches_result(const char* result_json) { record("bbl_branches_result", {text(result_json)}); }
void bbl_form_result(const char* result_json) { record("bbl_form_result", {text(result_json)}); }
void bbl_show_panel(const char* monitor_id) { record("bbl_show_panel", {text(monitor_id)}); }
void bbl_reopen_existing(void) { record("bbl_reopen_existing"); }

int64_t bbl_repository_access(const char* path) {
  record("bbl_repository_access", {text(path)});
  std::lock_guard lock(state().mutex);
  return state().repository_access;
}

int32_t bbl_ssh_directory(char* buffer, size_t buffer_size) {
  record("bbl_ssh_directory");
  std::lock_guard lock(state().mutex);
  if (buffer != nullptr && buffer_size > 0) {
    // Keeps one byte for the terminator and cuts a longer path: "/home/u" in a buffer of 4 becomes
    // "/ho". The returned code does not show the cut.
    size_t length = std::min(state().ssh_path.size(), buffer_size - 1);
    std::memcpy(buffer, state().ssh_path.data(), length);
    buffer[length] = '\0';
  }
  return state().ssh_code;
}

void bbl_refresh_login_settings(void) { record("bbl_refresh_login_settings"); }
void bbl_set_login_enabled(int32_t enabled) { record("bbl_set_login_enabled", {std::to_string(enabled)}); }
void bbl_refresh_notification_settings(void) { record("bbl_refresh_notification_settings"); }
void bbl_request_notifications(void) { record("bbl_request_notifications"); }
void bbl_notify(const char* monitor_id, const char* title, const char* body) {
  record("bbl_notify", {text(monitor_id), text(title), text(body)});
}
void bbl_show_git_missing(void) { record("bbl_show_git_missing"); }

int32_t bbl_validate_sound(const char* path) {
  record("bbl_validate_sound", {text(path)});
  std::lock_guard lock(state().mutex);
  return state().sound_validation;
}

void bbl_play_sound(const char* sound, int32_t preview) {
  record("bbl_play_sound", {text(sound), std::to_string(preview)});
}

// Adds nothing to the log, so wait_for and calls_to do not see these queries.
const char* bbl_system_language(void) {
  // The answer must outlive the call; a thread-local copy is stable until the next query.
  thread_local std::string answer;
  std::lock_guard lock(state().mutex);
  answer = state().system_language;
  return answer.c_str();
}

void bbl_set_language(const char* code) { record("bbl_set_language", {text(code)}); }

// Does nothing until bbl_run has supplied a callback. A null message reaches the engine as an
// empty JSON object.
void bbl_emit(const char* json) {
  bbl_message_callback callback = state().callback.load(std::memory_order_acquire);
  if (callback != nullptr) callback(json == nullptr ? "{}" : json);
}

}  // extern "C"
