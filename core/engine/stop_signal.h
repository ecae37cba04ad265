// The process-wide request to stop, raised by SIGTERM or SIGINT and polled by the engine loop.
#pragma once

#include <atomic>

namespace bb {

std::atomic<bool>& stop_requested();

// Installs handlers for SIGTERM and SIGINT that only raise the flag.
void install_stop_signal_handlers();

}  // namespace bb
