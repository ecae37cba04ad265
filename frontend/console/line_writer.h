// Writes whole lines to a descriptor. The bridge is called from the engine thread, workers and
// the main thread at once; a mutex keeps every line in one piece and in call order.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace bb::console {

class LineWriter {
 public:
  explicit LineWriter(int fd) : fd_(fd) {}

  // Appends a line feed and writes everything before returning, so a reader at the other end of
  // a pipe sees each line as soon as the call is made. Write errors are ignored.
  void write_line(std::string line);
  // Writes `text` as it is, under the same lock.
  void write(std::string_view text);

 private:
  void write_all(std::string_view text);

  std::mutex mutex_;
  int fd_;
};

// Standard output and standard error. Never destroyed, for the same reason as the main queue.
LineWriter& standard_output();
LineWriter& standard_error();

}  // namespace bb::console
