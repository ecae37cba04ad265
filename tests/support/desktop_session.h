// A private desktop session for service tests: a session bus and a stand-in system bus from
// dbus-daemon, Xvfb with the dunst notification server, and a PulseAudio server with a null sink.
// Each part is started only when asked for; the environment variables that reach them
// (DBUS_SESSION_BUS_ADDRESS, DBUS_SYSTEM_BUS_ADDRESS, DISPLAY, PULSE_SERVER, XDG_CONFIG_HOME,
// XDG_RUNTIME_DIR) are set for this process, so create the session before anything connects.
// A program that is missing makes the start throw: these tests never pass by skipping.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/git_servers.h"
#include "tests/support/temp_dir.h"

namespace bb::testing {

class DesktopSession {
 public:
  struct Parts {
    bool notification_server = false;  // Xvfb + dunst
    bool sound_server = false;         // PulseAudio with the null sink "brookbell_null"
    bool system_bus = false;
  };
  explicit DesktopSession(Parts parts);
  ~DesktopSession();

  const std::filesystem::path& folder() const { return folder_.path(); }
  std::string session_bus_address() const;
  std::string system_bus_address() const;

  // Stops dunst (the notification server leaves the bus) and starts it again.
  void stop_notification_server();
  void start_notification_server();

 private:
  std::unique_ptr<BackgroundProcess> start_bus(const std::string& name);

  TempDir folder_;
  std::vector<std::unique_ptr<BackgroundProcess>> processes_;
  std::unique_ptr<BackgroundProcess> dunst_;
};

// Runs a shell command line with the session's environment and returns its standard output;
// `status` gets the exit status.
std::string run_command(const std::string& command_line, int* status = nullptr);

// Records the null sink's monitor as signed 16-bit mono samples at 44100 Hz until stopped.
class SinkRecorder {
 public:
  explicit SinkRecorder(const std::filesystem::path& file);
  ~SinkRecorder();
  // Stops recording and returns the samples.
  std::vector<int16_t> stop();

 private:
  std::filesystem::path file_;
  std::unique_ptr<BackgroundProcess> process_;
};

}  // namespace bb::testing
