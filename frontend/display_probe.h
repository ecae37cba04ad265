// Whether the desktop front end can start: a graphical session is named in the environment and
// answers. Qt aborts the process when its platform cannot connect, so this is asked first.
#pragma once

#include <string>

namespace bb::frontend {

struct DisplayProbe {
  bool usable = false;
  // Why the desktop cannot run, for one line on standard error; empty when usable.
  std::string reason;
};

// Reads QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY and XDG_RUNTIME_DIR from the environment.
DisplayProbe probe_display();

}  // namespace bb::frontend
