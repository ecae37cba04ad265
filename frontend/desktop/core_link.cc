/*
 * Moves work onto the thread of the Qt application object and carries JSON between the front end
 * and the core. Work posted early waits in a mutex-guarded list until start_main_queue hands it to
 * the event loop; later posts go straight to Qt. Service events cross to the main thread first and
 * are dropped there while the services are inactive.
 */
#include "frontend/desktop/core_link.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <mutex>
#include <vector>

#include "frontend/bridge.h"

namespace bb::desktop {
namespace {

// Work posted before the application object exists; the engine may render before bbl_run has
// built the application.
std::mutex early_mutex;
std::vector<std::function<void()>> early_work;
bool main_queue_started = false;

std::atomic<bool> services_are_active{false};

void queue_on_application(std::function<void()> work) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

}  // namespace

void post_to_main(std::function<void()> work) {
  {
    std::lock_guard lock(early_mutex);
    if (!main_queue_started) {
      early_work.push_back(std::move(work));
      return;
    }
  }
  queue_on_application(std::move(work));
}

bool on_main_thread() {
  QCoreApplication* application = QCoreApplication::instance();
  // Without an application object no thread counts as the main one, so run_on_main queues its
  // work.
  return application != nullptr && QThread::currentThread() == application->thread();
}

void run_on_main(std::function<void()> work) {
  if (on_main_thread()) {
    work();
  } else {
    post_to_main(std::move(work));
  }
}

void start_main_queue() {
  // Holding the lock for the whole hand-over keeps the order: a post from another thread joins the
  // list before it or reaches Qt after it.
  std::lock_guard lock(early_mutex);
  for (auto& work : early_work) queue_on_application(std::move(work));
  early_work.clear();
  main_queue_started = true;
}

QJsonObject decode_json_object(const QByteArray& text) {
  QJsonParseError error{};
  QJsonDocument document = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return {};
  return document.object();
}

void send_to_core(const QJsonObject& message) {
  QByteArray text = QJsonDocument(message).toJson(QJsonDocument::Compact);
  bbl_emit(text.constData());
}

void post_platform_event(const QJsonObject& event) {
  run_on_main([event] {
    // Checked when the work runs, so an event still queued when the services stop is dropped.
    if (services_are_active.load()) send_to_core(event);
  });
}

void set_services_active(bool active) { services_are_active.store(active); }

bool services_active() { return services_are_active.load(); }

}  // namespace bb::desktop
