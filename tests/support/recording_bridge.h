// A front end for tests: defines every bbl_ function, records each call with its arguments and
// answers the queries as the test sets them.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/bridge.h"

namespace bb::testing {

struct BridgeCall {
  std::string function;
  std::vector<std::string> arguments;
  bool operator==(const BridgeCall&) const = default;
};

// Process-wide, like the real front end. Tests call reset() first.
class RecordingBridge {
 public:
  static RecordingBridge& instance();

  // Forgets the calls and restores the default answers.
  void reset();

  std::vector<BridgeCall> calls() const;
  std::vector<BridgeCall> calls_to(std::string_view function) const;
  // Waits until `function` has been called at least `count` times; false on timeout.
  bool wait_for(std::string_view function, size_t count, std::chrono::milliseconds timeout) const;

  void set_repository_access(int64_t answer);
  void set_ssh_directory(int32_t code, std::string path);
  void set_sound_validation(int32_t answer);
  // The text bbl_system_language returns; default "en".
  void set_system_language(std::string language);

  // The callback bbl_run received; bbl_emit forwards to it.
  bbl_message_callback callback() const;
  // Named apart from Qt's `emit` keyword, which the desktop tests have defined.
  void emit_to_engine(std::string_view json) const;
};

}  // namespace bb::testing
