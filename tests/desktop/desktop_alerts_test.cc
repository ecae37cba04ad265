// A new commit reaches the user as a desktop notification with its sound: the real engine, the
// desktop bridge and the services, dunst on a private session bus and PulseAudio with a null sink.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "core/state/catalog.h"
#include "core/state/message_keys.h"
#include "frontend/desktop/list_page.h"
#include "tests/desktop/desktop_harness.h"
#include "tests/support/desktop_session.h"
#include "tests/support/watched_repository.h"

namespace bb::testing {
namespace {

struct Shown {
  std::string summary;
  std::string body;
};

Shown only_notification_shown() {
  run_command("dunstctl close-all");
  QJsonDocument history = QJsonDocument::fromJson(QByteArray::fromStdString(run_command("dunstctl history")));
  QJsonArray entries = history.object().value("data").toArray().at(0).toArray();
  if (entries.size() != 1) return {};
  QJsonObject entry = entries[0].toObject();
  auto field = [&](const char* name) { return entry.value(name).toObject().value("data").toString().toStdString(); };
  return {field("summary"), field("body")};
}

// The body as a markup renderer shows it.
std::string rendered(const std::string& body) {
  QXmlStreamReader reader(QString::fromStdString("<markup>" + body + "</markup>"));
  QString text;
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isCharacters()) text += reader.text();
  }
  return reader.hasError() ? "(not markup)" : text.toStdString();
}

int displayed() { return std::atoi(run_command("dunstctl count displayed").c_str()); }

TEST(DesktopAlerts, ANewCommitIsNotifiedWithItsSoundAndTheNotificationOpensItsRepository) {
  DesktopSession session({.notification_server = true, .sound_server = true});
  WatchedRepository repository(1);
  Config config;
  config.monitors.push_back(monitor_of(repository, "m1"));
  DesktopHarness harness(config);
  desktop::Controller& controller = harness.controller();
  // The first check only sets the baseline.
  ASSERT_TRUE(harness.wait_for([&] {
    QJsonArray monitors = controller.state().value("monitors").toArray();
    return !monitors.isEmpty() && !monitors[0].toObject().value("history").toArray().isEmpty();
  })) << QJsonDocument(controller.state()).toJson().toStdString();
  EXPECT_EQ(displayed(), 0);
  controller.close_panel();

  SinkRecorder recorder(session.folder() / "sound.raw");
  repository.commit("Fix <b>&amp; parser");
  repository.push();
  controller.send_to_core({{"type", "wake"}});  // checks every monitor at once
  ASSERT_TRUE(harness.wait_for([] { return displayed() == 1; }));

  run_command("dunstctl action 0");
  ASSERT_TRUE(harness.wait_for([&] { return controller.panel_visible(); }));
  EXPECT_EQ(controller.list_page().expanded_id(), "m1");

  Shown shown = only_notification_shown();
  EXPECT_EQ(shown.summary, format_message(resolve_language(""), kNewCommitTitle,
                                          {{"repository", "demo"}, {"branch", "origin/main"}, {"count", "1"}}));
  std::string author = git_in(repository.author(), {"log", "-1", "--format=%an · %ci"});
  author.pop_back();
  // The raw message as git prints it, newline included.
  EXPECT_EQ(rendered(shown.body), author + "\nFix <b>&amp; parser\n") << shown.body;

  // The alert sound went to the sound server.
  ASSERT_TRUE(harness.wait_for([&] { return run_command("pactl list short sink-inputs").empty(); }, std::chrono::seconds(10)));
  std::vector<int16_t> samples = recorder.stop();
  EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [](int16_t sample) { return std::abs(sample) > 1000; }));
}

}  // namespace
}  // namespace bb::testing
