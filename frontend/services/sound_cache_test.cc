// The player's decoded custom sound: one copy, reused until the file or the sound asked for
// changes, and answers on the main thread.
#include "frontend/services/sound_cache.h"

#include <gtest/gtest.h>

#include <QThread>

#include <optional>

#include "frontend/services/recorded_events_test.h"
#include "tests/support/sound_files.h"
#include "tests/support/temp_dir.h"

namespace bb::services {
namespace {

using bb::testing::TempDir;
using bb::testing::Tone;

// Asks for `path` and waits for the answer, which must come on the main thread.
LoadedSound load(const std::filesystem::path& path) {
  std::optional<LoadedSound> answer;
  load_custom_sound(QString::fromStdString(path.string()), [&](LoadedSound loaded) {
    EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    answer = std::move(loaded);
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
  return answer.value_or(std::unexpected(SoundVerdict::unusable));
}

class SoundCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { bb::testing::RecordedEvents::start(); }
  TempDir dir_;
};

TEST_F(SoundCacheTest, OneDecodedCopyServesEveryRequestUntilTheFileOrTheSoundChanges) {
  const std::filesystem::path first = bb::testing::make_tone(dir_ / "first.wav", {.seconds = 1.0});
  const std::filesystem::path second = bb::testing::make_tone(dir_ / "second.aiff", {.seconds = 0.5});

  LoadedSound once = load(first);
  ASSERT_TRUE(once.has_value());
  EXPECT_EQ(once->get(), load(first)->get()) << "decoded again";

  // Replaced with a longer sound under the same name.
  bb::testing::make_tone(dir_ / "replacement.wav", {.seconds = 2.0});
  std::filesystem::rename(dir_ / "replacement.wav", first);
  LoadedSound replaced = load(first);
  ASSERT_TRUE(replaced.has_value());
  EXPECT_NE(replaced->get(), once->get());
  EXPECT_EQ((*replaced)->frames(), 88200u);

  // Another file takes the place of the kept one; going back decodes again.
  ASSERT_TRUE(load(second).has_value());
  LoadedSound again = load(first);
  ASSERT_TRUE(again.has_value());
  EXPECT_NE(again->get(), replaced->get());

  forget_custom_sound();
  EXPECT_NE(load(first)->get(), again->get());
}

TEST_F(SoundCacheTest, AFileTheCheckRefusesIsNeverKept) {
  // Six minutes, set by hand behind the import's back.
  const std::filesystem::path long_sound =
      bb::testing::make_tone(dir_ / "long.wav", {.rate = 8000, .seconds = 360.0});
  EXPECT_EQ(load(long_sound), LoadedSound(std::unexpected(SoundVerdict::too_long)));
  EXPECT_EQ(load(dir_ / "missing.wav"), LoadedSound(std::unexpected(SoundVerdict::unusable)));

  // A file that becomes unreadable is not served from the copy it had.
  const std::filesystem::path tone = bb::testing::make_tone(dir_ / "tone.wav", {});
  ASSERT_TRUE(load(tone).has_value());
  std::filesystem::remove(tone);
  EXPECT_EQ(load(tone), LoadedSound(std::unexpected(SoundVerdict::unusable)));
}

}  // namespace
}  // namespace bb::services
