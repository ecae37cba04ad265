/*
 * Walks UTF-8 one sequence at a time. sequence_length judges the bytes at an offset, and the
 * public functions move on by the length it gives or treat a failure each in its own way:
 * validation gives up, lossy decoding writes a mark, trimming stops there, and the control
 * character search steps one byte further. code_point_at checks nothing, so it may only be given a
 * length that sequence_length has just confirmed at the same offset.
 */
#include "core/state/utf8.h"

#include <cstdint>

namespace bb {
namespace {

// Examines the sequence at `at`. Returns its length when it is valid; otherwise 0, with
// `invalid_length` set to the bytes that form one maximal invalid subpart (at least one), which
// is replaced by one U+FFFD when decoding lossily.
size_t sequence_length(std::string_view bytes, size_t at, size_t& invalid_length) {
  // The cast matters where char is signed: a byte such as 0xC2 would otherwise be negative and
  // fail the range tests below.
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  invalid_length = 1;
  uint8_t lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length;
  // These bounds apply to the second byte only. Raising low for E0 and F0 rejects overlong forms,
  // and lowering high for F4 keeps the result at or below U+10FFFF.
  uint8_t low = 0x80, high = 0xBF;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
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
    if (i == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF)) return 0;
    // Counts the bytes accepted so far, so a failure at the next one leaves that byte to be read
    // afresh: in E4 B8 "z" the result is 2 and the "z" survives.
    invalid_length = i + 1;
  }
  return length;
}

size_t valid_sequence_length(std::string_view bytes, size_t at) {
  size_t invalid_length;
  return sequence_length(bytes, at, invalid_length);
}

// Decodes the valid sequence of `length` bytes at `at`.
char32_t code_point_at(std::string_view bytes, size_t at, size_t length) {
  const auto byte = [&](size_t i) { return static_cast<char32_t>(static_cast<uint8_t>(bytes[i])); };
  switch (length) {
    case 1: return byte(at);
    // For C2 A0 this gives (0x02 << 6) | 0x20 = 0xA0, the no-break space.
    case 2: return ((byte(at) & 0x1F) << 6) | (byte(at + 1) & 0x3F);
    case 3: return ((byte(at) & 0x0F) << 12) | ((byte(at + 1) & 0x3F) << 6) | (byte(at + 2) & 0x3F);
    default:
      return ((byte(at) & 0x07) << 18) | ((byte(at + 1) & 0x3F) << 12) | ((byte(at + 2) & 0x3F) << 6) |
             (byte(at + 3) & 0x3F);
  }
}

bool is_unicode_whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (size_t at = 0; at < bytes.size();) {
    size_t length = valid_sequence_length(bytes, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string text;
  // Only a first estimate: an invalid byte can grow into the three bytes of U+FFFD.
  text.reserve(bytes.size());
  for (size_t at = 0; at < bytes.size();) {
    size_t invalid_length;
    size_t length = sequence_length(bytes, at, invalid_length);
    if (length == 0) {
      text += "\xEF\xBF\xBD";
      at += invalid_length;
      continue;
    }
    text.append(bytes.substr(at, length));
    at += length;
  }
  return text;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t length = valid_sequence_length(text, begin);
    if (length == 0 || !is_unicode_whitespace(code_point_at(text, begin, length))) break;
    begin += length;
  }
  size_t end = text.size();
  // Stopping at begin keeps blank text from being trimmed twice: the first loop has then consumed
  // it all and the result is empty.
  while (end > begin) {
    // Step back to the start of the last sequence.
    size_t start = end - 1;
    while (start > begin && (static_cast<uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    size_t length = valid_sequence_length(text, start);
    // The sequence must end exactly at end. In a space followed by a stray 0x80, start falls back
    // to the space, whose length 1 differs from 2, so trimming stops and keeps both bytes.
    if (length != end - start || !is_unicode_whitespace(code_point_at(text, start, length))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool has_control_character(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    size_t length = valid_sequence_length(text, at);
    if (length == 0) {
      // A lone byte 0x9F is skipped here as invalid; U+009F is found only in its encoded form, C2
      // 9F.
      ++at;
      continue;
    }
    char32_t c = code_point_at(text, at, length);
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
    at += length;
  }
  return false;
}

}  // namespace bb
