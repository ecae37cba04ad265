#include "frontend/console/line_writer.h"

#include <unistd.h>

#include <cerrno>

namespace bb::console {

void LineWriter::write_line(std::string line) {
  line += '\n';
  write(line);
}

void LineWriter::write(std::string_view text) {
  std::lock_guard lock(mutex_);
  write_all(text);
}

void LineWriter::write_all(std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(fd_, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<size_t>(written));
  }
}

LineWriter& standard_output() {
  static LineWriter* const writer = new LineWriter(STDOUT_FILENO);
  return *writer;
}

LineWriter& standard_error() {
  static LineWriter* const writer = new LineWriter(STDERR_FILENO);
  return *writer;
}

}  // namespace bb::console
