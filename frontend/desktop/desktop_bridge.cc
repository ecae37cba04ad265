// The desktop front end's bbl_ functions. Texts passed in are borrowed for the call only, so each
// function copies what it keeps before it returns; work on widgets and services runs on the main
// thread, queued in the order the core called.
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QString>

#include <string>

#include "frontend/bridge.h"
#include "frontend/bridge_table.h"
#include "frontend/desktop/catalog.h"
#include "frontend/desktop/qt_translations.h"
#include "frontend/desktop/application.h"
#include "frontend/desktop/controller.h"
#include "frontend/desktop/core_link.h"
#include "frontend/services/desktop_services.h"
#include "frontend/services/sound_file.h"

namespace bb::desktop_bridge {
namespace {

using bb::desktop::current_controller;
using bb::desktop::post_to_main;
using bb::desktop::run_on_main;

const char* text_or(const char* text, const char* fallback) {
  return text != nullptr ? text : fallback;
}

QString copy_text(const char* text) { return QString::fromUtf8(text_or(text, "")); }

// Decodes on the main thread and hands the object to the controller, if one exists by then.
void post_to_controller(const char* json,
                        void (bb::desktop::Controller::*apply)(const QJsonObject&)) {
  QByteArray text(text_or(json, "{}"));
  post_to_main([text, apply] {
    if (bb::desktop::Controller* controller = current_controller()) {
      (controller->*apply)(bb::desktop::decode_json_object(text));
    }
  });
}

QApplication& application() {
  static int argc = 1;
  static char name[] = "brookbell";
  static char* argv[] = {name, nullptr};
  // Lives until the process ends, which happens on the engine thread.
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

}  // namespace

void bbl_run(bbl_message_callback callback, const char* initial_view) {
  QApplication& app = application();
  QApplication::setApplicationName(QStringLiteral("Brookbell"));
  QApplication::setApplicationVersion(QStringLiteral(BROOKBELL_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("org.brookbell.Lantern"));
  QApplication::setQuitOnLastWindowClosed(false);
  if (bb::desktop::claim_instance_name() == bb::desktop::InstanceClaim::other_running) {
    // Another instance (on another data folder) shows its panel instead. The process still ends
    // through the engine, which stops on this signal as on any other.
    ::kill(::getpid(), SIGTERM);
    return;
  }
  bb::desktop::start_main_queue();
  QJsonObject view = bb::desktop::decode_json_object(QByteArray(text_or(initial_view, "{}")));
  bb::services::restore_folder_access(view);
  {
    bb::desktop::DesktopApplication desktop(callback, view);
    app.exec();
  }
  bb::desktop::release_instance_name();
  bb::services::release_folder_access();
}

void bbl_render(const char* view_json) {
  post_to_controller(view_json, &bb::desktop::Controller::render);
}

void bbl_branches_result(const char* result_json) {
  post_to_controller(result_json, &bb::desktop::Controller::branches_result);
}

void bbl_form_result(const char* result_json) {
  post_to_controller(result_json, &bb::desktop::Controller::form_result);
}

void bbl_show_panel(const char* monitor_id) {
  QString id = copy_text(monitor_id);
  post_to_main([id] {
    if (bb::desktop::Controller* controller = current_controller()) controller->show_monitor(id);
  });
}

void bbl_reopen_existing(void) {
  // The second instance has no application of its own yet; the bus needs one to run.
  if (QCoreApplication::instance() == nullptr) {
    int argc = 1;
    char name[] = "brookbell";
    char* argv[] = {name, nullptr};
    QCoreApplication core(argc, argv);
    bb::desktop::open_running_instance();
    return;
  }
  bb::desktop::open_running_instance();
}

int64_t bbl_repository_access(const char* path) {
  return bb::services::repository_access(text_or(path, ""));
}

int32_t bbl_ssh_directory(char* buffer, size_t buffer_size) {
  return bb::services::ssh_directory(buffer, buffer_size);
}

void bbl_refresh_login_settings(void) { run_on_main([] { bb::services::refresh_login_settings(); }); }

void bbl_set_login_enabled(int32_t enabled) {
  run_on_main([on = enabled != 0] { bb::services::set_login_enabled(on); });
}

void bbl_refresh_notification_settings(void) {
  run_on_main([] { bb::services::refresh_notification_settings(); });
}

void bbl_request_notifications(void) { run_on_main([] { bb::services::request_notifications(); }); }

void bbl_notify(const char* monitor_id, const char* title, const char* body) {
  run_on_main([id = copy_text(monitor_id), title_text = copy_text(title), body_text = copy_text(body)] {
    bb::services::notify(id, title_text, body_text);
  });
}

void bbl_show_git_missing(void) { run_on_main([] { bb::services::show_git_missing(); }); }

int32_t bbl_validate_sound(const char* path) {
  return static_cast<int32_t>(bb::validate_sound_file(text_or(path, "")));
}

void bbl_play_sound(const char* sound, int32_t preview) {
  run_on_main([name = copy_text(sound), is_preview = preview != 0] {
    bb::services::play_sound(name, is_preview);
  });
}

const char* bbl_system_language(void) { return bb::desktop::system_language(); }

void bbl_set_language(const char* code) {
  bb::desktop::set_language(code);
  // Both callers (the start and every render) are on the main thread, where Qt's texts live.
  bb::desktop::use_qt_translations(bb::desktop::current_language());
}

void bbl_emit(const char* json) {
  bbl_message_callback callback = bb::desktop::message_callback();
  if (callback != nullptr) callback(text_or(json, "{}"));
}

}  // namespace bb::desktop_bridge

const bb::frontend::BridgeTable& bb::frontend::desktop_bridge() {
  static const BridgeTable table = BROOKBELL_BRIDGE_TABLE(bb::desktop_bridge);
  return table;
}
