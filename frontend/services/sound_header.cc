/*
 * Finds the stated length of a WAV or AIFF by walking its chunk headers, without decoding audio.
 * declared_frame_count tells the container from the first 12 bytes and hands over to the walker
 * for it, which hops from chunk to chunk until one settles the answer. An empty result means only
 * that no count was established, and decode_open_file then goes by libsndfile's length alone.
 */
#include "frontend/services/sound_header.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace bb {
namespace {

constexpr uint32_t kOpenDataSize = 0xFFFFFFFF;

bool read_at(int fd, uint64_t offset, unsigned char* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t got = pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
    // pread may return fewer bytes than asked, hence the loop; 0 is end of file, so a partly
    // filled buffer counts as failure.
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

uint32_t little_32(const unsigned char* p) {
  // Widened before shifting: a byte of 0x80 or more shifted by 24 would overflow a signed int.
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t little_16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t big_32(const unsigned char* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

bool is_id(const unsigned char* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// Uncompressed WAV encodings, in which every frame takes exactly one block.
bool is_uncompressed_wav(uint16_t tag) {
  return tag == 1 /* PCM */ || tag == 3 /* float */ || tag == 6 /* A-law */ || tag == 7 /* mu-law */;
}

std::optional<uint64_t> wav_frames(int fd, uint64_t file_size) {
  std::optional<uint16_t> block_align;
  std::array<unsigned char, 8> chunk;
  // Offsets are 64-bit and chunk sizes 32-bit, so a huge stated size ends the walk instead of
  // wrapping round.
  for (uint64_t offset = 12; offset + chunk.size() <= file_size;) {
    if (!read_at(fd, offset, chunk.data(), chunk.size())) return std::nullopt;
    uint32_t size = little_32(chunk.data() + 4);
    uint64_t body = offset + chunk.size();
    if (is_id(chunk.data(), "fmt ")) {
      std::array<unsigned char, 26> format{};
      if (size < 16 || !read_at(fd, body, format.data(), size >= 26 ? 26 : 16)) return std::nullopt;
      uint16_t tag = little_16(format.data());
      // WAVE_FORMAT_EXTENSIBLE names the real encoding in the first bytes of its sub-format.
      if (tag == 0xFFFE && size >= 26) tag = little_16(format.data() + 24);
      if (!is_uncompressed_wav(tag)) return std::nullopt;
      block_align = little_16(format.data() + 12);
    } else if (is_id(chunk.data(), "data")) {
      // The division needs a nonzero block size from an earlier "fmt " chunk.
      if (!block_align || *block_align == 0 || size == kOpenDataSize) return std::nullopt;
      // The stated size counts even if the data is cut short: 16000 bytes in blocks of 2 give 8000
      // frames.
      return size / *block_align;
    }
    // Chunks are padded to even length: a 5-byte body at 20 puts the next header at 26.
    offset = body + size + (size & 1);
  }
  return std::nullopt;
}

std::optional<uint64_t> aiff_frames(int fd, uint64_t file_size) {
  std::array<unsigned char, 8> chunk;
  for (uint64_t offset = 12; offset + chunk.size() <= file_size;) {
    if (!read_at(fd, offset, chunk.data(), chunk.size())) return std::nullopt;
    uint32_t size = big_32(chunk.data() + 4);
    uint64_t body = offset + chunk.size();
    if (is_id(chunk.data(), "COMM")) {
      std::array<unsigned char, 6> common;
      if (size < common.size() || !read_at(fd, body, common.data(), common.size())) {
        return std::nullopt;
      }
      // The frame count follows the two-byte channel count.
      return big_32(common.data() + 2);
    }
    offset = body + size + (size & 1);
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint64_t> declared_frame_count(int fd) {
  struct stat status;
  std::array<unsigned char, 12> head;
  if (fstat(fd, &status) != 0 || !read_at(fd, 0, head.data(), head.size())) return std::nullopt;
  uint64_t file_size = static_cast<uint64_t>(status.st_size);
  // Bytes 4 to 7, the container's own size, go unchecked; the real file size bounds the walk.
  if (is_id(head.data(), "RIFF") && is_id(head.data() + 8, "WAVE")) return wav_frames(fd, file_size);
  if (is_id(head.data(), "FORM") && (is_id(head.data() + 8, "AIFF") || is_id(head.data() + 8, "AIFC"))) {
    return aiff_frames(fd, file_size);
  }
  return std::nullopt;
}

}  // namespace bb
