// The check shared by the import and the player, against files made by the tools users have.
#include "frontend/services/sound_file.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/git_fixture.h"
#include "tests/support/sound_files.h"
#include "tests/support/temp_dir.h"

namespace bb {

void PrintTo(SoundVerdict verdict, std::ostream* out) { *out << static_cast<int>(verdict); }

namespace {

using testing::Mp3;
using testing::TempDir;
using testing::Tone;

constexpr int kRate = 8000;

enum class Container { wav, aiff };

// Writes a 16-bit mono tone of `seconds` through libsndfile.
std::filesystem::path write_tone(const std::filesystem::path& path, Container container,
                                 double seconds) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 1;
  info.format = (container == Container::wav ? SF_FORMAT_WAV : SF_FORMAT_AIFF) | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) throw std::runtime_error(sf_strerror(nullptr));
  std::vector<short> samples(static_cast<size_t>(std::llround(seconds * kRate)));
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<short>(4000 * std::sin(static_cast<double>(i) * 0.2));
  }
  sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
  return path;
}

std::filesystem::path write_mp3(const TempDir& dir, const std::string& name, double seconds) {
  std::filesystem::path source = write_tone(dir / (name + ".source.wav"), Container::wav, seconds);
  testing::must_run({"lame", "--quiet", source.string(), (dir / name).string()});
  return dir / name;
}

// Cuts the file to half its size: the header still declares every frame.
std::filesystem::path truncate_to_half(const std::filesystem::path& path) {
  std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
  return path;
}

std::filesystem::path copy_as(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::copy_file(from, to);
  return to;
}

TEST(SoundValidation, AnswersForRealFiles) {
  TempDir dir;
  std::filesystem::path one_second = write_tone(dir / "tone.wav", Container::wav, 1.0);
  struct Case {
    std::string what;
    std::filesystem::path path;
    SoundVerdict expected;
  };
  const std::vector<Case> cases = {
      {"wav", one_second, SoundVerdict::usable},
      {"aiff", write_tone(dir / "tone.aiff", Container::aiff, 1.0), SoundVerdict::usable},
      {"aif", write_tone(dir / "tone.aif", Container::aiff, 2.5), SoundVerdict::usable},
      {"upper-case extension", copy_as(one_second, dir / "TONE.WAV"), SoundVerdict::usable},
      {"mixed-case extension", copy_as(one_second, dir / "tone.Wav"), SoundVerdict::usable},
      {"mp3", write_mp3(dir, "tone.mp3", 2.0), SoundVerdict::usable},
      {"exactly 15.0 s", write_tone(dir / "limit.wav", Container::wav, 15.0),
       SoundVerdict::usable},
      {"15.01 s", write_tone(dir / "over.wav", Container::wav, 15.01), SoundVerdict::too_long},
      {"15.1 s aiff", write_tone(dir / "over.aiff", Container::aiff, 15.1),
       SoundVerdict::too_long},
      {"16 s mp3", write_mp3(dir, "long.mp3", 16.0), SoundVerdict::too_long},
      {"truncated wav", truncate_to_half(write_tone(dir / "cut.wav", Container::wav, 10.0)),
       SoundVerdict::unusable},
      {"truncated aiff", truncate_to_half(write_tone(dir / "cut.aiff", Container::aiff, 10.0)),
       SoundVerdict::unusable},
      {"no frames", write_tone(dir / "empty.wav", Container::wav, 0.0), SoundVerdict::unusable},
      {"wrong extension", copy_as(one_second, dir / "tone.flac"), SoundVerdict::unusable},
      {"no extension", copy_as(one_second, dir / "tone"), SoundVerdict::unusable},
      {"name that is only an extension", copy_as(one_second, dir / ".wav"),
       SoundVerdict::unusable},
      {"missing file", dir / "missing.wav", SoundVerdict::unusable},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validate_sound_file(c.path.string()), c.expected) << c.what;
  }
}

TEST(SoundValidation, RefusesWhatIsNotASoundFile) {
  TempDir dir;
  testing::write_file(dir / "text.wav", "this is not audio at all\n");
  std::filesystem::create_directory(dir / "folder.aiff");
  // A FIFO would block a plain open until a writer appears.
  ASSERT_EQ(mkfifo((dir / "pipe.mp3").c_str(), 0600), 0);
  for (const char* name : {"text.wav", "folder.aiff", "pipe.mp3"}) {
    EXPECT_EQ(validate_sound_file((dir / name).string()), SoundVerdict::unusable) << name;
  }
}

