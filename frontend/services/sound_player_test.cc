// Sounds against a real PulseAudio server with a null sink, recorded back from its monitor.
#include "frontend/services/sound_player.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileDialog>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <set>

#include "frontend/desktop/catalog.h"
#include "frontend/services/sound_file.h"
#include "frontend/services/preset_tones.h"
#include "frontend/services/recorded_events_test.h"
#include "frontend/services/system_services.h"
#include "tests/support/desktop_session.h"
#include "tests/support/sound_files.h"

namespace bb::services {
namespace {

using bb::testing::DesktopSession;
using bb::testing::RecordedEvents;
using bb::testing::SinkRecorder;

// Shared by every case in which the requested sound cannot start: a corrupt file, a missing file,
// an unknown preset, and a preset with no server to play on. Only the length limit and a failing
// default tone have messages of their own.
const char* const kCannotStart = "声音文件不可读、已损坏或格式不支持，已改用默认提示音";

// The sound events, in order; the services' other reports arrive in between.
std::vector<QJsonObject> sound_events() {
  // Keeps the recorded order, so comparing the whole list checks sequence and count together: an
  // extra error or a second start fails the test just as a missing one does.
  std::vector<QJsonObject> events;
  for (const QJsonObject& event : RecordedEvents::all()) {
    if (event.value("type").toString().startsWith("sound_")) events.push_back(event);
  }
  return events;
}

// Runs the real services against a sound server private to the session. Each test begins with an
// empty record, because the set-up waits for "system_ready" and then clears what was recorded so
// far.
class SoundPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Recording has to be running before the services start, or "system_ready" could pass
    // unrecorded and the wait below would fail.
    RecordedEvents::start();
    start_system_services();
    ASSERT_TRUE(RecordedEvents::wait_for("system_ready"));
    RecordedEvents::clear();
  }
  // Stopping twice is harmless, since the second call finds the services inactive and returns. The
  // shutdown test relies on this when it stops them itself.
  void TearDown() override { stop_system_services(); }

  DesktopSession session_{{.sound_server = true}};
};

