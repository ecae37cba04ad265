/*
 * Turns an encoded sound in memory into interleaved 16-bit samples. decode_sound gives libsndfile
 * a table of reader callbacks, which share one MemoryReader and its read position, then pulls
 * frames until none are left. A failed open or a decoding error gives no sound at all.
 */
#include "frontend/services/pcm_sound.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace bb::services {
namespace {

// libsndfile reads the encoded bytes through these callbacks; the sound is always decoded from
// a copy in memory, so a file changing on disk during playback cannot disturb it.
struct MemoryReader {
  const QByteArray* bytes;
  sf_count_t position = 0;
};

sf_count_t reader_length(void* user) { return static_cast<MemoryReader*>(user)->bytes->size(); }

sf_count_t reader_seek(sf_count_t offset, int whence, void* user) {
  auto* reader = static_cast<MemoryReader*>(user);
  sf_count_t base = whence == SEEK_CUR ? reader->position : whence == SEEK_END ? reader->bytes->size() : 0;
  // The position stays between 0 and the size, so reader_read copies from inside the bytes: with
  // 100 bytes, SEEK_END and -10 give 90, SEEK_END and 5 give 100.
  reader->position = std::clamp<sf_count_t>(base + offset, 0, static_cast<sf_count_t>(reader->bytes->size()));
  return reader->position;
}

sf_count_t reader_read(void* destination, sf_count_t count, void* user) {
  auto* reader = static_cast<MemoryReader*>(user);
  sf_count_t available = std::min<sf_count_t>(count, reader->bytes->size() - reader->position);
  if (available <= 0) return 0;
  std::memcpy(destination, reader->bytes->constData() + reader->position, static_cast<size_t>(available));
  reader->position += available;
  return available;
}

sf_count_t reader_write(const void*, sf_count_t, void*) { return 0; }

sf_count_t reader_tell(void* user) { return static_cast<MemoryReader*>(user)->position; }

struct SoundFileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};

}  // namespace

std::optional<PcmSound> decode_sound(const QByteArray& encoded) {
  SF_VIRTUAL_IO io{reader_length, reader_seek, reader_read, reader_write, reader_tell};
  MemoryReader reader{&encoded};
  SF_INFO info{};
  // The decoder calls back into reader until it is closed; reader is declared first, so it is
  // destroyed after file. info starts zeroed because libsndfile expects a zero format when
  // reading.
  std::unique_ptr<SNDFILE, SoundFileCloser> file(sf_open_virtual(&io, SFM_READ, &info, &reader));
  if (!file || info.samplerate <= 0 || info.channels <= 0 || info.channels > 8) return std::nullopt;

  PcmSound sound{info.samplerate, info.channels, {}};
  constexpr sf_count_t kFramesPerRead = 4096;
  std::vector<short> chunk(static_cast<size_t>(kFramesPerRead * info.channels));
  for (;;) {
    sf_count_t frames = sf_readf_short(file.get(), chunk.data(), kFramesPerRead);
    if (frames <= 0) break;
    // A frame holds one sample per channel: a full stereo read adds 4096 * 2 * 2 = 16384 bytes,
    // and a short read adds just the part it filled.
    sound.samples.append(reinterpret_cast<const char*>(chunk.data()),
                         static_cast<qsizetype>(frames * info.channels * sizeof(short)));
  }
  // A decoder error part-way (a corrupt frame) leaves the sound unusable rather than cut short.
  if (sf_error(file.get()) != SF_ERR_NO_ERROR || sound.samples.isEmpty()) return std::nullopt;
  return sound;
}

}  // namespace bb::services
