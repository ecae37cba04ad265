// Reads commands from standard input on a thread of its own, so that the main thread stays free
// for the main queue.
#pragma once

#include <functional>
#include <string>

namespace bb::console {

// Splits a byte stream into lines: a line ends at "\n", a "\r" before it is dropped, and lines
// that hold nothing but white space are skipped. The last line needs no line feed.
class LineSplitter {
 public:
  using LineHandler = std::function<void(std::string line)>;
  explicit LineSplitter(LineHandler on_line) : on_line_(std::move(on_line)) {}

  void feed(std::string_view bytes);
  // End of input: hands over a last line that had no line feed.
  void finish();

 private:
  void deliver(std::string line);

  LineHandler on_line_;
  std::string pending_;
};

// Starts a detached thread that reads `fd` until end of input or a read error and passes each
// line to `on_line`, on that thread. False when no thread could be started.
bool start_line_reader(int fd, LineSplitter::LineHandler on_line);

}  // namespace bb::console