// Root mean square, a measure of loudness that silence keeps at zero. Samples 300 and -400 give
// sqrt((90000 + 160000) / 2), about 354. An empty recording counts as 0 instead of dividing by
// zero, so it fails the loudness check rather than passing as NaN.
double rms(const std::vector<int16_t>& samples) {
  double sum = 0;
  for (int16_t sample : samples) sum += static_cast<double>(sample) * sample;
  return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

TEST_F(SoundPlayerTest, APresetPlaysToTheSinkAndReportsStartAndSuccess) {
  // The recorder is created before the request so that the start of the tone is captured too.
  SinkRecorder recorder(session_.folder() / "recorded.raw");
  play_sound("preset:system_ping", false);
  ASSERT_TRUE(RecordedEvents::wait_for("sound_finished"));
  std::vector<int16_t> recorded = recorder.stop();

  EXPECT_EQ(sound_events(),
            (std::vector<QJsonObject>{{{"type", "sound_started"}, {"preview", false}, {"default", 0}},
                                      {{"type", "sound_finished"}, {"preview", false}, {"default", 0}, {"success", true}}}));
  // The ping peaks at 70 % of full scale and rings for most of a second.
  EXPECT_GT(rms(recorded), 500.0) << recorded.size() << " samples";
}

TEST_F(SoundPlayerTest, TheEmptySoundTextPlaysTheDefaultTone) {
  // Asks with preview set, unlike the test above, so both values of the flag are seen to come back
  // in the events.
  play_sound("", true);
  ASSERT_TRUE(RecordedEvents::wait_for("sound_finished"));
  EXPECT_EQ(sound_events(),
            (std::vector<QJsonObject>{{{"type", "sound_started"}, {"preview", true}, {"default", 1}},
                                      {{"type", "sound_finished"}, {"preview", true}, {"default", 1}, {"success", true}}}));
}

TEST_F(SoundPlayerTest, ASoundThatCannotStartFallsBackToTheDefaultTone) {
  bb::testing::write_file(session_.folder() / "corrupt.wav", "RIFF\x10\0\0\0WAVEfmt garbage that is no sound");
  const QString missing = QString::fromStdString((session_.folder() / "deleted.mp3").string());
  const QString corrupt = QString::fromStdString((session_.folder() / "corrupt.wav").string());
  for (const QString& sound : {corrupt, missing, QString("preset:no_such_tone")}) {
    SCOPED_TRACE(sound.toStdString());
    // Without this, the "sound_finished" of the previous round would satisfy the wait at once and
    // the comparison would see events of two rounds.
    RecordedEvents::clear();
    play_sound(sound, true);
    ASSERT_TRUE(RecordedEvents::wait_for("sound_finished"));
    // One error comes first, then a complete playback with "default" at 1: the events describe the
    // tone that is heard, not the sound that was asked for.
    EXPECT_EQ(sound_events(),
              (std::vector<QJsonObject>{
                  {{"type", "sound_error"}, {"message", kCannotStart}},
                  {{"type", "sound_started"}, {"preview", true}, {"default", 1}},
                  {{"type", "sound_finished"}, {"preview", true}, {"default", 1}, {"success", true}}}));
  }
}

TEST_F(SoundPlayerTest, ACustomFilePlaysFromACopy) {
  // Borrows the bytes of the default tone as a convenient valid sound. Played through a path it
  // counts as custom, so "default" must stay 0 although the audio is the same.
  QFile tone(default_tone_resource());
  ASSERT_TRUE(tone.open(QIODevice::ReadOnly));
  std::filesystem::path path = session_.folder() / "custom.WAV";
  bb::testing::write_file(path, tone.readAll().toStdString());
  play_sound(QString::fromStdString(path.string()), false);
  ASSERT_TRUE(RecordedEvents::wait_for("sound_started"));
  // The file may go away once playing has started.
  std::filesystem::remove(path);
  ASSERT_TRUE(RecordedEvents::wait_for("sound_finished"));
  // Success together with "default" 0 shows that losing the file neither cut the playback short
  // nor switched it to the default tone.
  EXPECT_EQ(sound_events().back(),
            QJsonObject({{"type", "sound_finished"}, {"preview", false}, {"default", 0}, {"success", true}}));
}

// The stream runs dry between feeds when the main thread is busy, and then waits for a full
// buffer before it plays on: the last frames must still reach it, and the sound must end.
TEST_F(SoundPlayerTest, ASoundEndsEvenWhenTheMainThreadKeepsItWaiting) {
  // The handler sleeps for 150 ms but is due every 30 ms, so the timer has expired again whenever
  // it returns. The event loop gets only short turns between sleeps, and feeding the stream has to
  // manage with those.
  QTimer busy;
  busy.setInterval(30);
  QObject::connect(&busy, &QTimer::timeout, [] { QThread::msleep(150); });
  busy.start();
  play_sound("preset:system_ping", false);
  ASSERT_TRUE(RecordedEvents::wait_for("sound_finished", 1, 20000));
  // Ending is not enough: a playback given up because the stream ran dry would also report
  // "sound_finished", but without success.
  EXPECT_TRUE(RecordedEvents::of_type("sound_finished")[0].value("success").toBool());
}

// Set by hand, or replaced after its import: the player refuses what the import would have.
TEST_F(SoundPlayerTest, AFileLongerThanTheLimitIsRefusedAndTheDefaultTonePlays) {
  // 360 s at 8000 frames a second makes 2,880,000 frames, 24 times the 15 second limit. The low
  // rate keeps such a long file small.
  const std::filesystem::path six_minutes =
      bb::testing::make_tone(session_.folder() / "long.wav", {.rate = 8000, .seconds = 360.0});
  play_sound(QString::fromStdString(six_minutes.string()), false);
  ASSERT_TRUE(RecordedEvents::wait_for("sound_finished"));
  // The message names the length instead of the general failure, while the fallback runs as for
  // any other sound that cannot play.
  EXPECT_EQ(sound_events(),
            (std::vector<QJsonObject>{
                {{"type", "sound_error"}, {"message", "声音文件超过 15 秒，已改用默认提示音"}},
                {{"type", "sound_started"}, {"preview", false}, {"default", 1}},
                {{"type", "sound_finished"}, {"preview", false}, {"default", 1}, {"success", true}}}));
}

// Covers three states at once: a tone already playing, a custom file still on its way, and a
// request made after the stop. None of them may report anything further.
TEST_F(SoundPlayerTest, ShutdownStopsPlayingSoundsSilently) {
  const std::filesystem::path custom = bb::testing::make_tone(session_.folder() / "custom.wav", {.seconds = 5.0});
  play_sound("preset:system_submarine", false);
  ASSERT_TRUE(RecordedEvents::wait_for("sound_started"));
  // Still being decoded when the services stop.
  play_sound(QString::fromStdString(custom.string()), false);
  stop_system_services();
  play_sound("", false);
  // The preset tones last less than 1.5 seconds, as the last test in this file checks, so a tone
  // that had kept playing would have reported its end within this wait.
  QTest::qWait(1500);
  EXPECT_EQ(RecordedEvents::types(), QStringList({"sound_started"}));
}

// Each test runs in its own process, so the sound system here has never seen a server.
TEST(SoundWithoutServer, EveryFallbackEndsInTheDefaultToneFailingForGood) {
  DesktopSession session({});
  // Points the PulseAudio client at a socket that does not exist, so that a server running on the
  // test machine cannot be picked up. It must be set before the services start and first look for
  // one.
  setenv("PULSE_SERVER", ("unix:" + (session.folder() / "no_server").string()).c_str(), 1);
  RecordedEvents::start();
  start_system_services();
  ASSERT_TRUE(RecordedEvents::wait_for("system_ready"));
  RecordedEvents::clear();
  play_sound("preset:system_tink", false);
  // The first error is for the preset, the second for the default tone tried in its place.
  ASSERT_TRUE(RecordedEvents::wait_for("sound_error", 2));
  // Leaves time for a stray third event, such as another retry or a "sound_started", to show up in
  // the comparison.
  QTest::qWait(100);
  EXPECT_EQ(sound_events(),
            (std::vector<QJsonObject>{{{"type", "sound_error"}, {"message", kCannotStart}},
                                      {{"type", "sound_error"}, {"message", "默认提示音暂时无法播放，请检查系统音频输出"}}}));
  stop_system_services();
}

TEST(SoundImportPanel, OffersTheFourExtensionsAndPostsTheChosenFile) {
  DesktopSession session({});
  RecordedEvents::start();
  start_system_services();
  ASSERT_TRUE(RecordedEvents::wait_for("system_ready"));
  std::filesystem::path chosen = session.folder() / "my tone.aif";
  // Four bytes are no playable sound, yet the path is expected to be posted: the panel passes on
  // the choice without judging the content. The space in the name checks that the path arrives
  // unaltered.
  bb::testing::write_file(chosen, "FORM");
  run_system_action("choose_sound");
  QFileDialog* dialog = nullptr;
  // The panel is looked for by object name among the top-level widgets, and polled for because it
  // need not be visible when the action returns.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->objectName() == "choose_sound_dialog" && widget->isVisible()) dialog = qobject_cast<QFileDialog*>(widget);
    }
    return dialog != nullptr;
  }));
  EXPECT_EQ(dialog->windowTitle(), BBLL("导入自定义声音"));
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
  QString filter = dialog->nameFilters().join(" ");
  for (const char* pattern : {"*.mp3", "*.wav", "*.aiff", "*.aif"}) EXPECT_TRUE(filter.contains(pattern)) << pattern;
  dialog->selectFile(QString::fromStdString(chosen.string()));
  // QFileDialog makes accept() protected, while it is public in QDialog. The call is virtual, so
  // it still runs the file dialog's own version.
  static_cast<QDialog*>(dialog)->accept();  // what the panel's open button does
  ASSERT_TRUE(RecordedEvents::wait_for("set_sound"));
  EXPECT_EQ(RecordedEvents::of_type("set_sound")[0].value("path").toString(), QString::fromStdString(chosen.string()));
  stop_system_services();
}

