// Latency of the desktop services against real servers started here: dunst on a private session
// bus under Xvfb, and PulseAudio with a null sink.
//
//   notify_to_server: from notify() (what bbl_notify runs) until the server has answered Notify,
//     which it does after receiving and queuing the notification. Target under 20 ms.
//   play_to_first_frame: from play_sound() (what bbl_play_sound runs) until the first non-silent
//     frame comes back from the null sink's monitor, so it includes the server's own latency and
//     the way back through the monitor; the counter written_ms is the time until the first frames
//     were written into the PulseAudio stream. Target under 50 ms.
//   reference_paplay_to_first_frame: the same way for PulseAudio's own player, for comparison.
//     Run on its own, on a null sink that no low-latency stream has woken yet, it takes about as
//     long as play_to_first_frame: that part is the null sink's idle block, not the player.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "frontend/bridge.h"
#include "frontend/desktop/core_link.h"
#include "frontend/services/notifications.h"
#include "frontend/services/sound_player.h"
#include "frontend/services/system_services.h"
#include "tests/support/desktop_session.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> queued{0};
std::atomic<int> finished{0};
std::atomic<int> started{0};
Clock::time_point started_at;

void count_events(const char* json) {
  QString type = QJsonDocument::fromJson(json).object().value("type").toString();
  if (type == "notification_queued") ++queued;
  if (type == "sound_finished") ++finished;
  if (type == "sound_started") {
    started_at = Clock::now();
    ++started;
  }
}

// Follows the sink's monitor as parec writes it to a file, and notes when sound (not silence)
// arrives.
class MonitorReader {
 public:
  explicit MonitorReader(const std::filesystem::path& file)
      : parec_({"sh", "-c",
                "exec parec --device=brookbell_null.monitor --format=s16le --rate=44100 --channels=1 "
                "--latency-msec=1 --raw > '" + file.string() + "'"},
               file.string() + ".log") {
    thread_ = std::thread([this, file] {
      std::ifstream input;
      while (!stop_.load()) {
        if (!input.is_open()) input.open(file, std::ios::binary);
        int16_t sample;
        while (input.read(reinterpret_cast<char*>(&sample), 2)) {
          if (std::abs(sample) > 200 && !heard_.load()) {
            heard_at_ = Clock::now();
            heard_.store(true);
          }
        }
        input.clear();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  ~MonitorReader() {
    stop_.store(true);
    thread_.join();
  }
  void arm() { heard_.store(false); }
  bool heard() const { return heard_.load(); }
  Clock::time_point heard_at() const { return heard_at_; }

 private:
  bb::testing::BackgroundProcess parec_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> heard_{false};
  Clock::time_point heard_at_;
};

void notify_to_server(benchmark::State& state) {
  for (auto _ : state) {
    int before = queued.load();
    auto start = Clock::now();
    bb::services::notify("bench", "Brookbell bench", "A new commit on main");
    if (!QTest::qWaitFor([&] { return queued.load() > before; }, 5000)) {
      state.SkipWithError("the notification server did not answer");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}
BENCHMARK(notify_to_server)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

MonitorReader* monitor = nullptr;

void play_to_first_frame(benchmark::State& state) {
  for (auto _ : state) {
    int before = finished.load();
    monitor->arm();
    auto start = Clock::now();
    bb::services::play_sound("preset:system_pop", false);
    if (!QTest::qWaitFor([&] { return monitor->heard(); }, 5000)) {
      state.SkipWithError("no sound reached the sink");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(monitor->heard_at() - start).count());
    // sound_started is posted right after the first frames went into the PulseAudio stream.
    state.counters["written_ms"] += std::chrono::duration<double, std::milli>(started_at - start).count() / 8;
    // The next sound starts only after silence, so that its first frame is told apart.
    if (!QTest::qWaitFor([&] { return finished.load() > before; }, 10000)) {
      state.SkipWithError("the sound did not finish");
      break;
    }
  }
}
BENCHMARK(play_to_first_frame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

// The same path for a sound that PulseAudio's own player sends: what the sink and its monitor
// add on their own, for comparison.
void reference_paplay_to_first_frame(benchmark::State& state) {
  std::string tone = (std::filesystem::temp_directory_path() / "brookbell_bench_pop.wav").string();
  QFile::copy(":/sounds/pop.wav", QString::fromStdString(tone));
  for (auto _ : state) {
    monitor->arm();
    auto start = Clock::now();
    bb::testing::BackgroundProcess player({"paplay", tone}, "/dev/null");
    if (!QTest::qWaitFor([&] { return monitor->heard(); }, 5000)) {
      state.SkipWithError("no sound reached the sink");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(monitor->heard_at() - start).count());
    QTest::qWait(400);
  }
  std::filesystem::remove(tone);
}
BENCHMARK(reference_paplay_to_first_frame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

int main(int argc, char** argv) {
  bb::testing::DesktopSession session({.notification_server = true, .sound_server = true});
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  bb::desktop::start_main_queue();
  bbl_run(&count_events, "{}");
  bb::services::start_system_services();
  MonitorReader reader(session.folder() / "monitor.raw");
  monitor = &reader;
  QTest::qWait(500);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  bb::services::stop_system_services();
  return 0;
}
