/*
 * Connects to a Unix socket, checks that the process behind it runs as the same user, and
 * exchanges one request for one answer. The probe stops after that check. Connecting and answering
 * have separate time limits, the second starting only once the peer is accepted.
 */
#include "core/engine/control_client.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "core/engine/control_stream.h"
#include "core/state/unique_fd.h"

namespace bb {
namespace {

using Clock = std::chrono::steady_clock;

std::expected<UniqueFd, ControlFailure> connect_to(const std::filesystem::path& path, ControlDeadline deadline) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path that fills sun_path leaves no room for the closing zero, so no instance can be
  // listening there. Shorter ones are ended by the zeroed struct.
  if (path.native().size() >= sizeof address.sun_path) return std::unexpected(ControlFailure::not_running);
  std::memcpy(address.sun_path, path.c_str(), path.native().size());
  while (true) {
    // Each attempt opens a new socket; UniqueFd closes the one from the failed attempt. Being
    // non-blocking, connect reports a full queue instead of waiting.
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.valid()) return std::unexpected(ControlFailure::no_answer);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return socket;
    switch (errno) {
      case EINTR:
        continue;
      case EACCES:
      case EPERM:
        return std::unexpected(ControlFailure::refused);
      case EAGAIN:
        // The listener's queue is full: it is busy, not gone.
        if (Clock::now() >= deadline) return std::unexpected(ControlFailure::no_answer);
        // A short pause so that waiting for a busy listener does not spin the processor.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      default:
        return std::unexpected(ControlFailure::not_running);
    }
  }
}

}  // namespace

std::expected<void, ControlFailure> probe_control_socket(const std::filesystem::path& socket_path,
                                                         const ControlClientLimits& limits) {
  auto socket = connect_to(socket_path, Clock::now() + limits.connect_time);
  if (!socket) return std::unexpected(socket.error());
  std::optional<uid_t> peer = peer_user(socket->get());
  // An unknown peer counts as a stranger, so a failed lookup also refuses.
  if (!peer || *peer != ::geteuid()) return std::unexpected(ControlFailure::refused);
  return {};
}

std::expected<std::string, ControlFailure> exchange_control_message(const std::filesystem::path& socket_path,
                                                                    std::string_view request,
                                                                    const ControlClientLimits& limits) {
  auto socket = connect_to(socket_path, Clock::now() + limits.connect_time);
  if (!socket) return std::unexpected(socket.error());
  // Whoever listens there gets our request only if it is ourselves.
  std::optional<uid_t> peer = peer_user(socket->get());
  if (!peer || *peer != ::geteuid()) return std::unexpected(ControlFailure::refused);
  // Covers both the writing and the reading, so a slow write leaves less time for the answer.
  const ControlDeadline deadline = Clock::now() + limits.answer_time;
  if (!write_message(socket->get(), request, deadline)) {
    // The instance may have refused us before reading: its answer says so.
    auto answer = read_message(socket->get(), limits.answer_bytes, Clock::now() + std::chrono::seconds(1));
    // The failed write matters only if no answer can be read; the extra second applies even when
    // the deadline has passed.
    if (answer && !answer->empty()) return *answer;
    return std::unexpected(ControlFailure::no_answer);
  }
  auto answer = read_message(socket->get(), limits.answer_bytes, deadline);
  // An empty message means the connection ended without an answer, so it counts as none.
  if (!answer || answer->empty()) return std::unexpected(ControlFailure::no_answer);
  return *answer;
}

}  // namespace bb
