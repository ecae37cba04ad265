/*
 * Checks the validator against files made on the spot: tones written by libsndfile, MP3s encoded
 * from them by the lame program, and copies that are renamed or cut short. One table pairs each
 * file with its expected verdict. Separate tests cover things that are not sound files and the
 * extension rule, which needs no files at all.
 */
#include "frontend/services/sound_validation.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/git_fixture.h"
#include "tests/support/temp_dir.h"

namespace bb {

// GoogleTest finds this by argument-dependent lookup, so it must stand in the namespace of
// SoundVerdict and not in the unnamed one below. Failures then print the number of the verdict.
void PrintTo(SoundVerdict verdict, std::ostream* out) { *out << static_cast<int>(verdict); }

namespace {

using testing::TempDir;

// Gives whole frame counts at the limit: 15.0 s is exactly 120000 frames, and 15.01 s is 120080.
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
  // With no handle to ask, a null pointer makes libsndfile report why the last open failed.
  if (file == nullptr) throw std::runtime_error(sf_strerror(nullptr));
  // Rounds instead of cutting off, so a product just below a whole number does not lose a frame.
  // Zero seconds gives a file with a header and no frames.
  std::vector<short> samples(static_cast<size_t>(std::llround(seconds * kRate)));
  for (size_t i = 0; i < samples.size(); ++i) {
    // A step of 0.2 radians at 8000 Hz is a tone of about 255 Hz, and 4000 stays well inside the
    // 16-bit range.
    samples[i] = static_cast<short>(4000 * std::sin(static_cast<double>(i) * 0.2));
  }
  sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
  return path;
}

std::filesystem::path write_mp3(const TempDir& dir, const std::string& name, double seconds) {
  // The source gets a name of its own beside the result, so several MP3s can share one folder.
  std::filesystem::path source = write_tone(dir / (name + ".source.wav"), Container::wav, seconds);
  testing::must_run({"lame", "--quiet", source.string(), (dir / name).string()});
  return dir / name;
}

// Cuts the file to half its size: the header still declares every frame.
std::filesystem::path truncate_to_half(const std::filesystem::path& path) {
  // A 10 s tone keeps about 5 s of data. Both lengths are under the limit, so the verdict can only
  // come from the missing frames and not from the duration.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
  return path;
}

std::filesystem::path copy_as(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::copy_file(from, to);
  return to;
}

TEST(SoundValidation, AnswersForRealFiles) {
  TempDir dir;
  // Written before the table because several rows copy it: those files have identical content, and
  // only their names can change the verdict.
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
  // The names here all pass the extension rule, so each refusal must come from opening or reading
  // the entry.
  testing::write_file(dir / "text.wav", "this is not audio at all\n");
  std::filesystem::create_directory(dir / "folder.aiff");
  // A FIFO would block a plain open until a writer appears.
  ASSERT_EQ(mkfifo((dir / "pipe.mp3").c_str(), 0600), 0);
  for (const char* name : {"text.wav", "folder.aiff", "pipe.mp3"}) {
    EXPECT_EQ(validate_sound_file((dir / name).string()), SoundVerdict::unusable) << name;
  }
}

TEST(SoundValidation, ExtensionRule) {
  for (const char* name : {"a.mp3", "a.WAV", "/x.y/a.aif", "b.AiFf"}) {
    EXPECT_TRUE(has_sound_file_extension(name)) << name;
  }
  // Among these are an extension that is not the last one, one that belongs to a folder, a name
  // that is nothing but an extension, and a dot with nothing after it.
  for (const char* name : {"a.mp4", "a.wav.txt", "/dir.wav/file", ".mp3", "mp3", "a."}) {
    EXPECT_FALSE(has_sound_file_extension(name)) << name;
  }
}

}  // namespace
}  // namespace bb
