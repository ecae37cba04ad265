/*
 * Starts child processes and loopback servers for tests and finds out when they are ready.
 * GitDaemon and SshServer take the same path: get a port from free_port, start the server through
 * a BackgroundProcess, poll with wait_for_port, and repeat with another port when that fails.
 * Their constructors return once the server accepts connections, so url can be used straight away.
 * Each of these servers stops when the BackgroundProcess it owns is destroyed, while
 * SilentListener is just a socket held by the test process itself.
 */
#include "tests/support/git_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "tests/support/git_fixture.h"
#include "tests/support/spawn_arguments.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace bb::testing {
namespace {

std::string describe(const std::vector<std::string>& argv) {
  std::string text;
  for (const std::string& argument : argv) text += (text.empty() ? "" : " ") + argument;
  return text;
}

// Needs a passwd entry for the uid, which a container run under an arbitrary uid may lack. The
// name is copied into the returned string because getpwuid's entry lives in static storage that a
// later lookup may overwrite.
std::string current_user() {
  if (passwd* entry = getpwuid(getuid())) return entry->pw_name;
  throw std::runtime_error("no user name for the current uid");
}

}  // namespace

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv,
                                     const std::filesystem::path& log_file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Append mode keeps the output of earlier attempts when a server is started again with the same
  // log. The actions run in the order they are added, so descriptor 1 must be opened before it is
  // duplicated onto 2.
  posix_spawn_file_actions_addopen(&actions, 1, log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group whose id equals the child's pid, which lets the destructor address
  // the group as -pid_.
  posix_spawnattr_setpgroup(&attributes, 0);
  // posix_spawnp wants non-const char pointers, so they point into a local copy that outlives the
  // call.
  std::vector<std::string> arguments = argv;
  std::vector<char*> argument_pointers = pointers_to(arguments);
  int status = posix_spawnp(&pid_, arguments[0].c_str(), &actions, &attributes,
                            argument_pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (status != 0) throw std::runtime_error("cannot start " + describe(argv));
}

BackgroundProcess::~BackgroundProcess() {
  // The negative pid signals the whole group, including children the server forked into it. The
  // wait below then collects the zombie, unless running() has already done so.
  kill(-pid_, SIGKILL);
  if (!reaped_) {
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

// Polls without blocking: waitpid gives 0 while the child runs and its pid once it has ended. The
// second result also reaps the child, so it is remembered in reaped_ and waitpid is not called
// again for a pid the system may reuse.
bool BackgroundProcess::running() {
  if (reaped_) return false;
  reaped_ = waitpid(pid_, nullptr, WNOHANG) == pid_;
  return !reaped_;
}

// Port 0 in the zeroed address asks the kernel to choose, and getsockname writes the chosen port
// back. The port is not reserved after close, so callers must be ready for a failed bind.
int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    throw std::runtime_error("no free port");
  }
  close(fd);
  return ntohs(address.sin_port);
}

bool wait_for_port(int port, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // Each try gets a new socket, because the state of one whose connect failed is unspecified.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (connected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool process_alive(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(status, line)) return false;
  // The state letter follows the parenthesised command name.
  size_t close_paren = line.rfind(')');
  // In "42 (sh) S 1" the last parenthesis is at index 6 and the state at index 8. Searching from
  // the end copes with command names that contain a parenthesis themselves.
  return close_paren != std::string::npos && close_paren + 2 < line.size() &&
         line[close_paren + 2] != 'Z' && line[close_paren + 2] != 'X';
}

// Checks the process before the clock, so even a zero timeout reports a process that has already
// gone.
bool wait_until_gone(pid_t pid, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (process_alive(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

GitDaemon::GitDaemon(const std::filesystem::path& base) : base_(base) {
  // A port taken by someone else between free_port and the daemon's bind: try another.
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = free_port();
    process_.emplace(std::vector<std::string>{kSystemGit, "daemon", "--reuseaddr", "--export-all",
                                              "--informative-errors", "--listen=127.0.0.1",
                                              "--port=" + std::to_string(port_),
                                              "--base-path=" + base_.string(), base_.string()},
                     base_ / "daemon.log");
    // Both checks matter: if another program took the port, it may answer the connection although
    // the daemon exited after its failed bind.
    if (wait_for_port(port_, std::chrono::seconds(5)) && process_->running()) return;
    // Kills and reaps this attempt before the next one starts.
    process_.reset();
  }
  throw std::runtime_error("git daemon did not start");
}

std::string GitDaemon::url(std::string_view repository_name) const {
  return "git://127.0.0.1:" + std::to_string(port_) + "/" + std::string(repository_name);
}

SilentListener::SilentListener() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The kernel completes every handshake into the backlog; nothing ever reads or writes.
  if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 64) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // A constructor that throws gets no destructor call, so the socket is closed here.
    close(fd_);
    throw std::runtime_error("cannot listen");
  }
  port_ = ntohs(address.sin_port);
}

