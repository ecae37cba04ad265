// A sound decoded into memory, ready for the audio output: interleaved signed 16-bit samples.
// Decoding uses libsndfile, so WAV, AIFF, MP3, FLAC and Ogg files all play.
#pragma once

#include <QByteArray>

#include <optional>

namespace bb::services {

struct PcmSound {
  int sample_rate = 0;
  int channels = 0;
  QByteArray samples;  // interleaved int16, native byte order
};

// The decoded sound, or nothing when the bytes are not a sound libsndfile can read completely or
// hold no frames.
std::optional<PcmSound> decode_sound(const QByteArray& encoded);

}  // namespace bb::services
