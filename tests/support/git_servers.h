// Servers and processes for git tests: background processes killed with their whole group, free
// ports, a git daemon and an OpenSSH server on 127.0.0.1, and a listener that never answers.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bb::testing {

// --- processes and ports ------------------------------------------------------------------------

// A process started in its own process group; the whole group is killed when this goes away.
class BackgroundProcess {
 public:
  BackgroundProcess(const std::vector<std::string>& argv, const std::filesystem::path& log_file);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  pid_t pid() const { return pid_; }
  // True while the process has not ended.
  bool running();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// A TCP port on 127.0.0.1 that was free a moment ago.
int free_port();
// Waits until something accepts connections on 127.0.0.1:port.
bool wait_for_port(int port, std::chrono::milliseconds timeout);
// True while a process with this id exists (zombies count as gone).
bool process_alive(pid_t pid);
// Waits until the process is gone; a killed process takes a moment to finish dying. True when it
// went within the timeout.
bool wait_until_gone(pid_t pid, std::chrono::milliseconds timeout);

// --- servers ------------------------------------------------------------------------------------

// `git daemon` exporting every repository under `base`, reachable as git://127.0.0.1:port/name.
class GitDaemon {
 public:
  explicit GitDaemon(const std::filesystem::path& base);
  int port() const { return port_; }
  std::string url(std::string_view repository_name) const;

 private:
  std::filesystem::path base_;
  int port_ = 0;
  std::optional<BackgroundProcess> process_;
};

// A TCP listener on 127.0.0.1 that completes connections and never sends a byte.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// An OpenSSH server on 127.0.0.1 run as the current user, with its own host key, its own
// configuration and one client key that it accepts. Everything lives under `folder`.
class SshServer {
 public:
  explicit SshServer(const std::filesystem::path& folder);
  int port() const { return port_; }
  const std::string& user() const { return user_; }
  // ssh://user@127.0.0.1:port/<absolute repository path>
  std::string url(const std::filesystem::path& repository) const;
  // The known_hosts line that vouches for this server's host key.
  std::string known_hosts_line() const;
  const std::filesystem::path& client_key() const { return client_key_; }
  // Fills `directory` as a user's SSH folder for this server: a "config" naming the port, user
  // and client key, and a "known_hosts" with the server's key when `trust_host` holds.
  void write_client_directory(const std::filesystem::path& directory, bool trust_host) const;

 private:
  std::filesystem::path folder_;
  std::filesystem::path client_key_;
  std::string host_public_key_;
  std::string user_;
  int port_ = 0;
  std::optional<BackgroundProcess> process_;
};

}  // namespace bb::testing