SilentListener::~SilentListener() { close(fd_); }

// Expects a folder without files from an earlier server: copy_file throws when authorized_keys
// already exists.
SshServer::SshServer(const std::filesystem::path& folder) : folder_(folder), user_(current_user()) {
  std::filesystem::create_directories(folder_);
  const std::filesystem::path host_key = folder_ / "host_key";
  client_key_ = folder_ / "client_key";
  must_run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "brookbell-host", "-f", host_key.string()});
  must_run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "brookbell-client", "-f",
            client_key_.string()});
  host_public_key_ = read_file(host_key.string() + ".pub");
  // Drops the key's comment and the newline after it, leaving the key type and the key, as
  // known_hosts_line needs them.
  host_public_key_ = host_public_key_.substr(0, host_public_key_.find(" brookbell-host"));
  std::filesystem::copy_file(client_key_.string() + ".pub", folder_ / "authorized_keys");
  // The server refuses to start as root without its privilege separation directory, which a
  // fresh machine without a running sshd service may not have.
  if (geteuid() == 0) std::filesystem::create_directories("/run/sshd");

  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = free_port();
    const std::filesystem::path config = folder_ / "sshd_config";
    // Rewritten on each attempt because the port changes. StrictModes is off so that sshd does not
    // reject authorized_keys over the ownership or mode of the folders above it.
    write_file(config, "Port " + std::to_string(port_) +
                           "\nListenAddress 127.0.0.1\nHostKey " + host_key.string() +
                           "\nPidFile none\nAuthorizedKeysFile " + (folder_ / "authorized_keys").string() +
                           "\nStrictModes no\nPermitRootLogin prohibit-password\n"
                           "PasswordAuthentication no\nKbdInteractiveAuthentication no\nUsePAM no\n"
                           "AllowUsers " + user_ + "\nPermitUserRC no\nLogLevel ERROR\n"
                           // The post-quantum default costs a noticeable part of a second here.
                           "KexAlgorithms curve25519-sha256\n");
    // sshd insists on being started by absolute path. -D keeps it in the foreground, so pid_ stays
    // the server's own, and -e sends its messages to standard error and thus into sshd.log.
    process_.emplace(std::vector<std::string>{"/usr/sbin/sshd", "-D", "-e", "-f", config.string()},
                     folder_ / "sshd.log");
    if (wait_for_port(port_, std::chrono::seconds(5)) && process_->running()) return;
    process_.reset();
  }
  throw std::runtime_error("sshd did not start: " + read_file(folder_ / "sshd.log"));
}

std::string SshServer::url(const std::filesystem::path& repository) const {
  // The repository path must be absolute, since its leading slash ends the port: 2222 and /srv/r
  // give ":2222/srv/r".
  return "ssh://" + user_ + "@127.0.0.1:" + std::to_string(port_) + repository.string();
}

std::string SshServer::known_hosts_line() const {
  return "[127.0.0.1]:" + std::to_string(port_) + " " + host_public_key_ + "\n";
}

void SshServer::write_client_directory(const std::filesystem::path& directory, bool trust_host) const {
  std::filesystem::create_directories(directory);
  // IdentitiesOnly stops ssh from offering other keys that an agent on the machine may hold.
  write_file(directory / "config", "Host 127.0.0.1\n  Port " + std::to_string(port_) + "\n  User " +
                                       user_ + "\n  IdentityFile " + client_key_.string() +
                                       "\n  IdentitiesOnly yes\n");
  // A key the server does not hold keeps the file non-empty while trusting nobody.
  write_file(directory / "known_hosts",
             trust_host ? known_hosts_line()
                        : "[127.0.0.1]:1 ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIG+ETXzNwPtxSxfcXlLdKU5A2lPi03fvzjzxzYBSu1nz\n");
}

}  // namespace bb::testing
