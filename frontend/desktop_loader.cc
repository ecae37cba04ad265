/*
 * Finds the desktop module near the running program, opens it with dlopen and accepts it only if
 * it comes from the same build. load_desktop_module runs the search once and keeps the result;
 * each step reports failure as a text instead of throwing it.
 */
#include "frontend/desktop_loader.h"

#include <dlfcn.h>

#include <cstring>
#include <system_error>

#ifndef BROOKBELL_MODULE_DIR_FROM_PROGRAM
#error "BROOKBELL_MODULE_DIR_FROM_PROGRAM names the installed module's folder relative to the program"
#endif

namespace bb::frontend {
namespace {

namespace fs = std::filesystem;

std::expected<const DesktopModule*, std::string> open_module(const fs::path& file) {
  // The module's Qt stays loaded for the rest of the process: it is never closed.
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  // RTLD_NOW resolves the module's functions at once, so a missing one fails here with a reason
  // and not later in the middle of a call.
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    return std::unexpected(reason != nullptr ? std::string(reason) : file.string());
  }
  auto entry = reinterpret_cast<DesktopModuleEntry>(::dlsym(handle, kDesktopModuleEntry));
  if (entry == nullptr) return std::unexpected(file.string() + " is not a Brookbell desktop module");
  const DesktopModule* module = entry();
  // The version must match exactly, because the caller goes on to use the bridge table by its
  // compiled layout.
  if (module == nullptr || module->bridge == nullptr || module->build_version == nullptr ||
      std::strcmp(module->build_version, BROOKBELL_VERSION) != 0) {
    return std::unexpected(file.string() + " belongs to another version of Brookbell");
  }
  return module;
}

std::expected<const DesktopModule*, std::string> find_and_open() {
  std::error_code error;
  // The link leads to the real executable, so a start through a symlink still searches beside the
  // installed program.
  fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected("cannot tell where the program lies: " + error.message());
  for (const fs::path& candidate : desktop_module_candidates(program)) {
    // The first file that exists decides: if it cannot be used, its error is returned and the next
    // place is not tried.
    if (fs::exists(candidate, error)) return open_module(candidate);
  }
  return std::unexpected(std::string(kDesktopModuleFile) + " is not installed beside " + program.string());
}

}  // namespace

std::vector<fs::path> desktop_module_candidates(const fs::path& program) {
  const fs::path folder = program.parent_path();
  return {folder / kDesktopModuleFile,
          (folder / BROOKBELL_MODULE_DIR_FROM_PROGRAM / kDesktopModuleFile).lexically_normal()};
}

std::expected<const DesktopModule*, std::string> load_desktop_module() {
  // A failure is kept as well, so a later call does not search again.
  static const std::expected<const DesktopModule*, std::string> loaded = find_and_open();
  return loaded;
}

}  // namespace bb::frontend
