// The front end of a subcommand that carries its requests out itself: the engine's calls go
// nowhere (the answers reach the subcommand through its control requests), folders may be read,
// and the language is the environment's, as in the console.
#include <cstdlib>
#include <string>

#include "frontend/bridge.h"
#include "frontend/bridge_table.h"
#include "frontend/console/system_language.h"

namespace bb::quiet_bridge {

void bbl_run(bbl_message_callback, const char*) {}
void bbl_render(const char*) {}
void bbl_branches_result(const char*) {}
void bbl_form_result(const char*) {}
void bbl_show_panel(const char*) {}
void bbl_reopen_existing(void) {}
int64_t bbl_repository_access(const char*) { return 1; }
int32_t bbl_ssh_directory(char* buffer, size_t buffer_size) {
  if (buffer != nullptr && buffer_size > 0) buffer[0] = '\0';
  return 0;
}
void bbl_refresh_login_settings(void) {}
void bbl_set_login_enabled(int32_t) {}
void bbl_refresh_notification_settings(void) {}
void bbl_request_notifications(void) {}
void bbl_notify(const char*, const char*, const char*) {}
void bbl_show_git_missing(void) {}
int32_t bbl_validate_sound(const char*) { return 1; }
void bbl_play_sound(const char*, int32_t) {}
const char* bbl_system_language(void) {
  static const std::string language =
      bb::console::language_from_environment([](const char* name) -> const char* { return std::getenv(name); });
  return language.c_str();
}
void bbl_set_language(const char*) {}
void bbl_emit(const char*) {}

}  // namespace bb::quiet_bridge

const bb::frontend::BridgeTable& bb::frontend::quiet_bridge() {
  static const BridgeTable table = BROOKBELL_BRIDGE_TABLE(bb::quiet_bridge);
  return table;
}
