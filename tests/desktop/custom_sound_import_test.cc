// Custom sounds made by the tools users have, imported through the real engine and the desktop
// bridge and heard at PulseAudio's null sink: what the import accepts, the player plays.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <span>

#include "tests/desktop/desktop_harness.h"
#include "tests/support/desktop_session.h"
#include "tests/support/sound_files.h"
#include "tests/support/temp_dir.h"

namespace bb::testing {
namespace {

constexpr int kToneFrequency = 600;  // far below the default tone's 1318 Hz
constexpr int kRecordingRate = 44100;

// The frequency of the sound in `samples`, from the zero crossings inside the 10 ms windows that
// hold sound (a moment of silence from the server on a busy machine does not count); 0 for silence.
double heard_frequency(const std::vector<int16_t>& samples) {
  constexpr size_t kWindow = kRecordingRate / 100;
  int crossings = 0;
  size_t sounding_windows = 0;
  for (size_t start = 0; start + kWindow <= samples.size(); start += kWindow) {
    auto window = std::span(samples).subspan(start, kWindow);
    if (std::ranges::none_of(window, [](int16_t sample) { return std::abs(sample) > 2000; })) continue;
    ++sounding_windows;
    for (size_t i = 1; i < window.size(); ++i) crossings += (window[i - 1] < 0) != (window[i] < 0) ? 1 : 0;
  }
  return sounding_windows == 0 ? 0 : crossings / 2.0 / (sounding_windows * 0.01);
}

std::string stored_sound_path(const DesktopHarness& harness) {
  QFile file(QString::fromStdString((harness.data_directory() / "state.json").string()));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object().value("sound_path").toString().toStdString();
}

// Asks the sound server on another thread: the main thread keeps feeding the sound meanwhile.
bool nothing_playing() {
  std::future<bool> answer =
      std::async(std::launch::async, [] { return run_command("pactl list short sink-inputs").empty(); });
  while (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) QTest::qWait(5);
  return answer.get();
}

TEST(CustomSoundImport, FilesMadeByUsersToolsAreImportedAndHeard) {
  DesktopSession session({.sound_server = true});
  TempDir sounds;
  const std::vector<std::filesystem::path> files = {
      make_mp3(sounds / "lame 44.1 kHz.mp3", {.rate = 44100, .seconds = 1.0, .piped = true, .frequency = kToneFrequency}),
      make_mp3(sounds / "lame 48 kHz.mp3", {.rate = 48000, .seconds = 1.0, .frequency = kToneFrequency}),
      make_tone(sounds / "mono 22.05 kHz.wav", {.rate = 22050, .seconds = 1.0, .frequency = kToneFrequency}),
      make_tone(sounds / "tone.aiff", {.rate = 44100, .channels = 2, .seconds = 1.0, .frequency = kToneFrequency}),
      make_tone(sounds / "nine channels.wav", {.rate = 48000, .channels = 9, .seconds = 1.0, .frequency = kToneFrequency}),
      make_tone(sounds / "eight channels 192 kHz.wav",
                {.rate = 192000, .channels = 8, .seconds = 1.0, .bits = 24, .frequency = kToneFrequency}),
  };
  DesktopHarness harness;
  desktop::Controller& controller = harness.controller();
  ASSERT_TRUE(harness.wait_for([&] { return !controller.state().isEmpty(); }));

  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::string before = stored_sound_path(harness);
    SinkRecorder recorder(session.folder() / "heard.raw");
    controller.send_to_core({{"type", "set_sound"}, {"path", QString::fromStdString(file.string())}});
    ASSERT_TRUE(harness.wait_for([&] { return stored_sound_path(harness) != before; }))
        << QJsonDocument(controller.state()).toJson().toStdString();
    // The import plays the new sound once, as a preview.
    ASSERT_TRUE(harness.wait_for([] { return !nothing_playing(); }, std::chrono::seconds(10)));
    ASSERT_TRUE(harness.wait_for(nothing_playing, std::chrono::seconds(10)));
    const std::vector<int16_t> heard = recorder.stop();
    EXPECT_EQ(controller.state().value("error").toString(), "") << "the player fell back";
    EXPECT_NEAR(heard_frequency(heard), kToneFrequency, 60);
    EXPECT_EQ(read_file(stored_sound_path(harness)), read_file(file));
  }
}

}  // namespace
}  // namespace bb::testing
