// The diagnostics log: one JSON object per line in diagnostics.ndjson, members sorted by key.
// Off unless BBL_DIAGNOSTICS is present in the environment at startup.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/state/json_value.h"

namespace bb {

// A record as it appears in the log: compact JSON with the members of every object sorted by
// key, followed by a line feed. A value that is not an object is written as the `payload` of a
// record of `type` "diagnostic".
std::string diagnostic_line(const JsonValue& record);

class DiagnosticsLog {
 public:
  DiagnosticsLog() = default;
  // Opens data_dir/diagnostics.ndjson for appending when BBL_DIAGNOSTICS is set (any value); a
  // missing directory or a failure to open leaves logging off.
  static DiagnosticsLog open_if_enabled(const std::optional<std::filesystem::path>& data_dir);
  ~DiagnosticsLog();
  DiagnosticsLog(DiagnosticsLog&& other) noexcept;
  DiagnosticsLog& operator=(DiagnosticsLog&& other) noexcept;

  bool enabled() const { return fd_ >= 0; }
  // Appends one record; write errors are ignored.
  void write(const JsonValue& record) const;

 private:
  explicit DiagnosticsLog(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace bb
