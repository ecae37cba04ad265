/*
 * Starts helper daemons one after another inside a temporary folder and points this process's
 * environment at them, so programs started later find these instead of the user's own. A launched
 * daemon is not yet a ready one, so the session polls each with wait_until, and a timeout throws
 * through require. The order matters: dunst needs the session bus and the display, and the pactl
 * probe needs PULSE_SERVER. SinkRecorder relies on the null sink that the sound part loads.
 */
#include "tests/support/desktop_session.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace bb::testing {
namespace {

using namespace std::chrono_literals;

// The condition is tested before the clock, so one that already holds succeeds even with a zero
// timeout. The deadline is checked only between calls, so a slow condition can overrun it.
bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The error_code overload turns a file system error into false, so polling goes on instead of
// ending with an exception.
bool path_exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

void require(bool condition, const std::string& what) {
  if (!condition) throw std::runtime_error("desktop session: " + what);
}

}  // namespace

// The shell interprets the line, so redirections work. Standard error is not captured. A command
// the shell cannot find does not throw; it shows up as a nonzero status.
std::string run_command(const std::string& command_line, int* status) {
  std::string output;
  FILE* pipe = popen(command_line.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command_line);
  char chunk[4096];
  size_t count;
  while ((count = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, count);
  // pclose returns a wait status that must be unpacked: an exit with 3 gives 3, an end by signal
  // gives -1.
  int result = pclose(pipe);
  if (status != nullptr) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return output;
}

DesktopSession::DesktopSession(Parts parts) {
  std::filesystem::path runtime = folder() / "runtime";
  std::filesystem::create_directories(runtime);
  // The XDG rules want the runtime folder closed to other users, while create_directories leaves
  // the mode to the umask.
  chmod(runtime.c_str(), 0700);
  std::filesystem::create_directories(folder() / "config");
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder() / "config").c_str(), 1);
  // Nothing may fall back to the user's own buses or servers.
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  unsetenv("WAYLAND_DISPLAY");

  processes_.push_back(start_bus("session_bus"));
  setenv("DBUS_SESSION_BUS_ADDRESS", session_bus_address().c_str(), 1);
  if (parts.system_bus) {
    // Both buses run with the same session configuration; only the variable naming its address
    // makes this one the system bus.
    processes_.push_back(start_bus("system_bus"));
    setenv("DBUS_SYSTEM_BUS_ADDRESS", system_bus_address().c_str(), 1);
  }

  if (parts.notification_server) {
    // Xvfb picks a free display itself and writes its number to the descriptor given.
    std::filesystem::path display_file = folder() / "xvfb.log";
    processes_.push_back(std::make_unique<BackgroundProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x800x24"},
        display_file));
    std::string display;
    require(wait_until(
                [&] {
                  // The file is reopened and read from the start on each poll, because Xvfb may
                  // not have written its number yet.
                  std::ifstream log(display_file);
                  std::string line;
                  while (std::getline(log, line)) {
                    // Only a line made up of digits counts, so messages in the same log are passed
                    // over: "99" becomes ":99".
                    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
                      display = ":" + line;
                      return true;
                    }
                  }
                  return false;
                },
                10s),
            "Xvfb did not report a display");
    setenv("DISPLAY", display.c_str(), 1);
    start_notification_server();
  }

  if (parts.sound_server) {
    std::filesystem::path socket = folder() / "pulse_native";
    std::filesystem::path script = folder() / "pulse.pa";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before pulseaudio reads it.
    std::ofstream(script) << "load-module module-null-sink sink_name=brookbell_null\n"
                          << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket.string() << "\n"
                          << "set-default-sink brookbell_null\n";
    std::filesystem::create_directories(folder() / "pulse_state");
    setenv("PULSE_RUNTIME_PATH", (folder() / "pulse_state").c_str(), 1);
    setenv("PULSE_STATE_PATH", (folder() / "pulse_state").c_str(), 1);
    // With -n the default script is not loaded, so only the modules above exist; the negative idle
    // time keeps the server up while it has no clients.
    processes_.push_back(std::make_unique<BackgroundProcess>(
        std::vector<std::string>{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                 "--disable-shm=yes", "--system=no", "-F", script.string()},
        folder() / "pulseaudio.log"));
    setenv("PULSE_SERVER", ("unix:" + socket.string()).c_str(), 1);
    require(wait_until([&] {
              int status = -1;
              run_command("pactl info >/dev/null 2>&1", &status);
              return status == 0;
            }, 10s),
            "PulseAudio did not start");
  }
}

