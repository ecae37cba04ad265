/*
 * Writes translated messages and cleaned outside text, flushing after each line so that output
 * appears while a command is still running.
 */
#include "frontend/control/printer.h"

#include "core/state/utf8.h"

namespace bb::control {

std::string printable(std::string_view text) {
  const std::string decoded = decode_utf8_lossy(text);
  std::string out;
  out.reserve(decoded.size());
  for (size_t i = 0; i < decoded.size(); ++i) {
    const auto byte = static_cast<unsigned char>(decoded[i]);
    // Newline and tab are replaced too, so the result stays on one line.
    if (byte < 0x20 || byte == 0x7f) {
      out += "\xEF\xBF\xBD";
    } else if (byte == 0xC2 && i + 1 < decoded.size() && static_cast<unsigned char>(decoded[i + 1]) <= 0x9f) {
      out += "\xEF\xBF\xBD";  // a C1 control character, U+0080 to U+009F
      // Skips the second byte, which belongs to the character just replaced.
      ++i;
    } else {
      out += decoded[i];
    }
  }
  return out;
}

std::string Printer::text(std::string_view key, const MessagePairs& pairs) const {
  return format_message(language_, key, pairs);
}

void Printer::line(std::string_view text) {
  // Written by length, because a string_view need not end in a null byte.
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

void Printer::refusal(std::string_view key, const MessagePairs& pairs) {
  const std::string message = text(key, pairs);
  std::fprintf(err_, "brookbell: %s\n", message.c_str());
  std::fflush(err_);
}

}  // namespace bb::control
