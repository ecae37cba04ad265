// Reads the frame count that a WAV or AIFF header declares. libsndfile quietly shortens the length
// of a file whose data ends before its header says; comparing with the declared count is how a
// truncated file is told apart from a short one.
#pragma once

#include <cstdint>
#include <optional>

namespace bb {

// The number of sample frames the header of the open file `fd` declares, read with pread so the
// file offset stays where it is. Nothing for other formats, for compressed WAV data (whose data
// size does not translate into frames) and for a data size left open by a streaming writer.
std::optional<uint64_t> declared_frame_count(int fd);

}  // namespace bb
