/*
 * Turns the bytes read from a descriptor into lines: the reader thread feeds each block to a
 * LineSplitter, which keeps an unfinished line in pending_ until a later block completes it.
 * finish() must follow the last block, or a final line without a line feed is lost.
 */
#include "frontend/console/stdin_reader.h"

#include <unistd.h>

#include <cerrno>

#include "core/state/sized_thread.h"

namespace bb::console {

void LineSplitter::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    size_t end = bytes.find('\n');
    if (end == std::string_view::npos) {
      pending_ += bytes;
      return;
    }
    pending_ += bytes.substr(0, end);
    bytes.remove_prefix(end + 1);
    deliver(std::move(pending_));
    // A moved-from string has no guaranteed content, so it is emptied before the next line is
    // collected.
    pending_.clear();
  }
}

void LineSplitter::finish() {
  if (!pending_.empty()) deliver(std::move(pending_));
  pending_.clear();
}

void LineSplitter::deliver(std::string line) {
  // Just one "\r" goes: "a\r\r" becomes "a\r".
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.find_first_not_of(" \t\r\n\f\v") == std::string::npos) return;
  on_line_(std::move(line));
}

bool start_line_reader(int fd, LineSplitter::LineHandler on_line) {
  return bb::start_detached_thread([fd, on_line = std::move(on_line)]() mutable {
    LineSplitter splitter(std::move(on_line));
    char buffer[65536];
    while (true) {
      ssize_t got = read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      splitter.feed(std::string_view(buffer, static_cast<size_t>(got)));
    }
    splitter.finish();
  });
}

}  // namespace bb::console
