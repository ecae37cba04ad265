/*
 * Replaces invalid UTF-8 and trims Unicode white space. Both tasks rest on valid_sequence, which
 * checks one sequence at a time; trimming reaches it through decode_at, which also computes the
 * code point.
 */
#include "core/git/utf8_text.h"

#include <cstdint>

namespace bb {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid sequence starting at `at`, or 0 with `invalid_length` set to the size of
// the maximal prefix that could still have started a valid sequence (at least 1).
size_t valid_sequence(std::string_view bytes, size_t at, size_t& invalid_length) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  uint8_t lead = byte(at);
  invalid_length = 1;
  if (lead < 0x80) return 1;
  size_t length = 0;
  // Bounds for the second byte. The lead bytes below narrow them: E0 and F0 to exclude overlong
  // forms, ED to exclude surrogates, F4 to stay within U+10FFFF.
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (size_t i = 1; i < length; ++i) {
    if (at + i >= bytes.size()) return 0;
    uint8_t next = byte(at + i);
    uint8_t lower = i == 1 ? low : 0x80;
    uint8_t upper = i == 1 ? high : 0xBF;
    if (next < lower || next > upper) return 0;
    // Counts the bytes accepted so far: for E2 82 41 it reaches 2, so the caller replaces two
    // bytes with one mark and goes on at 41.
    invalid_length = i + 1;
  }
  return length;
}

size_t decode_at(std::string_view text, size_t at, char32_t& code_point) {
  size_t ignored = 0;
  size_t length = valid_sequence(text, at, ignored);
  if (length == 0) return 0;
  static constexpr uint8_t kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  // The mask is indexed by length and strips the length bits from the lead byte. C3 A9 gives 3,
  // then 3 * 64 + 0x29 = 0xE9.
  code_point = static_cast<uint8_t>(text[at]) & kLeadMask[length];
  for (size_t i = 1; i < length; ++i) code_point = (code_point << 6) | (static_cast<uint8_t>(text[at + i]) & 0x3F);
  return length;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  size_t invalid_length = 0;
  for (size_t at = 0; at < bytes.size();) {
    size_t length = valid_sequence(bytes, at, invalid_length);
    if (length == 0) {
      text += kReplacement;
      // At least 1, so the loop moves forward on any input.
      at += invalid_length;
    } else {
      text.append(bytes.substr(at, length));
      at += length;
    }
  }
  return text;
}

std::string_view trim_white_space(std::string_view text) {
  size_t begin = 0;
  char32_t c = 0;
  while (begin < text.size()) {
    size_t length = decode_at(text, begin, c);
    // Undecodable bytes end the trimming and are kept.
    if (length == 0 || !is_white_space(c)) break;
    begin += length;
  }
  size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last code point.
    size_t start = end - 1;
    while (start > begin && (static_cast<uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    size_t length = decode_at(text, start, c);
    // The length differs when stray continuation bytes follow the character: for 20 80 it is 1
    // against 2, so nothing is cut.
    if (length != end - start || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace bb
