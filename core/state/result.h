// Errors travel through the core as values: a result holds either its value or one message key,
// the Simplified Chinese source text of a user-facing message (see catalog.h).
#pragma once

#include <expected>
#include <string>

namespace bb {

using MessageKey = std::string;

template <class T>
using Result = std::expected<T, MessageKey>;

// Success without a value.
using Status = std::expected<void, MessageKey>;

inline std::unexpected<MessageKey> fail(MessageKey key) { return std::unexpected(std::move(key)); }

}  // namespace bb
