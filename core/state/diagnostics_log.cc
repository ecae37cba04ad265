#include "core/state/diagnostics_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "core/state/json_writer.h"

namespace bb {

std::string diagnostic_line(const JsonValue& record) {
  // Every line of the log is an object: a bare array or scalar that a front end passed on becomes
  // the payload of a record of its own.
  if (record.as_object() == nullptr) {
    return to_sorted_json(JsonObject{{"type", "diagnostic"}, {"payload", record}}) + "\n";
  }
  return to_sorted_json(record) + "\n";
}

DiagnosticsLog DiagnosticsLog::open_if_enabled(const std::optional<std::filesystem::path>& data_dir) {
  if (std::getenv("BBL_DIAGNOSTICS") == nullptr || !data_dir) return DiagnosticsLog();
  std::filesystem::path path = *data_dir / "diagnostics.ndjson";
  return DiagnosticsLog(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
}

DiagnosticsLog::~DiagnosticsLog() {
  if (fd_ >= 0) close(fd_);
}

DiagnosticsLog::DiagnosticsLog(DiagnosticsLog&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DiagnosticsLog& DiagnosticsLog::operator=(DiagnosticsLog&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void DiagnosticsLog::write(const JsonValue& record) const {
  if (fd_ < 0) return;
  std::string line = diagnostic_line(record);
  std::string_view rest = line;
  while (!rest.empty()) {
    ssize_t written = ::write(fd_, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    rest.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace bb
