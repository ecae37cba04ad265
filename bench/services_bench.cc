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
//   custom_play_to_first_frame: the same for an alert with a custom file that was decoded before
//     (the usual alert), which goes through the decoding thread to find its kept copy.
//   alert_stall_50mb_wav/first and /kept: the main thread's longest stall from play_sound until
//     half a second into the sound, with a 50 MB eight-channel 192 kHz WAV that the import
//     accepts; "first" has the file changed before each alert, so it is decoded again. Target
//     under 16 ms (one frame). decode_50mb_wav is what decoding it costs, the time an alert used
//     to stall the main thread for.
//   five_alerts_memory/accepted and /six_minutes: the growth of the resident memory while five
//     alerts of one custom sound play at once: a 15 s 48 kHz stereo WAV, and a six-minute WAV
//     set by hand, which the player refuses without decoding it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "frontend/bridge.h"
#include "frontend/desktop/core_link.h"
#include "frontend/services/notifications.h"
#include "frontend/services/sound_file.h"
#include "frontend/services/sound_player.h"
#include "frontend/services/system_services.h"
#include "tests/support/desktop_session.h"
#include "tests/support/sound_files.h"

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
std::filesystem::path scratch;

// Runs the event loop until `done` holds, without the sleeps of QTest::qWaitFor, so that the stall
// meter below sees only what the services cost.
bool spin_until(const std::function<bool()>& done, int timeout_ms) {
  QEventLoop loop;
  QTimer check;
  QElapsedTimer waited;
  waited.start();
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (done() || waited.elapsed() > timeout_ms) loop.quit();
  });
  check.start(1);
  loop.exec();
  return done();
}

// The longest time the main thread's event loop did not come round, from start() to stop().
class StallMeter {
 public:
  StallMeter() {
    ticker_.setInterval(0);
    QObject::connect(&ticker_, &QTimer::timeout, [this] { tick(); });
  }
  void start() {
    longest_ = {};
    last_ = Clock::now();
    ticker_.start();
  }
  double stop_ms() {
    tick();
    ticker_.stop();
    return std::chrono::duration<double, std::milli>(longest_).count();
  }

 private:
  void tick() {
    Clock::time_point now = Clock::now();
    longest_ = std::max(longest_, now - last_);
    last_ = now;
  }
  QTimer ticker_;
  Clock::time_point last_;
  Clock::duration longest_{};
};

// Ends every playing sound without waiting for it.
void silence_all() {
  bb::services::stop_system_services();
  bb::services::start_system_services();
}

const std::filesystem::path& fifty_megabyte_wav() {
  static const std::filesystem::path path = bb::testing::make_tone(
      scratch / "fifty.wav", {.rate = 192000, .channels = 8, .seconds = 10.9, .bits = 24});
  return path;
}

void alert_stall_50mb_wav(benchmark::State& state) {
  const bool changed_each_time = state.range(0) == 1;
  const std::filesystem::path& wav = fifty_megabyte_wav();
  state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(wav)) / 1e6;
  if (bb::validate_sound_file(wav.string()) != bb::SoundVerdict::usable) {
    state.SkipWithError("the import would refuse the file");
    return;
  }
  const QString path = QString::fromStdString(wav.string());
  StallMeter meter;
  double longest = 0;
  for (auto _ : state) {
    if (changed_each_time) std::filesystem::last_write_time(wav, std::filesystem::file_time_type::clock::now());
    int before = started.load();
    meter.start();
    bb::services::play_sound(path, false);
    if (!spin_until([&] { return started.load() > before; }, 10000)) {
      state.SkipWithError("the sound did not start");
      break;
    }
    Clock::time_point sound_began = Clock::now();
    spin_until([&] { return Clock::now() - sound_began > std::chrono::milliseconds(500); }, 1000);
    const double stall = meter.stop_ms();
    longest = std::max(longest, stall);
    state.SetIterationTime(stall / 1000);
    silence_all();
  }
  state.counters["longest_ms"] = longest;
}
BENCHMARK(alert_stall_50mb_wav)->ArgName("first")->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void decode_50mb_wav(benchmark::State& state) {
  const std::string path = fifty_megabyte_wav().string();
  for (auto _ : state) benchmark::DoNotOptimize(bb::decode_sound_file(path));
}
BENCHMARK(decode_50mb_wav)->Unit(benchmark::kMillisecond)->Iterations(5);


long resident_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

void five_alerts_memory(benchmark::State& state) {
  const bool six_minutes = state.range(0) == 1;
  static const std::filesystem::path accepted =
      bb::testing::make_tone(scratch / "fifteen.wav", {.rate = 48000, .channels = 2, .seconds = 15.0});
  static const std::filesystem::path by_hand =
      bb::testing::make_tone(scratch / "six_minutes.wav", {.rate = 44100, .channels = 2, .seconds = 360.0});
  const QString path = QString::fromStdString((six_minutes ? by_hand : accepted).string());
  for (auto _ : state) {
    // No custom sound kept (a preset alert lets it go) and nothing playing.
    bb::services::play_sound("preset:system_pop", false);
    silence_all();
    QTest::qWait(300);
    long before = resident_kb();
    int answered = started.load() + 5;
    for (int i = 0; i < 5; ++i) bb::services::play_sound(path, false);
    if (!QTest::qWaitFor([&] { return started.load() >= answered; }, 20000)) {
      state.SkipWithError("the alerts did not start");
      break;
    }
    QTest::qWait(200);
    state.counters["rss_growth_mb"] = static_cast<double>(resident_kb() - before) / 1024;
    silence_all();
  }
}
BENCHMARK(five_alerts_memory)->ArgName("six_minutes")->Arg(0)->Arg(1)->Iterations(1);

// From play_sound until the sink's monitor hears `sound`, one sound at a time.
void time_to_first_frame(benchmark::State& state, const QString& sound) {
  for (auto _ : state) {
    int before = finished.load();
    monitor->arm();
    auto start = Clock::now();
    bb::services::play_sound(sound, false);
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

void play_to_first_frame(benchmark::State& state) { time_to_first_frame(state, "preset:system_pop"); }
BENCHMARK(play_to_first_frame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void custom_play_to_first_frame(benchmark::State& state) {
  static const std::filesystem::path tone =
      bb::testing::make_tone(scratch / "custom.wav", {.rate = 48000, .channels = 2, .seconds = 0.5});
  const QString path = QString::fromStdString(tone.string());
  // Decoded once, as the import's preview does.
  int before_first = finished.load();
  bb::services::play_sound(path, false);
  if (!QTest::qWaitFor([&] { return finished.load() > before_first; }, 10000)) {
    state.SkipWithError("the custom sound did not play");
    return;
  }
  time_to_first_frame(state, path);
}
BENCHMARK(custom_play_to_first_frame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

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
  scratch = session.folder();
  QTest::qWait(500);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  bb::services::stop_system_services();
  return 0;
}
