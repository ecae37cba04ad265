// A sound decoded into what the audio output plays: interleaved signed 16-bit samples in one or
// two channels. Plain C++, shared by the check before an import and by the player, so that what
// one accepts the other plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bb {

inline constexpr double kLongestSoundSeconds = 15.0;
// The highest rate the sound server takes (PulseAudio's and PipeWire's limit).
inline constexpr int kHighestSampleRate = 384000;

struct DecodedSound {
  int sample_rate = 0;
  int channels = 0;  // 1 or 2
  std::vector<int16_t> samples;

  uint64_t frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
};

// Gathers a decoder's output frame by frame. More than two channels are mixed down to one, then
// raised to the loudest source channel's peak, so a file with sound in only some of its channels
// is not played quieter. Stops taking frames once they are longer than the longest allowed sound.
class SoundCollector {
 public:
  // With `keep_samples` false only the frames are counted (the check before an import).
  SoundCollector(int sample_rate, int source_channels, bool keep_samples);

  // Makes room for the frames the file claims, up to the longest allowed sound, so the samples
  // are gathered in one allocation rather than in ever larger copies.
  void expect(uint64_t frames);

  // Adds `frames` interleaved frames of the source's channels. False once the frames added so
  // far last longer than allowed; nothing more is taken then.
  bool add(const int16_t* interleaved, size_t frames);

  uint64_t frames() const { return frames_; }
  bool too_long() const;

  // The collected sound; call once, at the end.
  DecodedSound finish();

 private:
  int source_channels_;
  bool keep_samples_;
  uint64_t frames_ = 0;
  int source_peak_ = 0;
  int mixed_peak_ = 0;
  DecodedSound sound_;
};

}  // namespace bb