TEST(PresetTones, FourteenShortDistinctTonesAreCompiledIn) {
  QStringList resources{default_tone_resource()};
  for (const QString& key : preset_tone_keys()) resources.append(preset_tone_resource(key));
  // The default tone plus 13 presets.
  ASSERT_EQ(resources.size(), 14);
  // Holds decoded samples rather than file bytes, so two files that differ only in their headers
  // would still count as the same tone.
  std::set<QByteArray> distinct;
  for (const QString& resource : resources) {
    SCOPED_TRACE(resource.toStdString());
    QFile file(resource);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    std::expected<DecodedSound, SoundVerdict> sound = decode_sound_bytes(std::string_view(bytes.constData(), bytes.size()));
    ASSERT_TRUE(sound.has_value());
    // Frames over rate, whatever the channel count: 22050 frames at 44100 Hz last 0.5 s.
    double seconds = static_cast<double>(sound->frames()) / sound->sample_rate;
    EXPECT_GT(seconds, 0.1);
    EXPECT_LT(seconds, 1.5);
    distinct.insert(QByteArray(reinterpret_cast<const char*>(sound->samples.data()),
                               static_cast<qsizetype>(sound->samples.size() * sizeof(int16_t))));
  }
  EXPECT_EQ(distinct.size(), 14u);
  // A key in the right form that names no tone gives an empty resource path, not some other tone.
  EXPECT_TRUE(preset_tone_resource("preset:system_glass").isEmpty());
}

}  // namespace
}  // namespace bb::services
