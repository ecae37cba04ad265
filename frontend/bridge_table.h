// Both front ends implement the whole bbl_ bridge. The program holds the console and loads the
// desktop front end as a module only when it runs (frontend/desktop_module.h); each front end
// exposes its functions as one table, which the program's bbl_ functions forward to.
#pragma once

#include "frontend/bridge.h"

namespace bb::frontend {

struct BridgeTable {
  decltype(&bbl_run) run;
  decltype(&bbl_render) render;
  decltype(&bbl_branches_result) branches_result;
  decltype(&bbl_form_result) form_result;
  decltype(&bbl_show_panel) show_panel;
  decltype(&bbl_reopen_existing) reopen_existing;
  decltype(&bbl_repository_access) repository_access;
  decltype(&bbl_ssh_directory) ssh_directory;
  decltype(&bbl_refresh_login_settings) refresh_login_settings;
  decltype(&bbl_set_login_enabled) set_login_enabled;
  decltype(&bbl_refresh_notification_settings) refresh_notification_settings;
  decltype(&bbl_request_notifications) request_notifications;
  decltype(&bbl_notify) notify;
  decltype(&bbl_show_git_missing) show_git_missing;
  decltype(&bbl_validate_sound) validate_sound;
  decltype(&bbl_play_sound) play_sound;
  decltype(&bbl_system_language) system_language;
  decltype(&bbl_set_language) set_language;
  decltype(&bbl_emit) emit_message;
};

// The table of the functions named bbl_... in namespace `ns`.
#define BROOKBELL_BRIDGE_TABLE(ns)                                                           \
  ::bb::frontend::BridgeTable {                                                              \
    &ns::bbl_run, &ns::bbl_render, &ns::bbl_branches_result, &ns::bbl_form_result,           \
        &ns::bbl_show_panel, &ns::bbl_reopen_existing, &ns::bbl_repository_access,           \
        &ns::bbl_ssh_directory, &ns::bbl_refresh_login_settings, &ns::bbl_set_login_enabled, \
        &ns::bbl_refresh_notification_settings, &ns::bbl_request_notifications,              \
        &ns::bbl_notify, &ns::bbl_show_git_missing, &ns::bbl_validate_sound,                 \
        &ns::bbl_play_sound, &ns::bbl_system_language, &ns::bbl_set_language, &ns::bbl_emit \
  }

const BridgeTable& console_bridge();
const BridgeTable& desktop_bridge();
// No front end at all: a subcommand that runs the engine over the saved state itself.
const BridgeTable& quiet_bridge();

// Which bridge the program's bbl_ functions forward to; the console until this is called. Call it
// once, before the core starts.
void use_bridge(const BridgeTable& table);

}  // namespace bb::frontend
