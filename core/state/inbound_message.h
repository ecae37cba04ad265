// The message callback of the bridge: turns one JSON text from the front end into a command or a
// platform event and hands it to the receiver registered at startup (the engine inbox).
#pragma once

#include <functional>
#include <string_view>
#include <variant>

#include "core/state/command.h"
#include "core/state/platform_event.h"

namespace bb {

using InboundMessage = std::variant<Command, PlatformEvent>;

// Never fails. Text that is not valid UTF-8, not one JSON value, or a known type with missing or
// ill-typed members becomes an event::ProtocolError carrying a message key; a value without a
// known type becomes an event::Diagnostic carrying the whole value.
InboundMessage parse_inbound_message(std::string_view text);

// Where parsed messages go. A receiver whose destination is gone drops the message itself.
using InboundReceiver = std::function<void(InboundMessage)>;

// Registers the one receiver of this process; false, and nothing changes, when one is already
// registered. Safe to call while other threads run parse_inbound_json.
bool register_inbound_receiver(InboundReceiver receiver);

// The callback handed to bbl_run: parses a NUL-terminated text (borrowed for the call only) and
// passes the message to the registered receiver. Null text, or no receiver yet, does nothing.
void parse_inbound_json(const char* text) noexcept;

}  // namespace bb
