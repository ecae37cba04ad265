/*
 * Decides whether a path may serve as an alert sound, going from the cheapest check to the
 * dearest: the name, the kind of file, the lengths it claims, and then a full decode. The first
 * failed check settles the verdict. One descriptor serves all steps after the name, so they judge
 * the same file even if the path is replaced meanwhile.
 */
#include "frontend/services/sound_validation.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "frontend/services/sound_header.h"

namespace bb {
namespace {

constexpr sf_count_t kFramesPerRead = 4096;

// Closes the descriptor as well, because the file is opened with close_desc set.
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

// Exactly 15 s is allowed: at 8000 Hz, 120000 frames pass and 120001 do not. The rate must be
// positive.
bool longer_than_allowed(uint64_t frames, double sample_rate) {
  return static_cast<double>(frames) / sample_rate > kLongestSoundSeconds;
}

}  // namespace

bool has_sound_file_extension(std::string_view path) {
  // Without a slash, rfind gives npos, and npos + 1 wraps to 0: the whole path is the name.
  std::string_view name = path.substr(path.rfind('/') + 1);
  size_t dot = name.rfind('.');
  // A name that only begins with a dot has no extension.
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string extension = lower_ascii(name.substr(dot + 1));
  return extension == "mp3" || extension == "wav" || extension == "aiff" || extension == "aif";
}

SoundVerdict validate_sound_file(std::string_view path) {
  if (!has_sound_file_extension(path)) return SoundVerdict::unusable;

  // Opened without blocking so that a FIFO or device under a sound name cannot stall the caller.
  int fd = open(std::string(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return SoundVerdict::unusable;
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return SoundVerdict::unusable;
  }
  std::optional<uint64_t> declared = declared_frame_count(fd);

  SF_INFO info{};
  SoundFile file(sf_open_fd(fd, SFM_READ, &info, /*close_desc=*/SF_TRUE));
  if (!file) return SoundVerdict::unusable;  // libsndfile closes the descriptor on failure too

  double sample_rate = info.samplerate;
  if (!(sample_rate > 0) || !std::isfinite(sample_rate) || info.channels <= 0 || info.frames < 1) {
    return SoundVerdict::unusable;
  }
  // The larger claim counts, so a cut file is held to its header: 80000 frames declared but 40000
  // decoded is unusable.
  uint64_t length = std::max<uint64_t>(static_cast<uint64_t>(info.frames), declared.value_or(0));
  if (longer_than_allowed(length, sample_rate)) return SoundVerdict::too_long;

  std::vector<float> buffer;
  try {
    // The channel count comes from the file, so a huge one may make this allocation fail.
    buffer.resize(static_cast<size_t>(kFramesPerRead) * static_cast<size_t>(info.channels));
  } catch (const std::bad_alloc&) {
    return SoundVerdict::unusable;
  }
  uint64_t total = 0;
  while (true) {
    sf_count_t got = sf_readf_float(file.get(), buffer.data(), kFramesPerRead);
    if (got > 0) {
      total += static_cast<uint64_t>(got);
      if (longer_than_allowed(total, sample_rate)) return SoundVerdict::too_long;
      continue;
    }
    // Zero frames can mean the end or a decoding error; only the error state tells them apart.
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) return SoundVerdict::unusable;
    // End of data: every frame the file claims must have been there.
    return total != 0 && total == length ? SoundVerdict::usable : SoundVerdict::unusable;
  }
}

}  // namespace bb
