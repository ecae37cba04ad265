#include "core/state/seen_tally.h"

#include <bit>
#include <cstring>

namespace bb {
namespace {

// The digits are checked sixteen at a time: a million ids of random digits go through here, and
// a branch or a table load per digit would cost most of the check. Bytes are signed, so that
// every byte outside ASCII is negative and fails the comparisons below.
using Chunk = signed char __attribute__((vector_size(16)));

Chunk load(const char* at) {
  Chunk chunk;
  std::memcpy(&chunk, at, sizeof chunk);
  return chunk;
}

// Every byte of `chunk` in lower case, and in `all_hex` a zero byte where `chunk` held something
// other than a hex digit of either case. Setting the 0x20 bit lowers 'A'-'F' and keeps '0'-'9'.
Chunk to_lower_case(Chunk chunk, Chunk& all_hex) {
  const Chunk digit = (chunk >= '0') & (chunk <= '9');
  const Chunk lower = chunk | 0x20;
  const Chunk letter = (lower >= 'a') & (lower <= 'f');
  all_hex &= digit | letter;
  return lower;
}

bool none_zero(Chunk chunk) {
  uint64_t halves[2];
  std::memcpy(halves, &chunk, sizeof halves);
  return (halves[0] & halves[1]) == ~uint64_t{0};
}

// Whether the `length` lower-case digits at `digits` sort after those at `last`, compared eight
// at a time as big-endian words (`length` is 40 or 64). In a list in order, an id almost always
// differs from the one before it within its first eight digits, so one comparison settles it;
// a call of memcmp per id cost a third of the check.
bool sorts_after(const char* digits, const char* last, size_t length) {
  for (size_t at = 0; at < length; at += sizeof(uint64_t)) {
    uint64_t mine;
    uint64_t theirs;
    std::memcpy(&mine, digits + at, sizeof mine);
    std::memcpy(&theirs, last + at, sizeof theirs);
    if (mine == theirs) continue;
    if constexpr (std::endian::native == std::endian::little) {
      mine = std::byteswap(mine);
      theirs = std::byteswap(theirs);
    }
    return mine > theirs;
  }
  return false;
}

}  // namespace

bool SeenTally::add(std::string_view id) {
  if (id.size() != 40 && id.size() != 64) return false;
  const bool sha1 = id.size() == 40;
  LastIds& last = sha1 ? last_sha1_ : last_sha256_;
  // Upper- and lower-case spellings are one id: compare them in lower case, whose text sorts
  // like the bytes it encodes. The digits go straight into the spare buffer, which becomes the
  // last id once this one counts. A 40-digit id is read as 0-15, 16-31 and 24-39.
  char* digits = last.digits[1 - last.current].data();
  Chunk all_hex = Chunk{} - 1;
  auto take = [&](size_t at) {
    const Chunk lower = to_lower_case(load(id.data() + at), all_hex);
    std::memcpy(digits + at, &lower, sizeof lower);
  };
  take(0);
  take(16);
  if (sha1) {
    take(24);
  } else {
    take(32);
    take(48);
  }
  if (!none_zero(all_hex)) return false;
  if (last.present && !sorts_after(digits, last.digits[last.current].data(), id.size())) ascending_ = false;
  last.current = 1 - last.current;
  last.present = true;
  ++count_;
  return true;
}

}  // namespace bb
