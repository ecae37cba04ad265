// The console front end's texts: the JSON lines it writes to standard output, one per bridge call
// ("event" always the first member), and the platform events it posts to the core on behalf of
// the desktop services it stands in for. Texts from the core are embedded unchanged.
#pragma once

#include <string>
#include <string_view>

namespace bb::console {

// {"event":NAME}
std::string bare_event_line(std::string_view event);
// {"event":"render","view":VIEW}
std::string render_line(std::string_view view_json);
// {"event":EVENT,"result":RESULT} for branches_result and form_result.
std::string result_line(std::string_view event, std::string_view result_json);
std::string show_panel_line(std::string_view id);
std::string notify_line(std::string_view id, std::string_view title, std::string_view body);
std::string play_sound_line(std::string_view sound, bool preview);
std::string set_login_enabled_line(bool enabled);

// What the console answers for the desktop services: notifications always authorized, no
// login item.
std::string notification_state_post();
std::string notification_authorization_post();
std::string login_state_post();
std::string system_ready_post();

// A notification as plain text for a person watching standard error.
std::string notification_text(std::string_view title, std::string_view body);

}  // namespace bb::console
