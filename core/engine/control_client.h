// The client's side of a control connection: connect to the instance's socket, make sure the
// same user is listening, send one request and read the one answer.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace bb {

enum class ControlFailure {
  not_running,  // no socket, or one nobody listens on any more
  refused,      // the socket or the instance belongs to someone else, or it turned us away
  no_answer,    // connected, but no complete answer in time
};

struct ControlClientLimits {
  std::chrono::milliseconds connect_time{std::chrono::seconds(5)};
  // Longer than the server's own wait for the engine, so that its refusal arrives first.
  std::chrono::milliseconds answer_time{std::chrono::minutes(11)};
  size_t answer_bytes = size_t{1} << 30;
};

// Whether an instance of this user listens at `socket_path`: connects and hangs up at once.
std::expected<void, ControlFailure> probe_control_socket(const std::filesystem::path& socket_path,
                                                         const ControlClientLimits& limits = {});

// The answer text of the instance listening at `socket_path`.
std::expected<std::string, ControlFailure> exchange_control_message(const std::filesystem::path& socket_path,
                                                                    std::string_view request,
                                                                    const ControlClientLimits& limits = {});

}  // namespace bb
