// Defines the global bbl_ functions, each forwarding to the same function of the table that
// `table_expression` yields at the time of the call. The program uses it to reach the front end
// it chose; the desktop module uses it so that its own code reaches its own bridge.
#pragma once

#include "frontend/bridge_table.h"

// Generates global functions with C linkage, so code that calls a bbl_ function by its plain name
// reaches the selected table. The expression is pasted into each body and evaluated at each call,
// so a change of table takes effect from the next call. Arguments and results pass through
// unchanged; bbl_emit maps to the member emit_message. Expand it at global scope, once per program
// or module, or the symbols are defined twice. A new bridge function needs a forwarder here and a
// BridgeTable member. Inside the macro, a // comment would swallow the lines that follow it.
#define BROOKBELL_DEFINE_BBL_FUNCTIONS(table_expression)                                          \
  extern "C" {                                                                                    \
  void bbl_run(bbl_message_callback callback, const char* initial_view) {                        \
    (table_expression).run(callback, initial_view);                                               \
  }                                                                                               \
  void bbl_render(const char* view_json) { (table_expression).render(view_json); }                \
  void bbl_branches_result(const char* result_json) {                                             \
    (table_expression).branches_result(result_json);                                              \
  }                                                                                               \
  void bbl_form_result(const char* result_json) { (table_expression).form_result(result_json); }  \
  void bbl_show_panel(const char* monitor_id) { (table_expression).show_panel(monitor_id); }      \
  void bbl_reopen_existing(void) { (table_expression).reopen_existing(); }                        \
  int64_t bbl_repository_access(const char* path) {                                               \
    return (table_expression).repository_access(path);                                            \
  }                                                                                               \
  int32_t bbl_ssh_directory(char* buffer, size_t buffer_size) {                                   \
    return (table_expression).ssh_directory(buffer, buffer_size);                                 \
  }                                                                                               \
  void bbl_refresh_login_settings(void) { (table_expression).refresh_login_settings(); }          \
  void bbl_set_login_enabled(int32_t enabled) { (table_expression).set_login_enabled(enabled); }  \
  void bbl_refresh_notification_settings(void) {                                                  \
    (table_expression).refresh_notification_settings();                                           \
  }                                                                                               \
  void bbl_request_notifications(void) { (table_expression).request_notifications(); }            \
  void bbl_notify(const char* monitor_id, const char* title, const char* body) {                  \
    (table_expression).notify(monitor_id, title, body);                                           \
  }                                                                                               \
  void bbl_show_git_missing(void) { (table_expression).show_git_missing(); }                      \
  int32_t bbl_validate_sound(const char* path) { return (table_expression).validate_sound(path); } \
  void bbl_play_sound(const char* sound, int32_t preview) {                                       \
    (table_expression).play_sound(sound, preview);                                                \
  }                                                                                               \
  const char* bbl_system_language(void) { return (table_expression).system_language(); }         \
  void bbl_set_language(const char* code) { (table_expression).set_language(code); }              \
  void bbl_emit(const char* json) { (table_expression).emit_message(json); }                      \
  }
