// The running instance's control socket: a Unix socket that only the same user may use, one JSON
// request and one answer per connection. A thread accepts connections; each connection is served
// on a short-lived thread of its own, and a fixed number of them at most, so that a client that
// stalls holds up nobody else. What a request means is up to the handler (the engine).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/state/result.h"
#include "core/state/sized_thread.h"
#include "core/state/unique_fd.h"

namespace bb {

struct ControlLimits {
  size_t request_bytes = size_t{1} * 1024 * 1024;
  // To receive the whole request, for the handler to answer, and to send the answer.
  std::chrono::milliseconds request_time{std::chrono::seconds(10)};
  std::chrono::milliseconds answer_time{std::chrono::minutes(10)};
  std::chrono::milliseconds send_time{std::chrono::seconds(30)};
  size_t connections = 16;
};

// Called once with the answer text; from any thread, and it must not block.
using ControlReply = std::function<void(std::string answer)>;
// Takes one request and arranges for `reply` to be called.
using ControlHandler = std::function<void(std::string request, ControlReply reply)>;

class ControlServer {
 public:
  // Listens on `path` with mode 0600. A socket file already there is replaced: only the holder of
  // the instance lock starts a server, so such a file was left by an instance that was killed.
  // Anything else at the path is left alone and the start fails.
  static Result<std::unique_ptr<ControlServer>> start(const std::filesystem::path& path, ControlHandler handler,
                                                      ControlLimits limits = {});

  // Stops accepting and removes the socket file; connections being served finish on their own.
  ~ControlServer();
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  // Connections taken and not yet finished; what the limit on connections counts.
  size_t connections_in_service() const;

  struct Shared;

 private:
  ControlServer() = default;
  void accept_connections();

  std::filesystem::path path_;
  // Set once the socket file at path_ is ours to remove.
  bool bound_ = false;
  UniqueFd listener_;
  UniqueFd wake_read_;
  UniqueFd wake_write_;
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<SizedThread> acceptor_;
};

}  // namespace bb
