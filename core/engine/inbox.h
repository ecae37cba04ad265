// The engine's inbox: every input of the engine thread arrives here as one message, from the
// bridge callback (commands and platform events) or from a worker (its one outcome).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "core/engine/message_queue.h"
#include "core/git/worker_messages.h"
#include "core/state/command.h"
#include "core/state/platform_event.h"

namespace bb {

struct UiCommand {
  Command command;
};

struct UiEvent {
  PlatformEvent event;
};

// A request that came through the control socket: one console message as JSON text, answered
// exactly once through `reply`, on the engine thread (the reply only hands the text over).
struct ControlRequest {
  std::string text;
  std::function<void(std::string answer)> reply;
};

using InboxMessage = std::variant<UiCommand, UiEvent, CheckFinished, BranchesLoaded, HistoryLoaded, ControlRequest>;

using Inbox = MessageQueue<InboxMessage>;

// A sending handle: shared by the bridge callback and every worker; the queue lives as long as
// any handle does.
using InboxHandle = std::shared_ptr<Inbox>;

// A sender for one kind of worker outcome, as a worker job carries it.
template <class Message>
InboxSender<Message> inbox_sender(const InboxHandle& inbox) {
  return [inbox](Message message) { inbox->send(InboxMessage(std::move(message))); };
}

}  // namespace bb
