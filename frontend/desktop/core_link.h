// How the desktop front end talks to the core and reaches the main thread. Every message to the
// core goes through send_to_core (controller and pages) or post_platform_event (services); both
// end in bbl_emit on the main thread.
#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <functional>

namespace bb::desktop {

// Queues `work` on the main thread's event loop and returns at once, also when called on the main
// thread. Work queued before the application object exists runs, in order, once
// start_main_queue() has been called.
void post_to_main(std::function<void()> work);

// Runs `work` at once on the main thread, or queues it from any other thread.
void run_on_main(std::function<void()> work);

// Called once on the main thread after the QApplication exists: work queued so far is handed to
// its event loop.
void start_main_queue();

bool on_main_thread();

// A JSON object from `text`; anything else (parse error, array, scalar) gives an empty object.
QJsonObject decode_json_object(const QByteArray& text);

// Encodes `message` compactly and hands it to bbl_emit. Main thread only.
void send_to_core(const QJsonObject& message);

// For services: runs on the main thread and sends `event` only while the services are active
// (between the end of their set-up and their shutdown).
void post_platform_event(const QJsonObject& event);
void set_services_active(bool active);
bool services_active();

}  // namespace bb::desktop