// LAME writes an Info tag with the exact length into a file, none into a pipe; without it the
// length libsndfile reports for 44.1 kHz is an estimate from the file size.
TEST(SoundValidation, Mp3FilesMadeByLameAreAcceptedAndDecodedToTheirRealEnd) {
  TempDir dir;
  for (int rate : {44100, 48000}) {
    for (int bitrate : {64, 128, 320}) {
      for (bool piped : {false, true}) {
        const std::string name = std::to_string(rate) + "_" + std::to_string(bitrate) + (piped ? "_piped" : "") + ".mp3";
        SCOPED_TRACE(name);
        const std::filesystem::path mp3 =
            testing::make_mp3(dir / name, {.rate = rate, .seconds = 1.0, .bitrate = bitrate, .piped = piped});
        EXPECT_EQ(validate_sound_file(mp3.string()), SoundVerdict::usable);
        std::expected<DecodedSound, SoundVerdict> decoded = decode_sound_file(mp3.string());
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->sample_rate, rate);
        EXPECT_EQ(decoded->channels, 2);
        // The encoder's delay and padding stay in an untagged file: at most a few MPEG frames.
        EXPECT_NEAR(static_cast<double>(decoded->frames()) / rate, 1.0, 0.06);
      }
    }
  }
  // Longer than allowed, with and without the tag; and half of a tagged file, which still claims
  // the whole length.
  EXPECT_EQ(validate_sound_file(testing::make_mp3(dir / "long.mp3", {.seconds = 16.0}).string()), SoundVerdict::too_long);
  EXPECT_EQ(validate_sound_file(testing::make_mp3(dir / "long_piped.mp3", {.seconds = 16.0, .piped = true}).string()),
            SoundVerdict::too_long);
  EXPECT_EQ(validate_sound_file(truncate_to_half(testing::make_mp3(dir / "cut.mp3", {.seconds = 10.0})).string()),
            SoundVerdict::unusable);
}

// The output takes one or two channels at up to 384 kHz: wider sounds are mixed down, so what
// the check accepts the player can play.
TEST(SoundValidation, SoundsOfManyChannelsAreMixedDownAndRatesTheOutputCannotTakeAreRefused) {
  TempDir dir;
  struct Case {
    Tone tone;
    const char* name;
    int channels;
  };
  const std::vector<Case> cases = {
      {{.rate = 22050, .channels = 1}, "mono_22k.wav", 1},
      {{.rate = 44100, .channels = 2, .bits = 24}, "stereo.aiff", 2},
      {{.rate = 48000, .channels = 3}, "three.wav", 1},
      {{.rate = 48000, .channels = 9}, "nine.wav", 1},
      // 68.7 MB, longer in bytes than any sound the player used to read.
      {{.rate = 192000, .channels = 8, .seconds = 14.9, .bits = 24}, "eight_192k.wav", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = testing::make_tone(dir / c.name, c.tone);
    EXPECT_EQ(validate_sound_file(path.string()), SoundVerdict::usable);
    std::expected<DecodedSound, SoundVerdict> decoded = decode_sound_file(path.string());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->channels, c.channels);
    EXPECT_EQ(decoded->sample_rate, c.tone.rate);
    EXPECT_EQ(decoded->frames(), static_cast<uint64_t>(std::llround(c.tone.seconds * c.tone.rate)));
    // The tone is at half of full scale in every channel, and stays so after mixing.
    const auto [low, high] = std::minmax_element(decoded->samples.begin(), decoded->samples.end());
    EXPECT_NEAR(*high, 16384, 400);
    EXPECT_NEAR(*low, -16384, 400);
  }
  EXPECT_EQ(validate_sound_file(testing::make_tone(dir / "fast.wav", {.rate = 400000}).string()), SoundVerdict::unusable);
}

TEST(SoundValidation, AMixedDownSoundIsAsLoudAsItsLoudestChannel) {
  TempDir dir;
  // Eight channels, a tone at a quarter of full scale in the third only.
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 8;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  const std::filesystem::path path = dir / "one_of_eight.wav";
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  std::vector<short> frames(kRate * 8, 0);
  for (size_t i = 0; i < kRate; ++i) frames[i * 8 + 2] = static_cast<short>(8192 * std::sin(static_cast<double>(i) * 0.2));
  sf_writef_short(file, frames.data(), kRate);
  sf_close(file);

  std::expected<DecodedSound, SoundVerdict> decoded = decode_sound_file(path.string());
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->channels, 1);
  EXPECT_NEAR(*std::max_element(decoded->samples.begin(), decoded->samples.end()), 8192, 40);
}

TEST(SoundValidation, ExtensionRule) {
  for (const char* name : {"a.mp3", "a.WAV", "/x.y/a.aif", "b.AiFf"}) {
    EXPECT_TRUE(has_sound_file_extension(name)) << name;
  }
  for (const char* name : {"a.mp4", "a.wav.txt", "/dir.wav/file", ".mp3", "mp3", "a."}) {
    EXPECT_FALSE(has_sound_file_extension(name)) << name;
  }
}

}  // namespace
}  // namespace bb
