// Speed of the list page: a render of a changed view model with 200 repositories while the list
// shows (target: one frame, 16 ms), and opening a card whose history holds 20 commits (same
// target). Qt runs offscreen; each measurement includes the events the change queues.
// The same with hostile commit subjects of 100,000 characters (argument "subject": the subject's
// length, 0 for an ordinary subject): target within 1.5 times the time with ordinary subjects.
// With "engine_cut" 1 the messages are what the engine puts into the view (their beginning), as
// the program's panel gets them; with 0 the page gets them whole.
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <algorithm>

#include "core/engine/view_model.h"
#include "frontend/desktop/page_test_host.h"

namespace bb::desktop {
namespace {

// The panel is never taller than the screen: a longer page scrolls inside it, and only what the
// screen shows is painted. The host measures with a window of a tall screen's height.
class PanelSizedHost : public testing::PageHost {
 public:
  void page_height_changed(int height) override {
    page_height = height;
    window.resize(420, std::min(height, 1000));
  }
};
using PageHost = PanelSizedHost;

// An ordinary subject, or one of `length` characters: words, as a generated or pasted subject has.
QString subject(int repository, int index, int length) {
  const QString ordinary = QString("Change %1 of repository %2").arg(index).arg(repository);
  if (length == 0) return ordinary;
  QString text = ordinary;
  while (text.size() < length) text += QStringLiteral(" lorem ipsum");
  text.truncate(length);
  return text;
}

QJsonObject commit(int repository, int index, const QJsonArray& branches, int subject_length = 0,
                   bool engine_cut = false) {
  QString message = subject(repository, index, subject_length) + "\n\nWith a body line.";
  if (engine_cut) message = QString::fromStdString(view_message(message.toStdString()));
  return QJsonObject{{"id", QString("%1%2").arg(repository, 20, 10, QLatin1Char('0')).arg(index, 20, 10, QLatin1Char('0'))},
                     {"author", "Ada Lovelace"},
                     {"email", "ada@example.com"},
                     {"timestamp", 1700000000 + index},
                     {"date", QString("2024-05-%1 09:30:00 +0800").arg(1 + index % 28, 2, 10, QLatin1Char('0'))},
                     {"message", message},
                     {"web_url", "https://github.com/owner/repo/commit/0123456789abcdef0123456789abcdef01234567"},
                     {"branches", branches}};
}

QJsonObject view(int repositories, int history, int limit, int subject_length = 0, bool engine_cut = false) {
  QJsonArray monitors;
  for (int r = 0; r < repositories; ++r) {
    const QJsonArray branches{QJsonObject{{"remote", "origin"}, {"branch", "main"}}};
    QJsonArray repository_history;
    for (int i = 0; i < history; ++i) repository_history.append(commit(r, i, branches, subject_length, engine_cut));
    monitors.append(QJsonObject{{"id", QString("m%1").arg(r + 1)}, {"name", QString("repository-%1").arg(r)},
                                {"path", QString("/nonexistent/repository-%1").arg(r)}, {"remote", "origin"},
                                {"branch_name", "main"}, {"branch", "origin/main"}, {"interval", 5},
                                {"paused", false}, {"status", ""},
                                {"latest_commit", commit(r, 0, branches, subject_length, engine_cut)},
                                {"history", QJsonArray()}, {"repository_history", repository_history},
                                {"authors", QJsonArray()}, {"ignored_authors", QJsonArray()}, {"loading", false},
                                {"pinned", false}, {"pin_order", QJsonValue(qint64(9223372036854775807LL))}});
  }
  return QJsonObject{{"monitors", monitors}, {"status_icon", "idle"}, {"unread_count", 0},
                     {"notification_disabled", false}, {"error", ""},
                     {"settings", QJsonObject{{"check_interval", 5}, {"history_limit", limit}, {"language", "en"}}}};
}

// One repository after another gets a new latest commit, and the list shows it: the render a
// finished check causes. With `repaint`, the panel is painted as well.
void render_changed_latest_commits(benchmark::State& state, int repositories, int subject_length,
                                   bool engine_cut, bool repaint) {
  PageHost host;
  QJsonObject model = view(repositories, 10, 10, subject_length, engine_cut);
  host.render(model);
  QCoreApplication::processEvents();
  int round = 0;
  for (auto _ : state) {
    QJsonArray monitors = model.value("monitors").toArray();
    QJsonObject changed = monitors[round % repositories].toObject();
    changed.insert("latest_commit",
                   commit(round % repositories, 1000 + round, QJsonArray(), subject_length, engine_cut));
    monitors[round % repositories] = changed;
    model.insert("monitors", monitors);
    ++round;
    host.render(model);
    if (repaint) host.window.repaint();
    QCoreApplication::processEvents();
  }
}

// The card of the first repository opens on its history (timed) and closes again (not timed).
// With `repaint`, the opened panel is painted as well.
void open_and_close_history(benchmark::State& state, PageHost& host, bool repaint) {
  for (auto _ : state) {
    host.list.show_monitor("m1");
    host.list.draw();
    if (repaint) host.window.repaint();
    QCoreApplication::processEvents();
    state.PauseTiming();
    host.list.show_monitor(QString());
    host.list.draw();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}

// One repository gets a new latest commit: the render a finished check causes.
void RenderChangedViewWith200Repositories(benchmark::State& state) {
  render_changed_latest_commits(state, 200, 0, false, false);
}
BENCHMARK(RenderChangedViewWith200Repositories)->Unit(benchmark::kMillisecond);

// Every card changes (the history length setting): the list is built from scratch.
void RenderRebuiltListWith200Repositories(benchmark::State& state) {
  PageHost host;
  QJsonObject model = view(200, 10, 10);
  host.render(model);
  int round = 0;
  for (auto _ : state) {
    QJsonObject settings = model.value("settings").toObject();
    settings.insert("history_limit", 5 + (++round % 2));
    model.insert("settings", settings);
    host.render(model);
    QCoreApplication::processEvents();
  }
}
BENCHMARK(RenderRebuiltListWith200Repositories)->Unit(benchmark::kMillisecond);

// The history has arrived; the card opens on it.
void OpenHistoryOf20Commits(benchmark::State& state) {
  PageHost host;
  host.render(view(1, 20, 20));
  open_and_close_history(state, host, false);
}
BENCHMARK(OpenHistoryOf20Commits)->Unit(benchmark::kMillisecond);

// 50 repositories whose commits arrive with ordinary or 100,000-character subjects: one gets a
// new latest commit, and the list shows it.
void RenderChangedViewWith50Repositories(benchmark::State& state) {
  render_changed_latest_commits(state, 50, static_cast<int>(state.range(0)), state.range(1) != 0, true);
}
BENCHMARK(RenderChangedViewWith50Repositories)
    ->ArgNames({"subject", "engine_cut"})
    ->Args({0, 0})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

// A card whose 20 commits have ordinary or 100,000-character subjects opens on its history.
void OpenHistoryWithSubjectsOf(benchmark::State& state) {
  PageHost host;
  host.render(view(1, 20, 20, static_cast<int>(state.range(0)), state.range(1) != 0));
  open_and_close_history(state, host, true);
}
BENCHMARK(OpenHistoryWithSubjectsOf)
    ->ArgNames({"subject", "engine_cut"})
    ->Args({0, 0})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bb::desktop

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  bb::desktop::testing::ensure_application();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
