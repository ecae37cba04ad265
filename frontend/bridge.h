// The flat C functions through which the core and a front end meet. The core calls every
// function below except bbl_emit; a front end defines all of them. Every text is NUL-terminated
// UTF-8, borrowed for the duration of the call only.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Receives one JSON message (a command or a platform event) from the front end.
typedef void (*bbl_message_callback)(const char* json);

// Core to front end.
void bbl_run(bbl_message_callback callback, const char* initial_view);
void bbl_render(const char* view_json);
void bbl_branches_result(const char* result_json);
void bbl_form_result(const char* result_json);
void bbl_show_panel(const char* monitor_id);
void bbl_reopen_existing(void);
// 1 when the repository folder may be read, 0 otherwise.
int64_t bbl_repository_access(const char* path);
// Writes the SSH configuration folder into buffer; returns a code 0 to 3.
int32_t bbl_ssh_directory(char* buffer, size_t buffer_size);
void bbl_refresh_login_settings(void);
void bbl_set_login_enabled(int32_t enabled);
void bbl_refresh_notification_settings(void);
void bbl_request_notifications(void);
void bbl_notify(const char* monitor_id, const char* title, const char* body);
void bbl_show_git_missing(void);
// 0 usable, 1 cannot be used (extension, unreadable, not decodable), 2 longer than allowed.
int32_t bbl_validate_sound(const char* path);
void bbl_play_sound(const char* sound, int32_t preview);
// A static text owned by the front end.
const char* bbl_system_language(void);
void bbl_set_language(const char* code);

// Front end to core: hands one JSON message to the registered callback.
void bbl_emit(const char* json);

#ifdef __cplusplus
}
#endif
