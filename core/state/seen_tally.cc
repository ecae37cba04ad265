#include "core/state/seen_tally.h"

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

}  // namespace

bool SeenTally::add(std::string_view id) {
  if (id.size() != 40 && id.size() != 64) return false;
  // Upper- and lower-case spellings are one id: compare them in lower case, whose text sorts
  // like the bytes it encodes. A 40-digit id is read as 0-15, 16-31 and 24-39.
  std::array<char, 64> digits;
  Chunk all_hex = Chunk{} - 1;
  auto take = [&](size_t at) {
    const Chunk lower = to_lower_case(load(id.data() + at), all_hex);
    std::memcpy(digits.data() + at, &lower, sizeof lower);
  };
  const bool sha1 = id.size() == 40;
  take(0);
  take(16);
  if (sha1) {
    take(24);
  } else {
    take(32);
    take(48);
  }
  if (!none_zero(all_hex)) return false;
  LastId& last = sha1 ? last_sha1_ : last_sha256_;
  if (last.present && std::memcmp(last.digits.data(), digits.data(), id.size()) >= 0) ascending_ = false;
  std::memcpy(last.digits.data(), digits.data(), sha1 ? 40 : 64);
  last.present = true;
  ++count_;
  return true;
}

}  // namespace bb
