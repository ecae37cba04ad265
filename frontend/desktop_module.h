// The desktop front end is a module of its own, loaded with dlopen only when it runs, so that the
// program (and with it the console front end) links no Qt. The module exports one C function,
// kDesktopModuleEntry, that answers its description below.
#pragma once

#include "frontend/bridge_table.h"

namespace bb::frontend {

struct DesktopModule {
  // The version of the build the module belongs to; the program uses only a module of its own
  // build, since the table below has no stable layout.
  const char* build_version;
  const BridgeTable* bridge;
  // Whether Qt has a platform plugin of that name ("wayland", "xcb").
  bool (*has_platform_plugin)(const char* name);
};

using DesktopModuleEntry = const DesktopModule* (*)();

inline constexpr char kDesktopModuleEntry[] = "brookbell_desktop_module";
inline constexpr char kDesktopModuleFile[] = "brookbell-desktop.so";

}  // namespace bb::frontend
