#include "core/state/seen_tally.h"

#include <cstring>

namespace bb {
namespace {

// Digit values of '0'-'9', 'a'-'f' and 'A'-'F'; 0xFF for every other byte. A table instead of
// comparisons: the digits of commit ids are random, and a branch on each one would mostly miss.
constexpr std::array<uint8_t, 256> kHexValues = [] {
  std::array<uint8_t, 256> values{};
  values.fill(0xFF);
  for (int i = 0; i < 10; ++i) values['0' + i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 6; ++i) values['a' + i] = values['A' + i] = static_cast<uint8_t>(10 + i);
  return values;
}();

}  // namespace

bool SeenTally::add(std::string_view id) {
  if (id.size() != 40 && id.size() != 64) return false;
  // Upper- and lower-case spellings are one id: compare the bytes they encode.
  std::array<uint8_t, 32> bytes{};
  const size_t length = id.size() / 2;
  uint8_t invalid = 0;
  for (size_t i = 0; i < length; ++i) {
    const uint8_t high = kHexValues[static_cast<uint8_t>(id[2 * i])];
    const uint8_t low = kHexValues[static_cast<uint8_t>(id[2 * i + 1])];
    invalid |= (high | low) & 0xF0;
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  if (invalid != 0) return false;
  LastId& last = length == 20 ? last_sha1_ : last_sha256_;
  if (last.present && std::memcmp(last.bytes.data(), bytes.data(), length) >= 0) {
    ascending_ = false;
  }
  last.bytes = bytes;
  last.present = true;
  ++count_;
  return true;
}

}  // namespace bb
