/*
 * Collects decoded audio blocks, limits their total length and mixes wide sources down to one
 * channel. The calls run in order: expect may reserve space, add takes each block, and finish
 * applies the gain and gives the samples away.
 */
#include "frontend/services/decoded_sound.h"

#include <algorithm>
#include <cstdlib>

namespace bb {

SoundCollector::SoundCollector(int sample_rate, int source_channels, bool keep_samples)
    : source_channels_(source_channels), keep_samples_(keep_samples) {
  sound_.sample_rate = sample_rate;
  // Stereo stays stereo; anything wider has no channel layout every output shares.
  sound_.channels = source_channels <= 2 ? source_channels : 1;
}

bool SoundCollector::too_long() const {
  // Exactly the limit is still allowed: at 44100 Hz, 661500 frames pass and 661501 do not. The
  // sample rate must be above zero.
  return static_cast<double>(frames_) / sound_.sample_rate > kLongestSoundSeconds;
}

void SoundCollector::expect(uint64_t frames) {
  if (!keep_samples_) return;
  const auto longest = static_cast<uint64_t>(kLongestSoundSeconds * sound_.sample_rate) + 1;
  sound_.samples.reserve(static_cast<size_t>(std::min(frames, longest)) * static_cast<size_t>(sound_.channels));
}

bool SoundCollector::add(const int16_t* interleaved, size_t frames) {
  if (too_long()) return false;
  frames_ += frames;
  // The block that crosses the limit is counted but none of it is stored, and the check above then
  // refuses every later block.
  if (too_long()) return false;
  if (!keep_samples_) return true;
  const size_t channels = static_cast<size_t>(source_channels_);
  if (source_channels_ <= 2) {
    sound_.samples.insert(sound_.samples.end(), interleaved, interleaved + frames * channels);
    return true;
  }
  for (size_t frame = 0; frame < frames; ++frame) {
    const int16_t* first = interleaved + frame * channels;
    int64_t sum = 0;
    for (size_t channel = 0; channel < channels; ++channel) {
      sum += first[channel];
      source_peak_ = std::max(source_peak_, std::abs(static_cast<int>(first[channel])));
    }
    const auto mixed = static_cast<int16_t>(sum / static_cast<int64_t>(channels));
    mixed_peak_ = std::max(mixed_peak_, std::abs(static_cast<int>(mixed)));
    sound_.samples.push_back(mixed);
  }
  return true;
}

DecodedSound SoundCollector::finish() {
  // Both peaks stay 0 for mono and stereo, which are left as they are, and silence must not divide
  // by zero. One of four channels at 8000 mixes to 2000; the gain of 4 brings it back to 8000.
  if (mixed_peak_ > 0 && source_peak_ > mixed_peak_) {
    const double gain = static_cast<double>(source_peak_) / mixed_peak_;
    for (int16_t& sample : sound_.samples) {
      sample = static_cast<int16_t>(std::clamp(sample * gain, -32768.0, 32767.0));
    }
  }
  return std::move(sound_);
}

}  // namespace bb
