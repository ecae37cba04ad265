// For service tests: the Qt application the services need, and every event they post, as the
// core would receive it through bbl_emit (the recording bridge forwards to the callback given to
// bbl_run).
#pragma once

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <chrono>
#include <mutex>
#include <vector>

#include "frontend/bridge.h"
#include "frontend/desktop/core_link.h"

namespace bb::testing {

class RecordedEvents {
 public:
  // Creates the application once per process and starts recording.
  static void start() {
    if (QCoreApplication::instance() == nullptr) {
      if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
      static int argc = 1;
      static char name[] = "frontend_tests";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);
    }
    // Also when another part of the test program made the application: events posted from
    // other threads reach the main thread only through the started queue.
    bb::desktop::start_main_queue();
    bbl_run(&record, "{}");
    clear();
  }

  static void clear() {
    std::lock_guard lock(mutex());
    events().clear();
  }

  static std::vector<QJsonObject> all() {
    std::lock_guard lock(mutex());
    return events();
  }

  static std::vector<QJsonObject> of_type(const QString& type) {
    std::vector<QJsonObject> matching;
    for (const QJsonObject& event : all()) {
      if (event.value("type").toString() == type) matching.push_back(event);
    }
    return matching;
  }

  // Runs the event loop until `count` events of `type` have arrived.
  static bool wait_for(const QString& type, size_t count = 1, int timeout_ms = 5000) {
    return QTest::qWaitFor([&] { return of_type(type).size() >= count; }, timeout_ms);
  }

  // The event types in the order they arrived.
  static QStringList types() {
    QStringList list;
    for (const QJsonObject& event : all()) list.append(event.value("type").toString());
    return list;
  }

 private:
  static void record(const char* json) {
    QJsonObject event = QJsonDocument::fromJson(json).object();
    std::lock_guard lock(mutex());
    events().push_back(event);
  }
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<QJsonObject>& events() {
    static std::vector<QJsonObject> list;
    return list;
  }
};

}  // namespace bb::testing
