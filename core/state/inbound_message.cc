/*
 * Turns one JSON text into a typed command or platform event and passes it to a single
 * process-wide receiver. The text goes through an encoding check, the JSON parser and a lookup of
 * its "type"; overloaded decoders then fill the matching variant member by member, and a false
 * from one of them travels back up and becomes a protocol error. The receiver sits behind an
 * atomic pointer that is set once, so it must be registered before messages arrive: earlier ones
 * are dropped, not queued.
 */
#include "core/state/inbound_message.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/state/json_reader.h"
#include "core/state/utf8.h"

namespace bb {
namespace {

constexpr std::string_view kBadEncoding = "界面指令编码无效。";
// Used both for text that is not JSON and for a known type whose members do not fit; the front end
// cannot tell the two apart by key.
constexpr std::string_view kBadMessage = "界面指令无效，请重新打开面板后重试。";

// Readers of one JSON value into a typed field; false when the value has another type.

bool read(const JsonValue& value, std::string& out) {
  const std::string* text = value.as_string();
  if (text == nullptr) return false;
  // Copied because the parsed value is local to parse_inbound_message, while the message outlives
  // it.
  out = *text;
  return true;
}

bool read(const JsonValue& value, bool& out) {
  const bool* flag = value.as_bool();
  if (flag == nullptr) return false;
  out = *flag;
  return true;
}

// Only integers from 0 to 2^32-1; fractions (5.0 included) and negatives are refused.
bool read(const JsonValue& value, uint32_t& out) {
  std::optional<uint64_t> number = value.as_unsigned();
  // The bound is checked before the cast, which would otherwise wrap: 4294967295 is accepted,
  // while 4294967296 would turn into 0.
  if (!number || *number > std::numeric_limits<uint32_t>::max()) return false;
  out = static_cast<uint32_t>(*number);
  return true;
}

// Nested records and lists; declared here so the member helpers below can find them.
bool read(const JsonValue& value, Branch& out);
// Lookup from inside a template finds overloads in an unnamed namespace only if they are declared
// before it, so a new record type needs its declaration here too.
bool read(const JsonValue& value, Author& out);
bool read(const JsonValue& value, MenuBarFields& out);
template <class T>
bool read(const JsonValue& value, std::vector<T>& out);

// A member that must be present (and not null).
template <class T>
bool required_member(const JsonValue& object, std::string_view key, T& out) {
  const JsonValue* value = object.find(key);
  return value != nullptr && read(*value, out);
}

// A member that keeps the field's default when absent; null is a wrong type like any other.
template <class T>
bool defaulted_member(const JsonValue& object, std::string_view key, T& out) {
  const JsonValue* value = object.find(key);
  // When the member is absent, `out` is not touched, so the field's initial value stands and the
  // result is still true.
  return value == nullptr || read(*value, out);
}

// A member that may be absent or null, both meaning "not given".
template <class T>
bool optional_member(const JsonValue& object, std::string_view key, std::optional<T>& out) {
  out.reset();
  const JsonValue* value = object.find(key);
  if (value == nullptr || value->is_null()) return true;
  // Reads into a local first, so a value of the wrong type leaves `out` empty rather than holding
  // a half-filled field.
  T field{};
  if (!read(*value, field)) return false;
  out = std::move(field);
  return true;
}

bool read(const JsonValue& value, Branch& out) {
  // Stops at the first member that fails, possibly with `out` partly filled. Callers must discard
  // it on false, as the list reader and build() do.
  return value.as_object() != nullptr && required_member(value, "remote", out.remote) &&
         required_member(value, "branch", out.branch);
}

bool read(const JsonValue& value, Author& out) {
  return value.as_object() != nullptr && required_member(value, "name", out.name) &&
         defaulted_member(value, "email", out.email);
}

bool read(const JsonValue& value, MenuBarFields& out) {
  // No member is required, so {} is accepted and yields the defaults of MenuBarFields.
  return value.as_object() != nullptr && defaulted_member(value, "repository", out.repository) &&
         defaulted_member(value, "branch", out.branch) && defaulted_member(value, "author", out.author) &&
         defaulted_member(value, "time", out.time) && defaulted_member(value, "short_branch", out.short_branch);
}

template <class T>
bool read(const JsonValue& value, std::vector<T>& out) {
  const JsonArray* items = value.as_array();
  if (items == nullptr) return false;
  out.clear();
  out.reserve(items->size());
  for (const JsonValue& item : *items) {
    T element{};
    // One bad element refuses the whole list: a second branch without "branch" fails even if the
    // first is complete. An empty array is fine and gives an empty list; order and duplicates are
    // kept.
    if (!read(item, element)) return false;
    out.push_back(std::move(element));
  }
  return true;
}

// Decoders of one message object (already known to be an object) into its variant.

bool decode(const JsonValue& object, command::ListBranches& out) {
  return required_member(object, "path", out.path) && required_member(object, "token", out.token);
}

bool decode(const JsonValue& object, command::SaveMonitor& out) {
  // An absent or null ignored_authors stays "not given", whereas [] arrives as a list that is
  // present but empty. An empty list of branches is accepted here as well.
  return optional_member(object, "id", out.id) && required_member(object, "path", out.path) &&
         required_member(object, "branches", out.branches) &&
         optional_member(object, "ignored_authors", out.ignored_authors) &&
         required_member(object, "branch_token", out.branch_token) && required_member(object, "token", out.token);
}

bool decode(const JsonValue& object, command::TogglePause& out) { return required_member(object, "id", out.id); }
bool decode(const JsonValue& object, command::TogglePin& out) { return required_member(object, "id", out.id); }
bool decode(const JsonValue& object, command::RemoveMonitor& out) { return required_member(object, "id", out.id); }
bool decode(const JsonValue& object, command::History& out) { return required_member(object, "id", out.id); }
bool decode(const JsonValue& object, command::SetSound& out) { return required_member(object, "path", out.path); }
bool decode(const JsonValue& object, command::SetSoundPreset& out) { return required_member(object, "id", out.id); }
bool decode(const JsonValue& object, command::SetLanguage& out) { return required_member(object, "id", out.id); }

bool decode(const JsonValue& object, command::SetCheckInterval& out) {
  // Checks the type only, not whether the interval is a sensible one: 0 is decoded like 5.
  return required_member(object, "interval", out.interval);
}

bool decode(const JsonValue& object, command::SetHistoryLimit& out) {
  return required_member(object, "count", out.count);
}

bool decode(const JsonValue& object, command::SetSoundEnabled& out) {
  return required_member(object, "enabled", out.enabled);
}

bool decode(const JsonValue& object, command::SetShowLatestCommit& out) {
  return required_member(object, "enabled", out.enabled);
}

bool decode(const JsonValue& object, command::SetMenuBarFields& out) {
  // Members left out of "fields" take their defaults, not the current settings, so the sender has
  // to include each one it wants to keep.
  return required_member(object, "fields", out.fields);
}

bool decode(const JsonValue& object, command::SetLoginEnabled& out) {
  return required_member(object, "enabled", out.enabled);
}

bool decode(const JsonValue& object, event::NotificationState& out) {
  // The flag is mandatory and the text optional; LoginState likewise requires its status but not
  // its error.
  return required_member(object, "disabled", out.disabled) && defaulted_member(object, "status", out.status);
}

bool decode(const JsonValue& object, event::LoginState& out) {
  return required_member(object, "status", out.status) && defaulted_member(object, "error", out.error);
}

bool decode(const JsonValue& object, event::NotificationOpen& out) { return required_member(object, "id", out.id); }

bool decode(const JsonValue& object, event::NotificationAuthorization& out) {
  return required_member(object, "granted", out.granted);
}

bool decode(const JsonValue& object, event::NotificationError& out) {
  return required_member(object, "message", out.message);
}

bool decode(const JsonValue& object, event::SoundError& out) { return required_member(object, "message", out.message); }

bool decode(const JsonValue& object, event::ProtocolError& out) {
  return required_member(object, "message", out.message);
}

// Everything but "type", uninterpreted.
bool decode(const JsonValue& object, event::Diagnostic& out) {
  JsonObject members;
  // Dereferences as_object() unchecked, relying on the rule that decoders receive objects only.
  // Members keep their order.
  for (const JsonMember& member : *object.as_object()) {
    if (member.first != "type") members.push_back(member);
  }
  out.payload = JsonValue(std::move(members));
  return true;
}

// Variants without fields ignore whatever members come along.
template <class T>
requires std::is_empty_v<T>
bool decode(const JsonValue&, T&) { return true; }

// Dispatch on the type name over the alternatives of one message family.
template <class Family>
struct Decoder;

// Takes the alternatives from the variant itself. A type added to Command or PlatformEvent is
// dispatched without a table entry, but it needs a kType and, if it has fields, a decode overload,
// or this does not compile.
template <class... Variants>
struct Decoder<std::variant<Variants...>> {
  using Family = std::variant<Variants...>;

