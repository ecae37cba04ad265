// Whether the desktop front end can start: a graphical session is named in the environment and
// answers. Qt aborts the process when its platform cannot connect, so this is asked first.
#pragma once

#include <functional>
#include <string>

namespace bb::frontend {

struct DisplayProbe {
  bool usable = false;
  // Why the desktop cannot run, for one line on standard error; empty when usable.
  std::string reason;
};

// Reads QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY and XDG_RUNTIME_DIR from the environment.
// `has_wayland_plugin` is asked only when a Wayland compositor answers: Qt cannot use it without
// its platform plugin, and the program only learns that from the desktop module.
DisplayProbe probe_display(const std::function<bool()>& has_wayland_plugin);

}  // namespace bb::frontend