// Stops the daemons in reverse order of their start, so dunst goes before the display and bus it
// uses. folder_ is declared first and therefore removed last, after its users.
DesktopSession::~DesktopSession() {
  dunst_.reset();
  while (!processes_.empty()) processes_.pop_back();
}

std::string DesktopSession::session_bus_address() const { return "unix:path=" + (folder() / "session_bus").string(); }

std::string DesktopSession::system_bus_address() const { return "unix:path=" + (folder() / "system_bus").string(); }

// The name becomes the socket's file name, so it must match the one in the address methods.
// --nofork keeps the daemon as the direct child that the returned object holds.
std::unique_ptr<BackgroundProcess> DesktopSession::start_bus(const std::string& name) {
  std::filesystem::path socket = folder() / name;
  auto bus = std::make_unique<BackgroundProcess>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nosyslog", "--address=unix:path=" + socket.string()},
      folder() / (name + ".log"));
  require(wait_until([&] { return path_exists(socket); }, 10s), "dbus-daemon did not start");
  return bus;
}

void DesktopSession::start_notification_server() {
  std::filesystem::path config = folder() / "dunstrc";
  // Notifications stay until closed, so a test reads them while they are shown.
  std::ofstream(config) << "[global]\n    markup = full\n    format = \"%s\\n%b\"\n"
                        << "[urgency_normal]\n    timeout = 0\n";
  dunst_ = std::make_unique<BackgroundProcess>(std::vector<std::string>{"dunst", "-config", config.string()},
                                               folder() / "dunst.log");
  // Owning the bus name is the sign of readiness, since a notification sent earlier would find no
  // server.
  require(wait_until([&] {
            int status = -1;
            std::string owner = run_command(
                "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null",
                &status);
            return status == 0 && owner.find("boolean true") != std::string::npos;
          }, 10s),
          "dunst did not take the notification service");
}

void DesktopSession::stop_notification_server() {
  dunst_.reset();
  // Waits for an explicit "false", so a failed dbus-send with empty output is not taken for a
  // released name. A later start then cannot mistake the old owner for the new one.
  wait_until([&] {
    std::string owner = run_command(
        "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
        "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null");
    return owner.find("boolean false") != std::string::npos;
  }, 10s);
}

// exec replaces the shell with parec, so ending the process ends the recording itself. The path
// stands in single quotes and must not contain one.
SinkRecorder::SinkRecorder(const std::filesystem::path& file) : file_(file) {
  process_ = std::make_unique<BackgroundProcess>(
      std::vector<std::string>{"sh", "-c",
                               "exec parec --device=brookbell_null.monitor --format=s16le --rate=44100 --channels=1 "
                               "--latency-msec=10 --raw > '" + file.string() + "'"},
      file.string() + ".log");
  // parec has connected once its stream shows up at the server.
  wait_until([] { return !run_command("pactl list short source-outputs").empty(); }, 5s);
}

SinkRecorder::~SinkRecorder() = default;

std::vector<int16_t> SinkRecorder::stop() {
  // The recorder has to end before the file is read, or samples would still be arriving.
  process_.reset();
  std::ifstream input(file_, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
  // Two bytes make a sample and an odd last byte is dropped: 5 bytes give 2 samples. The copy
  // keeps the byte order, so s16le data needs a little-endian host.
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

}  // namespace bb::testing