  // Asked before build(), whose empty result alone would not distinguish an unknown type from a
  // known one with bad members.
  static bool knows(std::string_view type) { return ((type == Variants::kType) || ...); }

  // Nothing when the object does not fit the variant named `type`.
  static std::optional<Family> build(std::string_view type, const JsonValue& object) {
    std::optional<Family> result;
    // The pointer parameter only carries the type and is never dereferenced. True means the name
    // matched, even if decoding failed, which ends the search with `result` still empty.
    auto try_one = [&]<class Variant>(Variant*) {
      if (type != Variant::kType) return false;
      Variant message{};
      if (decode(object, message)) result = std::move(message);
      return true;
    };
    (try_one(static_cast<Variants*>(nullptr)) || ...);
    return result;
  }
};

PlatformEvent protocol_error(std::string_view key) { return event::ProtocolError{std::string(key)}; }

// Null until registration and never reset, so a pointer once loaded stays valid for the rest of
// the process.
std::atomic<InboundReceiver*> registered_receiver{nullptr};

}  // namespace

InboundMessage parse_inbound_message(std::string_view text) {
  // Comes before parsing so that broken encoding is reported under its own key rather than as a
  // malformed message.
  if (!is_valid_utf8(text)) return protocol_error(kBadEncoding);
  std::expected<JsonValue, JsonError> parsed = parse_json(text);
  if (!parsed) return protocol_error(kBadMessage);
  const JsonValue& value = *parsed;

  std::string_view type;
  if (const JsonValue* tag = value.find("type"); tag != nullptr && tag->as_string() != nullptr) {
    // This view points into `parsed`, which therefore must not be moved from until the last
    // comparison with `type` is done.
    type = *tag->as_string();
  }
  if (Decoder<Command>::knows(type)) {
    std::optional<Command> command = Decoder<Command>::build(type, value);
    if (!command) return protocol_error(kBadMessage);
    return std::move(*command);
  }
  if (Decoder<PlatformEvent>::knows(type)) {
    std::optional<PlatformEvent> platform_event = Decoder<PlatformEvent>::build(type, value);
    if (!platform_event) return protocol_error(kBadMessage);
    return std::move(*platform_event);
  }
  // Reached when "type" is absent, not a string or unknown. The value goes along whole, "type"
  // included, unlike in the Diagnostic decoder above.
  return PlatformEvent(event::Diagnostic{std::move(*parsed)});
}

bool register_inbound_receiver(InboundReceiver receiver) {
  // An empty function would throw when called, and inside the noexcept callback that would end the
  // process.
  if (!receiver) return false;
  // Fully built before it is published. If another thread registers first, the exchange fails and
  // the unique_ptr frees this copy.
  auto owned = std::make_unique<InboundReceiver>(std::move(receiver));
  InboundReceiver* none = nullptr;
  // The receiver lives until the process ends: callbacks may still be running on other threads.
  if (!registered_receiver.compare_exchange_strong(none, owned.get(), std::memory_order_acq_rel)) return false;
  // Ownership passes to the global pointer only after the exchange has succeeded; nothing deletes
  // the receiver afterwards.
  owned.release();
  return true;
}

// Runs the receiver synchronously on the calling thread, so it may run on several threads at once.
// An exception from it or from parsing cannot leave this function and terminates the process.
void parse_inbound_json(const char* text) noexcept {
  if (text == nullptr) return;
  // Pairs with the exchange in register_inbound_receiver: a thread that sees the pointer also sees
  // the finished function object behind it.
  InboundReceiver* receiver = registered_receiver.load(std::memory_order_acquire);
  if (receiver == nullptr) return;
  (*receiver)(parse_inbound_message(text));
}

}  // namespace bb
