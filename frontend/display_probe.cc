#include "frontend/display_probe.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace bb::frontend {
namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// libxcb is what Qt's X11 platform connects with; it is loaded here only for the question, so the
// program itself does not link it.
bool x_display_answers(const std::string& display) {
  void* library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  using Connect = void* (*)(const char*, int*);
  using HasError = int (*)(void*);
  using Disconnect = void (*)(void*);
  auto connect = reinterpret_cast<Connect>(dlsym(library, "xcb_connect"));
  auto has_error = reinterpret_cast<HasError>(dlsym(library, "xcb_connection_has_error"));
  auto disconnect = reinterpret_cast<Disconnect>(dlsym(library, "xcb_disconnect"));
  bool answers = false;
  if (connect != nullptr && has_error != nullptr && disconnect != nullptr) {
    void* connection = connect(display.c_str(), nullptr);
    answers = connection != nullptr && has_error(connection) == 0;
    if (connection != nullptr) disconnect(connection);
  }
  dlclose(library);
  return answers;
}

bool wayland_display_answers(const std::string& display) {
  std::string path = display;
  if (path.empty() || path[0] != '/') {
    std::string runtime = environment("XDG_RUNTIME_DIR");
    if (runtime.empty()) return false;
    path = runtime + "/" + display;
  }
  sockaddr_un address{};
  if (path.size() >= sizeof(address.sun_path)) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool answers = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return answers;
}

}  // namespace

DisplayProbe probe_display(const std::function<bool()>& has_wayland_plugin) {
  // An explicit platform (offscreen, vnc, …) is the user's choice; Qt reports its own errors.
  if (!environment("QT_QPA_PLATFORM").empty()) return {true, ""};
  const std::string x_display = environment("DISPLAY");
  const std::string wayland_display = environment("WAYLAND_DISPLAY");
  if (x_display.empty() && wayland_display.empty()) {
    return {false, "no graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set)"};
  }
  if (!wayland_display.empty() && wayland_display_answers(wayland_display) && has_wayland_plugin()) {
    return {true, ""};
  }
  if (!x_display.empty() && x_display_answers(x_display)) {
    // Qt would try Wayland first when it is named, even without its platform plugin.
    if (!wayland_display.empty()) setenv("QT_QPA_PLATFORM", "xcb", 1);
    return {true, ""};
  }
  if (!x_display.empty()) return {false, "cannot connect to the X display \"" + x_display + "\""};
  return {false, "cannot connect to the Wayland display \"" + wayland_display + "\""};
}

}  // namespace bb::frontend
