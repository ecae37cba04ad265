#include "frontend/services/sound_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/state/unique_fd.h"
#include "frontend/services/mpeg_decoding.h"
#include "frontend/services/sound_header.h"

namespace bb {
namespace {

constexpr sf_count_t kFramesPerRead = 4096;

struct SoundFileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool longer_than_allowed(uint64_t frames, int sample_rate) {
  return static_cast<double>(frames) / sample_rate > kLongestSoundSeconds;
}

// What the sound server can take and what the file must at least hold.
bool playable_format(const SF_INFO& info) {
  return info.samplerate > 0 && info.samplerate <= kHighestSampleRate && info.channels > 0 && info.frames >= 1;
}

// Decodes an open WAV or AIFF (or anything else libsndfile reads but MPEG). `declared` is the
// length the header states, when it could be read: libsndfile quietly shortens the length of a
// file whose data ends early, so only the header tells a truncated file from a short one.
std::expected<DecodedSound, SoundVerdict> decode_open_file(SNDFILE* file, const SF_INFO& info,
                                                           std::optional<uint64_t> declared, bool keep_samples) {
  const uint64_t length = std::max<uint64_t>(static_cast<uint64_t>(info.frames), declared.value_or(0));
  if (longer_than_allowed(length, info.samplerate)) return std::unexpected(SoundVerdict::too_long);
  // Float data beyond full scale is clipped rather than wrapped around.
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);

  std::vector<int16_t> chunk;
  SoundCollector collector(info.samplerate, info.channels, keep_samples);
  try {
    chunk.resize(static_cast<size_t>(kFramesPerRead) * static_cast<size_t>(info.channels));
    collector.expect(length);
  } catch (const std::bad_alloc&) {
    return std::unexpected(SoundVerdict::unusable);
  }
  for (;;) {
    const sf_count_t got = sf_readf_short(file, chunk.data(), kFramesPerRead);
    if (got <= 0) break;
    if (!collector.add(chunk.data(), static_cast<size_t>(got))) return std::unexpected(SoundVerdict::too_long);
  }
  if (sf_error(file) != SF_ERR_NO_ERROR) return std::unexpected(SoundVerdict::unusable);
  // End of data: every frame the file claims must have been there.
  if (collector.frames() == 0 || collector.frames() != length) return std::unexpected(SoundVerdict::unusable);
  return collector.finish();
}

std::expected<DecodedSound, SoundVerdict> decode_path(std::string_view path, bool keep_samples) {
  if (!has_sound_file_extension(path)) return std::unexpected(SoundVerdict::unusable);
  // Opened without blocking so that a FIFO or device under a sound name cannot stall the caller.
  UniqueFd fd(::open(std::string(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat status;
  if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::unexpected(SoundVerdict::unusable);
  }
  const std::optional<uint64_t> declared = declared_frame_count(fd.get());

  SF_INFO info{};
  SoundFile file(sf_open_fd(fd.get(), SFM_READ, &info, /*close_desc=*/SF_FALSE));
  if (!file || !playable_format(info)) return std::unexpected(SoundVerdict::unusable);
  if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
    file.reset();
    return decode_mpeg(fd.get(), keep_samples);
  }
  return decode_open_file(file.get(), info, declared, keep_samples);
}

// libsndfile reads a sound held in memory through these callbacks.
struct MemoryReader {
  std::string_view bytes;
  sf_count_t position = 0;
};

sf_count_t memory_length(void* user) { return static_cast<sf_count_t>(static_cast<MemoryReader*>(user)->bytes.size()); }

sf_count_t memory_seek(sf_count_t offset, int whence, void* user) {
  auto* reader = static_cast<MemoryReader*>(user);
  const auto size = static_cast<sf_count_t>(reader->bytes.size());
  const sf_count_t base = whence == SEEK_CUR ? reader->position : whence == SEEK_END ? size : 0;
  reader->position = std::clamp<sf_count_t>(base + offset, 0, size);
  return reader->position;
}

sf_count_t memory_read(void* destination, sf_count_t count, void* user) {
  auto* reader = static_cast<MemoryReader*>(user);
  const sf_count_t available =
      std::min<sf_count_t>(count, static_cast<sf_count_t>(reader->bytes.size()) - reader->position);
  if (available <= 0) return 0;
  std::memcpy(destination, reader->bytes.data() + reader->position, static_cast<size_t>(available));
  reader->position += available;
  return available;
}

sf_count_t memory_write(const void*, sf_count_t, void*) { return 0; }

sf_count_t memory_tell(void* user) { return static_cast<MemoryReader*>(user)->position; }

}  // namespace

bool has_sound_file_extension(std::string_view path) {
  std::string_view name = path.substr(path.rfind('/') + 1);
  size_t dot = name.rfind('.');
  // A name that only begins with a dot has no extension.
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string extension = lower_ascii(name.substr(dot + 1));
  return extension == "mp3" || extension == "wav" || extension == "aiff" || extension == "aif";
}

std::expected<DecodedSound, SoundVerdict> decode_sound_file(std::string_view path) {
  return decode_path(path, /*keep_samples=*/true);
}

SoundVerdict validate_sound_file(std::string_view path) {
  auto decoded = decode_path(path, /*keep_samples=*/false);
  return decoded ? SoundVerdict::usable : decoded.error();
}

std::expected<DecodedSound, SoundVerdict> decode_sound_bytes(std::string_view bytes) {
  SF_VIRTUAL_IO io{memory_length, memory_seek, memory_read, memory_write, memory_tell};
  MemoryReader reader{bytes};
  SF_INFO info{};
  SoundFile file(sf_open_virtual(&io, SFM_READ, &info, &reader));
  if (!file || !playable_format(info) || (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
    return std::unexpected(SoundVerdict::unusable);
  }
  return decode_open_file(file.get(), info, std::nullopt, /*keep_samples=*/true);
}

}  // namespace bb
