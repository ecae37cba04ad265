/*
 * Generates test audio by running the sox and lame programs through must_run, which throws when a
 * tool fails. make_mp3 builds on make_tone: it writes a temporary WAV, encodes it and removes it.
 */
#include "tests/support/sound_files.h"

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/git_fixture.h"
#include "tests/support/temp_dir.h"

namespace bb::testing {

std::filesystem::path make_tone(const std::filesystem::path& path, const Tone& tone) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.4f", tone.seconds);
  // -n gives sox no input file, so the synth effect supplies the samples; the options before the
  // path describe the output.
  must_run({"sox", "-n", "-r", std::to_string(tone.rate), "-c", std::to_string(tone.channels), "-b",
            std::to_string(tone.bits), path.string(), "synth", seconds, "sine", std::to_string(tone.frequency),
            "vol", "0.5"});
  return path;
}

std::filesystem::path make_mp3(const std::filesystem::path& path, const Mp3& mp3) {
  const std::filesystem::path source = path.string() + ".source.wav";
  make_tone(source, {.rate = mp3.rate, .channels = mp3.channels, .seconds = mp3.seconds, .frequency = mp3.frequency});
  // LAME would lower the rate of a low bitrate on its own; the file keeps the rate asked for.
  char rate[16];
  // lame takes the rate in kHz: 44100 becomes "44.1" and 48000 becomes "48".
  std::snprintf(rate, sizeof rate, "%g", mp3.rate / 1000.0);
  std::vector<std::string> command = {"lame", "--quiet", "--cbr", "-b", std::to_string(mp3.bitrate), "--resample",
                                      rate, source.string()};
  if (mp3.piped) {
    command.push_back("-");
    // must_run returns the encoder's standard output as a string, which can hold any bytes.
    write_file(path, must_run(command));
  } else {
    command.push_back(path.string());
    must_run(command);
  }
  std::filesystem::remove(source);
  return path;
}

}  // namespace bb::testing
