// The one check of a sound file, shared by the import (the core asks through bbl_validate_sound)
// and by the player, which plays what this decodes and nothing else: a known extension, a
// regular file that decodes completely into what the audio output takes, and at most 15 seconds.
// Plain C++ over libsndfile and libmpg123, shared by every front end.
#pragma once

#include <expected>
#include <string_view>

#include "frontend/services/decoded_sound.h"
#include "frontend/services/sound_verdict.h"

namespace bb {

// True when the file name ends in mp3, wav, aiff or aif, in any letter case.
bool has_sound_file_extension(std::string_view path);

// Decodes the file into one or two channels at its own rate. Runs on the calling thread and
// touches only the given file; decoding stops as soon as more than 15 seconds have been read, so
// a long file is never decoded to its end.
std::expected<DecodedSound, SoundVerdict> decode_sound_file(std::string_view path);

// The same check without keeping the samples.
SoundVerdict validate_sound_file(std::string_view path);

// A WAV or AIFF sound held in memory (the compiled-in tones), decoded the same way.
std::expected<DecodedSound, SoundVerdict> decode_sound_bytes(std::string_view bytes);

}  // namespace bb
