// MP3 files decoded with libmpg123. libsndfile stops every read at the length it reports for an
// MP3, which is only an estimate from the file size when the file carries no Info tag (LAME
// writes none into a pipe): 44.1 kHz files then end early or seem short of frames. Decoding
// with libmpg123 itself reads to the real end.
#pragma once

#include <cstdint>
#include <expected>

#include "frontend/services/decoded_sound.h"
#include "frontend/services/sound_verdict.h"

namespace bb {

// Decodes the MPEG audio file open as `fd` from its start. The decoded length must lie within a
// small tolerance of the length the file reports (exact with an Info tag, estimated without);
// a file longer than allowed is refused as soon as that many frames have been decoded.
std::expected<DecodedSound, SoundVerdict> decode_mpeg(int fd, bool keep_samples);

// How far the decoded length of an MP3 may lie from the reported one: two MPEG frames, or one
// percent of the length, whichever is more.
uint64_t mpeg_length_tolerance(uint64_t reported_frames);

}  // namespace bb
