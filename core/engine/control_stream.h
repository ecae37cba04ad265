// One message each way over a connected control socket, as both ends use it: the sender writes
// its whole text and shuts its side down; the receiver reads until that end. Both are bounded in
// size and in time, so that a peer that stalls or floods costs a bounded wait and bounded memory.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace bb {

using ControlDeadline = std::chrono::steady_clock::time_point;

enum class StreamError {
  timed_out,  // the deadline passed first
  too_large,  // more bytes than allowed arrived
  failed,     // the connection broke
};

// Reads until the peer shuts its side down. The descriptor may be blocking or not.
std::expected<std::string, StreamError> read_message(int fd, size_t limit, ControlDeadline deadline);

// Writes all of `text`, then shuts the writing side down.
std::expected<void, StreamError> write_message(int fd, std::string_view text, ControlDeadline deadline);

// The user id of the process at the other end of a connected Unix socket.
std::optional<uid_t> peer_user(int fd);

}  // namespace bb
