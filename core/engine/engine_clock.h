// The monotonic clock the scheduler reads. The product uses the system's monotonic clock; tests
// substitute one they move by hand so that interval rules are exercised without waiting.
#pragma once

#include <chrono>
#include <functional>

namespace bb {

using Instant = std::chrono::steady_clock::time_point;
using EngineClock = std::function<Instant()>;

inline EngineClock system_engine_clock() {
  return [] { return std::chrono::steady_clock::now(); };
}

}  // namespace bb
