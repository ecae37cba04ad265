// Checks a sound file before it becomes the alert sound: a known extension, a file that decodes
// completely, and a duration of at most 15 seconds. Plain C++ over libsndfile, shared by every
// front end.
#pragma once

#include <cstdint>
#include <string_view>

namespace bb {

// The numeric values are the answers of bbl_validate_sound.
enum class SoundVerdict : int32_t {
  usable = 0,
  unusable = 1,  // wrong extension, unreadable, not decodable, empty, or shorter than its header
  too_long = 2,
};

inline constexpr double kLongestSoundSeconds = 15.0;

// True when the file name ends in mp3, wav, aiff or aif, in any letter case.
bool has_sound_file_extension(std::string_view path);

// Runs on the calling thread and touches only the given file. Decoding stops as soon as more
// than 15 seconds have been read, so a long file is never decoded to its end.
SoundVerdict validate_sound_file(std::string_view path);

}  // namespace bb
