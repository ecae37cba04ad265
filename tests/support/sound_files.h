// Sound files as users make them, with the tools they have: sox for WAV and AIFF tones (any rate,
// channel count, sample size and length) and LAME for MP3s, written to a file as the lame command
// does or into a pipe as scripts do (then without LAME's Info tag).
#pragma once

#include <filesystem>
#include <string>

namespace bb::testing {

struct Tone {
  int rate = 44100;
  int channels = 1;
  double seconds = 1.0;
  int bits = 16;
  int frequency = 440;
};

// A sine tone at about half of full scale in every channel; the format follows the extension
// (".wav", ".aiff", ".aif").
std::filesystem::path make_tone(const std::filesystem::path& path, const Tone& tone);

struct Mp3 {
  int rate = 44100;
  int channels = 2;
  double seconds = 3.0;
  int bitrate = 128;   // kbit/s, constant
  bool piped = false;  // written to standard output: no Info tag
  int frequency = 440;
};

std::filesystem::path make_mp3(const std::filesystem::path& path, const Mp3& mp3);

}  // namespace bb::testing
