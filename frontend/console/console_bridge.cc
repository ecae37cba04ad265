// The console front end: every bbl_ function over standard input and output. Each call of the
// core becomes one JSON line on standard output, queued on the calling thread so that the lines
// keep the order of the calls, and written by the writer's own thread. Lines read from standard input go to the core through bbl_emit on
// the main thread, as do the answers the console gives in place of the desktop services.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

#include "core/engine/exit_hook.h"
#include "frontend/bridge.h"
#include "frontend/bridge_table.h"
#include "frontend/console/event_lines.h"
#include "frontend/console/line_writer.h"
#include "frontend/console/main_queue.h"
#include "frontend/console/stdin_reader.h"
#include "frontend/console/system_language.h"
#include "frontend/services/sound_file.h"

namespace {

using namespace bb::console;

std::atomic<bbl_message_callback> message_callback{nullptr};

const char* text_or(const char* text, const char* fallback) {
  return text != nullptr ? text : fallback;
}

void write_line(std::string line) { standard_output().write_line(std::move(line)); }

// Hands a platform event to the core from the main thread, as the desktop services do.
void post_platform_event(std::string json) {
  main_queue().run_on_main([json = std::move(json)] { bbl_emit(json.c_str()); });
}

}  // namespace

namespace bb::console_bridge {

void bbl_run(bbl_message_callback callback, const char* initial_view) {
  MainQueue& queue = main_queue();
  queue.adopt_calling_thread();
  message_callback.store(callback, std::memory_order_release);
  // Lines still queued when the engine ends the process (after "quit" or SIGTERM) go out first,
  // unless the reader stopped reading: then the wait is short.
  bb::set_before_exit([] {
    standard_output().flush(std::chrono::milliseconds(500));
    standard_error().flush(std::chrono::milliseconds(200));
  });
  // Nobody reads the lines any more: leave in order, as after "quit", rather than run unseen.
  standard_output().when_closed([] { main_queue().post([] { bbl_emit(R"({"type":"quit"})"); }); });
  write_line(render_line(text_or(initial_view, "{}")));

  // The set-up posts are queued before the first line of input can be, so the core always hears
  // system_ready before any command.
  queue.post([] { bbl_emit(notification_state_post().c_str()); });
  queue.post([] { bbl_emit(login_state_post().c_str()); });
  queue.post([] { bbl_emit(system_ready_post().c_str()); });
  const bool reading = start_line_reader(STDIN_FILENO, [](std::string line) {
    // The core reads a message up to its first NUL byte. A line with one inside is no JSON text;
    // a control character in its place keeps it so instead of cutting it short.
    std::replace(line.begin(), line.end(), '\0', '\x01');
    main_queue().post([line = std::move(line)] { bbl_emit(line.c_str()); });
  });
  if (!reading) {
    // Nothing can reach the core: leave as when the engine thread cannot start. No command has
    // been handled, so nothing is running or unsaved.
    std::fputs("brookbell: cannot start the thread that reads standard input\n", stderr);
    bb::run_before_exit();
    std::fflush(nullptr);
    ::_exit(1);
  }
  // The process ends in the engine; the main thread serves the queue until then, also after
  // standard input has ended.
  queue.run();
}

void bbl_emit(const char* json) {
  bbl_message_callback callback = message_callback.load(std::memory_order_acquire);
  if (callback != nullptr) callback(text_or(json, "{}"));
}

void bbl_render(const char* view_json) { write_line(render_line(text_or(view_json, "{}"))); }

void bbl_branches_result(const char* result_json) {
  write_line(result_line("branches_result", text_or(result_json, "{}")));
}

void bbl_form_result(const char* result_json) {
  write_line(result_line("form_result", text_or(result_json, "{}")));
}

void bbl_show_panel(const char* monitor_id) { write_line(show_panel_line(text_or(monitor_id, ""))); }

// The program leaves right after this call: the line must be out first, unless nobody reads.
void bbl_reopen_existing(void) {
  write_line(bare_event_line("reopen_existing"));
  standard_output().flush(std::chrono::seconds(2));
}

int64_t bbl_repository_access(const char*) { return 1; }

int32_t bbl_ssh_directory(char* buffer, size_t buffer_size) {
  if (buffer != nullptr && buffer_size > 0) buffer[0] = '\0';
  return 0;  // no authorised SSH folder outside a sandbox
}

void bbl_refresh_login_settings(void) {
  write_line(bare_event_line("refresh_login_settings"));
  post_platform_event(login_state_post());
}

void bbl_set_login_enabled(int32_t enabled) {
  write_line(set_login_enabled_line(enabled != 0));
  post_platform_event(login_state_post());
}

void bbl_refresh_notification_settings(void) {
  write_line(bare_event_line("refresh_notification_settings"));
  post_platform_event(notification_state_post());
}

void bbl_request_notifications(void) {
  write_line(bare_event_line("request_notifications"));
  post_platform_event(notification_authorization_post());
}

void bbl_notify(const char* monitor_id, const char* title, const char* body) {
  const char* safe_title = text_or(title, "");
  const char* safe_body = text_or(body, "");
  write_line(notify_line(text_or(monitor_id, ""), safe_title, safe_body));
  if (isatty(STDERR_FILENO)) standard_error().write(notification_text(safe_title, safe_body));
}

void bbl_show_git_missing(void) { write_line(bare_event_line("show_git_missing")); }

int32_t bbl_validate_sound(const char* path) {
  return static_cast<int32_t>(bb::validate_sound_file(text_or(path, "")));
}

void bbl_play_sound(const char* sound, int32_t preview) {
  write_line(play_sound_line(text_or(sound, ""), preview != 0));
}

const char* bbl_system_language(void) {
  static const std::string language = language_from_environment(
      [](const char* name) -> const char* { return getenv(name); });
  return language.c_str();
}

// The console shows the core's texts as they come, so it keeps no language of its own.
void bbl_set_language(const char*) {}

}  // namespace bb::console_bridge

const bb::frontend::BridgeTable& bb::frontend::console_bridge() {
  static const BridgeTable table = BROOKBELL_BRIDGE_TABLE(bb::console_bridge);
  return table;
}
