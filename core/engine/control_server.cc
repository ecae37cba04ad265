/*
 * Accepts connections on a Unix socket, reads one request from each, hands it to the handler and
 * writes back one answer. The accepting thread checks the peer's user and the connection limit,
 * then gives the connection to a detached thread, which waits for the handler's reply through a
 * shared slot. A byte written to a pipe ends the accepting thread when the server is destroyed.
 * Connection threads are not waited for; they keep what they need alive through shared pointers.
 */
#include "core/engine/control_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>

#include "core/engine/control_answer.h"
#include "core/engine/control_stream.h"
#include "core/engine/worker_threads.h"
#include "core/state/message_keys.h"

namespace bb {

// Owned jointly by the server and each connection's thread, so the handler, limits and count
// outlive a server destroyed while a connection is still served.
struct ControlServer::Shared {
  ControlHandler handler;
  ControlLimits limits;
  std::atomic<size_t> active{0};
};

namespace {

using Clock = std::chrono::steady_clock;

// Where the handler's answer meets the connection's thread, which may have given up waiting.
struct AnswerSlot {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<std::string> answer;
};

// A refusal fits in the socket's buffer, so it never waits long for the peer.
void refuse(int fd, std::string_view key) {
  (void)write_message(fd, control_refusal(key), Clock::now() + std::chrono::seconds(1));
}

// Leaves closing `fd` to the caller. A request that times out or fails while being read ends
// without an answer; only one that is too large is told why.
void serve(const std::shared_ptr<ControlServer::Shared>& shared, int fd) {
  const ControlLimits& limits = shared->limits;
  auto request = read_message(fd, limits.request_bytes, Clock::now() + limits.request_time);
  if (!request) {
    if (request.error() == StreamError::too_large) refuse(fd, kControlInvalidRequest);
    return;
  }
  // A client that only looked whether anyone listens.
  if (request->empty()) return;
  // Shared with the reply, because the handler may call it after this thread has timed out and
  // returned.
  auto slot = std::make_shared<AnswerSlot>();
  shared->handler(std::move(*request), [slot](std::string answer) {
    {
      std::lock_guard lock(slot->mutex);
      // The first answer wins; a later call changes nothing.
      if (!slot->answer) slot->answer = std::move(answer);
    }
    slot->ready.notify_all();
  });
  std::string answer;
  {
    std::unique_lock lock(slot->mutex);
    if (slot->ready.wait_for(lock, limits.answer_time, [&] { return slot->answer.has_value(); })) {
      answer = std::move(*slot->answer);
    } else {
      answer = control_refusal(kControlNoAnswer);
    }
  }
  (void)write_message(fd, answer, Clock::now() + limits.send_time);
}

}  // namespace

Result<std::unique_ptr<ControlServer>> ControlServer::start(const std::filesystem::path& path, ControlHandler handler,
                                                            ControlLimits limits) {
  const std::string unavailable(kControlSocketUnavailable);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly shorter than the field, so that a terminating zero remains after the copy into the
  // zeroed address.
  if (path.native().size() >= sizeof address.sun_path) return fail(unavailable);
  std::memcpy(address.sun_path, path.c_str(), path.native().size());

  std::unique_ptr<ControlServer> server(new ControlServer());
  server->path_ = path;
  server->listener_ = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!server->listener_.valid()) return fail(unavailable);

  struct stat existing;
  // Uses lstat so that a symbolic link is judged as a link and fails the start, even when it
  // points to a socket.
  if (::lstat(path.c_str(), &existing) == 0) {
    if (!S_ISSOCK(existing.st_mode) || ::unlink(path.c_str()) != 0) return fail(unavailable);
  }
  if (::bind(server->listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return fail(unavailable);
  }
  // From here on a failed start removes the file, because returning destroys the server; before
  // this the path is not ours to unlink.
  server->bound_ = true;
  // Others are refused by their credentials anyway; the mode keeps them from even connecting.
  if (::chmod(path.c_str(), 0600) != 0 || ::listen(server->listener_.get(), 16) != 0) return fail(unavailable);

  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return fail(unavailable);
  server->wake_read_ = UniqueFd(wake[0]);
  server->wake_write_ = UniqueFd(wake[1]);
  server->shared_ = std::make_shared<Shared>();
  server->shared_->handler = std::move(handler);
  server->shared_->limits = limits;

  // A plain pointer suffices: the object stays where it is when its unique_ptr moves, and the
  // destructor joins the thread before the members go.
  ControlServer* raw = server.get();
  server->acceptor_ = std::make_unique<SizedThread>([raw] { raw->accept_connections(); });
  if (!server->acceptor_->started()) {
    // Dropped so that the destructor does not try to stop and join a thread that never ran.
    server->acceptor_.reset();
    return fail(unavailable);
  }
  return server;
}

// Joins before the descriptors are closed, since the accepting thread polls the listener and the
// pipe until it returns.
ControlServer::~ControlServer() {
  if (acceptor_) {
    const char stop = 1;
    (void)!::write(wake_write_.get(), &stop, 1);
    acceptor_->join();
  }
  if (bound_) ::unlink(path_.c_str());
}

size_t ControlServer::connections_in_service() const { return shared_->active.load(); }

void ControlServer::accept_connections() {
  const uid_t owner = ::geteuid();
  while (true) {
    pollfd entries[2] = {{listener_.get(), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
    if (::poll(entries, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Looked at before the listener, so a stop wins over clients still waiting to be accepted.
    if (entries[1].revents != 0) return;
    UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection.valid()) continue;

    std::optional<uid_t> peer = peer_user(connection.get());
    if (!peer || *peer != owner) {
      refuse(connection.get(), kControlRefused);
      continue;
    }
    // fetch_add gives the count before this connection. With a limit of 16, the sixteenth sees 15
    // and is served; the seventeenth sees 16, takes its increment back and is refused.
    if (shared_->active.fetch_add(1) >= shared_->limits.connections) {
      shared_->active.fetch_sub(1);
      refuse(connection.get(), kControlBusy);
      continue;
    }
    auto shared = shared_;
    // Shared so that the descriptor is still at hand here for the refusal when no thread could be
    // started.
    auto owned = std::make_shared<UniqueFd>(std::move(connection));
    const bool started = start_detached_thread([shared, owned] {
      serve(shared, owned->get());
      // Closed before the count drops, so a newly admitted client never overlaps with a descriptor
      // that is no longer counted.
      owned->reset();
      shared->active.fetch_sub(1);
    });
    if (!started) {
      shared_->active.fetch_sub(1);
      refuse(owned->get(), kControlBusy);
    }
  }
}

}  // namespace bb
