// The desktop module's entry point. Inside the module, the desktop code's own calls of bbl_
// functions (bbl_emit, bbl_set_language, ...) reach the desktop bridge; the module exports
// nothing else (see desktop_module.map), so these never clash with the program's functions.
#include <QDir>
#include <QLibraryInfo>
#include <QString>

#include "frontend/bridge_forwarders.h"
#include "frontend/desktop_module.h"

namespace {

bool has_platform_plugin(const char* name) {
  QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms");
  return !platforms.entryList({QString("libq%1*.so").arg(QString::fromUtf8(name))}, QDir::Files).isEmpty();
}

}  // namespace

BROOKBELL_DEFINE_BBL_FUNCTIONS(bb::frontend::desktop_bridge())

extern "C" __attribute__((visibility("default"))) const bb::frontend::DesktopModule* brookbell_desktop_module() {
  static const bb::frontend::DesktopModule module{BROOKBELL_VERSION, &bb::frontend::desktop_bridge(),
                                                  &has_platform_plugin};
  return &module;
}
