// The whole text of a state file, read into one block with the padding that simdjson reads past
// the end (capacity() covers it), so that it can be parsed in place and, once found valid, written
// elsewhere unchanged. The parser's header stays out of here: most users only read or write the
// text.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/state/unique_fd.h"

namespace bb {

class StateFileText {
 public:
  explicit StateFileText(size_t capacity);
  ~StateFileText();
  StateFileText(const StateFileText&) = delete;
  StateFileText& operator=(const StateFileText&) = delete;

  char* data() { return bytes_; }
  size_t capacity() const { return capacity_; }
  size_t size = 0;
  std::string_view text() const { return {bytes_, size}; }

 private:
  size_t capacity_;
  char* bytes_;
};

// Reads a state file. Nothing when it cannot be opened or read, is not a regular file (a FIFO
// or device is refused without waiting on it), or is larger than this machine's memory.
// Never throws.
std::unique_ptr<StateFileText> read_state_file_text(const std::string& path);

// Opens a file that read_state_file_text would read, and learns its size; an invalid descriptor
// for every file that it would refuse.
UniqueFd open_state_file(const std::string& path, size_t& size);

}  // namespace bb
