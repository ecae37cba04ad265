// The control socket against real clients: one answer per connection, the socket's place and
// mode, a stale socket replaced, the size, time and connection limits, and another user refused.
#include "core/engine/control_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "core/engine/control_answer.h"
#include "core/engine/control_client.h"
#include "core/engine/control_stream.h"
#include "core/state/message_keys.h"
#include "core/state/unique_fd.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace bb {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A client that does only what the test says: connect, and nothing more.
UniqueFd raw_connection(const fs::path& path) {
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return UniqueFd();
  return socket;
}

std::string answer_of(int fd) {
  auto answer = read_message(fd, 1 << 20, std::chrono::steady_clock::now() + 5s);
  return answer ? *answer : "<" + std::to_string(static_cast<int>(answer.error())) + ">";
}

class ControlServerTest : public ::testing::Test {
 protected:
  fs::path socket() const { return dir_ / "control.sock"; }

  // Answers "echo:" and the request, except "silent", which it never answers.
  std::unique_ptr<ControlServer> start(ControlLimits limits = {}) {
    auto server = ControlServer::start(
        socket(),
        [this](std::string request, ControlReply reply) {
          ++requests_;
          if (request != "silent") reply("echo:" + request);
        },
        limits);
    EXPECT_TRUE(server) << (server ? "" : server.error());
    return server ? std::move(*server) : nullptr;
  }

  testing::TempDir dir_;
  std::atomic<int> requests_{0};
};

TEST_F(ControlServerTest, AnswersEveryConnectionOnceOnASocketOnlyItsOwnerMayOpen) {
  auto server = start();
  struct stat info;
  ASSERT_EQ(::lstat(socket().c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  std::vector<std::thread> clients;
  std::atomic<int> right{0};
  for (int i = 0; i < 8; ++i) {
    clients.emplace_back([&, i] {
      auto answer = exchange_control_message(socket(), "request " + std::to_string(i));
      if (answer && *answer == "echo:request " + std::to_string(i)) ++right;
    });
  }
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(right, 8);

  // A client that only looks whether anyone listens is not a request.
  EXPECT_TRUE(probe_control_socket(socket()));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(requests_, 8);

  server.reset();
  EXPECT_FALSE(fs::exists(socket())) << "the socket goes with the server";
  EXPECT_EQ(probe_control_socket(socket()).error(), ControlFailure::not_running);
}

TEST_F(ControlServerTest, ReplacesTheSocketOfAKilledInstanceButNoOtherFile) {
  {
    // What a killed instance leaves: the socket file, with nobody listening.
    UniqueFd left(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket().c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(left.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  }
  ASSERT_TRUE(fs::exists(socket()));
  EXPECT_EQ(probe_control_socket(socket()).error(), ControlFailure::not_running);
  auto server = start();
  EXPECT_EQ(exchange_control_message(socket(), "x").value_or(""), "echo:x");
  server.reset();

  testing::write_file(socket(), "not a socket");
  EXPECT_FALSE(ControlServer::start(socket(), [](std::string, ControlReply) {}));
  EXPECT_EQ(testing::read_file(socket()), "not a socket");
}

TEST_F(ControlServerTest, BoundsTheRequestTheWaitAndTheNumberOfConnections) {
  ControlLimits limits;
  limits.request_bytes = 1024;
  limits.request_time = 300ms;
  limits.answer_time = 300ms;
  limits.connections = 2;
  auto server = start(limits);

  // Too large: refused without reaching the handler.
  EXPECT_EQ(exchange_control_message(socket(), std::string(2000, 'x')).value_or(""),
            control_refusal(kControlInvalidRequest));
  // Never finished: the connection is closed, the handler never sees it.
  UniqueFd stalled = raw_connection(socket());
  ASSERT_TRUE(stalled.valid());
  ASSERT_EQ(::send(stalled.get(), "{", 1, 0), 1);
  EXPECT_EQ(answer_of(stalled.get()), "");
  EXPECT_EQ(requests_, 0);
  // Never answered: refused once the wait is over.
  EXPECT_EQ(exchange_control_message(socket(), "silent").value_or(""), control_refusal(kControlNoAnswer));

  // Two clients that hold their connections: a third is turned away at once, and served again
  // once they are gone. The held connections must outlast a slow run, so they get a longer wait.
  server.reset();
  limits.request_time = 30s;
  server = start(limits);
  UniqueFd first = raw_connection(socket()), second = raw_connection(socket());
  for (auto deadline = std::chrono::steady_clock::now() + 5s;
       server->connections_in_service() < 2 && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(server->connections_in_service(), 2u);
  EXPECT_EQ(exchange_control_message(socket(), "third").value_or(""), control_refusal(kControlBusy));
  first.reset();
  second.reset();
  std::string fourth;
  for (auto deadline = std::chrono::steady_clock::now() + 5s;
       fourth != "echo:fourth" && std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(20ms)) {
    fourth = exchange_control_message(socket(), "fourth").value_or("");
  }
  EXPECT_EQ(fourth, "echo:fourth");
}

TEST_F(ControlServerTest, RefusesAnotherUserEvenWhenTheSocketLetsThemIn) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  auto server = start();
  // As if the mode had slipped: only the credentials stand in the way.
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(socket(), fs::perms::all);

  const int refused = testing::run_as_user(testing::nobody(), [&] {
    UniqueFd connection = raw_connection(socket());
    if (!connection.valid()) return 10;
    (void)::send(connection.get(), "steal", 5, MSG_NOSIGNAL);
    if (answer_of(connection.get()) != control_refusal(kControlRefused)) return 11;
    // Our own client will not even talk to an instance of another user.
    auto answer = exchange_control_message(socket(), "steal");
    return !answer && answer.error() == ControlFailure::refused ? 0 : 12;
  });
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(requests_, 0) << "nothing of another user reaches the handler";
}

}  // namespace
}  // namespace bb
