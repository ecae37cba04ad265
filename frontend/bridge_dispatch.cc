// The program's bbl_ functions: each forwards to the front end chosen at startup.
#include <atomic>

#include "frontend/bridge_table.h"

namespace bb::frontend {
namespace {

std::atomic<const BridgeTable*> chosen{nullptr};

const BridgeTable& bridge() {
  const BridgeTable* table = chosen.load(std::memory_order_acquire);
  return table != nullptr ? *table : console_bridge();
}

}  // namespace

void use_front_end(FrontEnd front_end) {
  chosen.store(front_end == FrontEnd::desktop ? &desktop_bridge() : &console_bridge(),
               std::memory_order_release);
}

}  // namespace bb::frontend

using bb::frontend::bridge;

extern "C" {

void bbl_run(bbl_message_callback callback, const char* initial_view) {
  bridge().run(callback, initial_view);
}
void bbl_render(const char* view_json) { bridge().render(view_json); }
void bbl_branches_result(const char* result_json) { bridge().branches_result(result_json); }
void bbl_form_result(const char* result_json) { bridge().form_result(result_json); }
void bbl_show_panel(const char* monitor_id) { bridge().show_panel(monitor_id); }
void bbl_reopen_existing(void) { bridge().reopen_existing(); }
int64_t bbl_repository_access(const char* path) { return bridge().repository_access(path); }
int32_t bbl_ssh_directory(char* buffer, size_t buffer_size) {
  return bridge().ssh_directory(buffer, buffer_size);
}
void bbl_refresh_login_settings(void) { bridge().refresh_login_settings(); }
void bbl_set_login_enabled(int32_t enabled) { bridge().set_login_enabled(enabled); }
void bbl_refresh_notification_settings(void) { bridge().refresh_notification_settings(); }
void bbl_request_notifications(void) { bridge().request_notifications(); }
void bbl_notify(const char* monitor_id, const char* title, const char* body) {
  bridge().notify(monitor_id, title, body);
}
void bbl_show_git_missing(void) { bridge().show_git_missing(); }
int32_t bbl_validate_sound(const char* path) { return bridge().validate_sound(path); }
void bbl_play_sound(const char* sound, int32_t preview) { bridge().play_sound(sound, preview); }
const char* bbl_system_language(void) { return bridge().system_language(); }
void bbl_set_language(const char* code) { bridge().set_language(code); }
void bbl_emit(const char* json) { bridge().emit_message(json); }

}  // extern "C"
