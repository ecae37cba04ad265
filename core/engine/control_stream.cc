/*
 * Reads and writes whole messages on a stream socket within a deadline, and tells which user is at
 * the other end. A message has no length or end mark: the writer closes its sending side after the
 * last byte, and the reader takes everything up to that point. Both directions try the socket
 * first and wait in poll only when it would block.
 */
#include "core/engine/control_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace bb {
namespace {

using Clock = std::chrono::steady_clock;

// Waits until `fd` is ready for `events` or the deadline passes; false on timeout or error.
std::expected<void, StreamError> wait_ready(int fd, short events, ControlDeadline deadline) {
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::unexpected(StreamError::timed_out);
    pollfd entry{fd, events, 0};
    // The milliseconds left are rounded down, so one is added: with 2.7 ms left poll waits 3, not
    // 2. The cap keeps the value within an int, and the loop simply waits again after it.
    const int ready = ::poll(&entry, 1, static_cast<int>(std::min<int64_t>(left.count() + 1, 60'000)));
    if (ready > 0) return {};
    if (ready < 0 && errno != EINTR) return std::unexpected(StreamError::failed);
  }
}

void make_non_blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

// The deadline covers the whole message and is not renewed by each piece that arrives.
std::expected<std::string, StreamError> read_message(int fd, size_t limit, ControlDeadline deadline) {
  make_non_blocking(fd);
  std::string text;
  char buffer[64 * 1024];
  while (true) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got > 0) {
      // Checked before appending: with a limit of 1024 and 1000 bytes held, 24 more are taken and
      // 25 are refused.
      if (text.size() + static_cast<size_t>(got) > limit) return std::unexpected(StreamError::too_large);
      text.append(buffer, static_cast<size_t>(got));
      continue;
    }
    // The peer has finished sending; one that sent nothing gives an empty message, not an error.
    if (got == 0) return text;
    if (errno == EINTR) continue;
    // A peer that answers without reading the whole request (a refusal) closes with our bytes
    // unread, and the system reports that instead of the end; what it sent is all there.
    if (errno == ECONNRESET && !text.empty()) return text;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(StreamError::failed);
    if (auto ready = wait_ready(fd, POLLIN, deadline); !ready) return std::unexpected(ready.error());
  }
}

std::expected<void, StreamError> write_message(int fd, std::string_view text, ControlDeadline deadline) {
  make_non_blocking(fd);
  while (!text.empty()) {
    // MSG_NOSIGNAL turns a vanished peer into an error here; otherwise SIGPIPE could end the
    // process.
    const ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      text.remove_prefix(static_cast<size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(StreamError::failed);
    if (auto ready = wait_ready(fd, POLLOUT, deadline); !ready) return std::unexpected(ready.error());
  }
  ::shutdown(fd, SHUT_WR);
  return {};
}

// The kernel supplies these credentials, so they do not depend on anything the peer sends.
std::optional<uid_t> peer_user(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) {
    return std::nullopt;
  }
  return credentials.uid;
}

}  // namespace bb
