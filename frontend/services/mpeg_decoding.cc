/*
 * Decodes an MPEG audio descriptor into signed 16-bit samples through libmpg123. decode_mpeg opens
 * a handle, learns the stream's rate and channel count, pins the output to them, then passes chunk
 * after chunk to a SoundCollector until the stream ends or is refused. The length reported before
 * decoding serves twice: as a size estimate for the collector and as the figure the decoded total
 * is checked against.
 */
#include "frontend/services/mpeg_decoding.h"

#include <mpg123.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace bb {
namespace {

constexpr uint64_t kMpegFrameSamples = 1152;
constexpr size_t kFramesPerRead = 4096;

struct HandleCloser {
  void operator()(mpg123_handle* handle) const {
    mpg123_close(handle);  // leaves the descriptor open: it belongs to the caller
    mpg123_delete(handle);
  }
};
using Handle = std::unique_ptr<mpg123_handle, HandleCloser>;

// Returns null when the library gives no handle, or when the descriptor cannot be rewound (a pipe,
// for instance) or opened. The library is initialised once per process, whichever thread comes
// first.
Handle open_handle(int fd) {
  static std::once_flag initialized;
  std::call_once(initialized, [] { mpg123_init(); });
  Handle handle(mpg123_new(nullptr, nullptr));
  if (!handle) return nullptr;
  // Gapless: the encoder's delay and padding, named in a LAME tag, are not part of the sound.
  mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
  if (::lseek(fd, 0, SEEK_SET) != 0 || mpg123_open_fd(handle.get(), fd) != MPG123_OK) return nullptr;
  return handle;
}

// The output format is announced again after it was fixed; a stream whose frames change rate or
// channels part-way is damaged.
bool same_format(mpg123_handle* handle, long rate, int channels) {
  long now_rate = 0;
  int now_channels = 0;
  int encoding = 0;
  return mpg123_getformat(handle, &now_rate, &now_channels, &encoding) == MPG123_OK && now_rate == rate &&
         now_channels == channels;
}

}  // namespace

// The two terms meet at 230400 frames: 100000 reported frames allow 2304 either way, 1000000 allow
// 10000.
uint64_t mpeg_length_tolerance(uint64_t reported_frames) {
  return std::max(2 * kMpegFrameSamples, reported_frames / 100);
}

std::expected<DecodedSound, SoundVerdict> decode_mpeg(int fd, bool keep_samples) {
  Handle handle = open_handle(fd);
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  if (!handle || mpg123_getformat(handle.get(), &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
      channels <= 0) {
    return std::unexpected(SoundVerdict::unusable);
  }
  // Clearing every accepted format first leaves the one set next as the sole choice, so the bytes
  // read below really are int16_t.
  mpg123_format_none(handle.get());
  if (mpg123_format(handle.get(), rate, channels, MPG123_ENC_SIGNED_16) != MPG123_OK) {
    return std::unexpected(SoundVerdict::unusable);
  }
  // Zero or a negative value means the length is not known; the estimate and the final comparison
  // are then both skipped.
  const off_t reported = mpg123_length(handle.get());

  SoundCollector collector(static_cast<int>(rate), channels, keep_samples);
  if (reported > 0) {
    collector.expect(static_cast<uint64_t>(reported) + mpeg_length_tolerance(static_cast<uint64_t>(reported)));
  }
  std::vector<int16_t> chunk(kFramesPerRead * static_cast<size_t>(channels));
  const size_t frame_bytes = sizeof(int16_t) * static_cast<size_t>(channels);
  for (;;) {
    size_t done = 0;
    const int status = mpg123_read(handle.get(), chunk.data(), chunk.size() * sizeof(int16_t), &done);
    if (status == MPG123_NEW_FORMAT && !same_format(handle.get(), rate, channels)) {
      return std::unexpected(SoundVerdict::unusable);
    }
    if (status != MPG123_OK && status != MPG123_DONE && status != MPG123_NEW_FORMAT) {
      return std::unexpected(SoundVerdict::unusable);
    }
    // Added before the end is tested, because the last read may bring samples together with
    // MPG123_DONE. `done` counts bytes: 16384 in stereo are 4096 frames.
    if (!collector.add(chunk.data(), done / frame_bytes)) return std::unexpected(SoundVerdict::too_long);
    if (status == MPG123_DONE) break;
  }

  const uint64_t decoded = collector.frames();
  if (decoded == 0) return std::unexpected(SoundVerdict::unusable);
  if (reported > 0) {
    const auto claimed = static_cast<uint64_t>(reported);
    // Both values are unsigned, so the smaller is taken from the larger to avoid wrapping.
    const uint64_t difference = decoded > claimed ? decoded - claimed : claimed - decoded;
    if (difference > mpeg_length_tolerance(claimed)) return std::unexpected(SoundVerdict::unusable);
  }
  return collector.finish();
}

}  // namespace bb
