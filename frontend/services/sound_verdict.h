// What the check of a sound file answers; the numbers are the answers of bbl_validate_sound.
#pragma once

#include <cstdint>

namespace bb {

enum class SoundVerdict : int32_t {
  usable = 0,
  unusable = 1,  // wrong extension, unreadable, not decodable, empty, or shorter than it claims
  too_long = 2,
};

}  // namespace bb
