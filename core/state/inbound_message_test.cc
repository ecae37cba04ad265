/*
 * Feeds JSON text to parse_inbound_message() and compares the result with an expected message,
 * then drives the C-string entry parse_inbound_json() through a registered receiver. Readable text
 * gives a Command or a PlatformEvent; text that cannot be read still gives a message, a
 * ProtocolError event with one of two fixed texts. The last test works on process-wide state, so
 * its steps depend on their order: a message before registration, one accepted receiver, two
 * refused ones, then messages whose results are compared as a list.
 */
#include "core/state/inbound_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bb {
namespace {

struct ValidCase {
  std::string text;
  InboundMessage expected;
};

// Wraps a payload as the parser is expected to deliver it, so a row can pass an object, an array,
// a string or a number and let it convert to JsonValue.
InboundMessage diagnostic(JsonValue payload) { return PlatformEvent(event::Diagnostic{std::move(payload)}); }

// Besides the known types, this fixes what an unknown one gives: no error but a Diagnostic holding
// the whole value. "Quit" is such a type, since it differs from "quit" in case.
TEST(InboundMessage, ParsesEveryVariant) {
  using namespace command;
  using namespace event;
  const std::vector<ValidCase> cases = {
      {R"({"type":"list_branches","path":"/repo","token":"t1"})", Command(ListBranches{"/repo", "t1"})},
      {R"({"type":"save_monitor","id":"m3","path":"/repo","branches":[{"remote":"origin","branch":"main"},)"
       R"({"branch":"dev","remote":"up"}],"ignored_authors":[{"name":"Ann","email":"a@x.org"},{"name":"Bob"}],)"
       R"("branch_token":"b","token":"s"})",
       Command(SaveMonitor{"m3",
                           "/repo",
                           {{"origin", "main"}, {"up", "dev"}},
                           std::vector<Author>{{"Ann", "a@x.org"}, {"Bob", ""}},
                           "b",
                           "s"})},
      // A new monitor: no id, and null ignore rules mean "not given", unlike an empty list.
      {R"({"type":"save_monitor","path":"/r","branches":[],"ignored_authors":null,"branch_token":"","token":"s"})",
       Command(SaveMonitor{std::nullopt, "/r", {}, std::nullopt, "", "s"})},
      {R"({"type":"save_monitor","id":null,"path":"/r","branches":[],"ignored_authors":[],"branch_token":"b","token":"s"})",
       Command(SaveMonitor{std::nullopt, "/r", {}, std::vector<Author>{}, "b", "s"})},
      {R"({"id":"m1","type":"toggle_pause","unknown":{"deep":[1,2]}})", Command(TogglePause{"m1"})},
      {R"({"type":"toggle_pin","id":"m2"})", Command(TogglePin{"m2"})},
      {R"({"type":"remove_monitor","id":"m3"})", Command(RemoveMonitor{"m3"})},
      {R"({"type":"history","id":"m4"})", Command(command::History{"m4"})},
      {R"({"type":"set_sound","path":"/tmp/ding.aiff"})", Command(SetSound{"/tmp/ding.aiff"})},
      {R"({"type":"set_sound_preset","id":"glass"})", Command(SetSoundPreset{"glass"})},
      {R"({"type":"set_language","id":"zh-Hans"})", Command(SetLanguage{"zh-Hans"})},
      // The interval's range is the handler's business; any unsigned 32-bit value parses.
      {R"({"type":"set_check_interval","interval":0})", Command(SetCheckInterval{0})},
      {R"({"type":"set_check_interval","interval":90})", Command(SetCheckInterval{90})},
      {R"({"interval":4294967295,"type":"set_check_interval"})", Command(SetCheckInterval{4294967295u})},
      {R"({"type":"set_history_limit","count":25})", Command(SetHistoryLimit{25})},
      {R"({"type":"set_sound_enabled","enabled":false})", Command(SetSoundEnabled{false})},
      {R"({"type":"set_show_latest_commit","enabled":true})", Command(SetShowLatestCommit{true})},
      {R"({"type":"set_menu_bar_fields","fields":{}})", Command(SetMenuBarFields{MenuBarFields{}})},
      {R"({"type":"set_menu_bar_fields","fields":{"repository":false,"time":false,"short_branch":false}})",
       Command(SetMenuBarFields{MenuBarFields{false, true, true, false, false}})},
      {R"({"type":"set_login_enabled","enabled":true})", Command(SetLoginEnabled{true})},
      {R"({"type":"refresh_settings","id":7})", Command(RefreshSettings{})},
      {R"({"type":"preview_sound"})", Command(PreviewSound{})},
      {R"({"type":"reset_sound","path":null})", Command(ResetSound{})},

      {" \n\t{\"type\":\"system_ready\"} \r\n", PlatformEvent(SystemReady{})},
      {R"({"type":"wake"})", PlatformEvent(Wake{})},
      // An ignored member may hold any number, also one no 64-bit integer holds.
      {R"({"type":"wake","n":123456789012345678901234567890})", PlatformEvent(Wake{})},
      {R"({"type":"panel_opened"})", PlatformEvent(PanelOpened{})},
      {R"({"type":"quit","now":true,"reason":["menu"]})", PlatformEvent(Quit{})},
      {R"({"type":"notification_state","disabled":true})", PlatformEvent(NotificationState{true, ""})},
      {R"({"type":"notification_state","disabled":false,"status":"authorized"})",
       PlatformEvent(NotificationState{false, "authorized"})},
      {R"({"type":"login_state","status":"enabled"})", PlatformEvent(LoginState{"enabled", ""})},
      {R"({"type":"login_state","status":"off","error":"denied"})", PlatformEvent(LoginState{"off", "denied"})},
      {R"({"type":"notification_open","id":"m1:3"})", PlatformEvent(NotificationOpen{"m1:3"})},
      {R"({"type":"notification_authorization","granted":true})", PlatformEvent(NotificationAuthorization{true})},
      {R"({"type":"notification_error","message":"denied"})", PlatformEvent(NotificationError{"denied"})},
      {R"({"type":"sound_error","message":"gone"})", PlatformEvent(SoundError{"gone"})},
      {R"({"type":"protocol_error","message":"bad"})", PlatformEvent(ProtocolError{"bad"})},
      {"{\"type\":\"sound_error\",\"message\":\"\xE5\xA3\xB0\\u97f3\"}",
       PlatformEvent(SoundError{"\xE5\xA3\xB0\xE9\x9F\xB3"})},

      // A diagnostic keeps its members except "type"; an unknown or missing type keeps everything.
      {R"({"event":"form","type":"diagnostic","n":[1,null]})",
       diagnostic(JsonObject{{"event", "form"}, {"n", JsonArray{1, nullptr}}})},
      {R"({"type":"diagnostic"})", diagnostic(JsonObject{})},
      {R"({"type":"mystery","a":1})", diagnostic(JsonObject{{"type", "mystery"}, {"a", 1}})},
      {R"({"type":"Quit"})", diagnostic(JsonObject{{"type", "Quit"}})},
      {R"({"type":7,"id":"x"})", diagnostic(JsonObject{{"type", 7}, {"id", "x"}})},
      {R"({"type":null})", diagnostic(JsonObject{{"type", nullptr}})},
      {R"({"kind":"wake"})", diagnostic(JsonObject{{"kind", "wake"}})},
      {R"([{"type":"wake"},2])", diagnostic(JsonArray{JsonObject{{"type", "wake"}}, 2})},
      {R"("quit")", diagnostic("quit")},
      {"42", diagnostic(42)},
  };
  for (const ValidCase& c : cases) {
    // The rows share one assertion, so the trace is what tells which text failed.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_inbound_message(c.text), c.expected);
  }
}

// Expected when the bytes are not valid UTF-8. The wording is compared in full, so a change to the
// parser's text must be made here as well.
constexpr std::string_view kBadEncoding = "界面指令编码无效。";
// Expected for the other failures. Broken syntax, duplicates, missing members and wrong types
// share this one text, so a row shows that a message is refused, not for which cause.
constexpr std::string_view kBadMessage = "界面指令无效，请重新打开面板后重试。";

// One rejected text and the message its ProtocolError must carry. The view in `key` stays valid
// because it refers to a string literal.
struct InvalidCase {
  std::string text;
  std::string_view key;
};

// A known type with unusable members must not fall back to a Diagnostic. An object of type
// "mystery" is kept as one, while "toggle_pause" without an id is refused.
TEST(InboundMessage, MalformedMessagesBecomeProtocolErrors) {
  // The start of a save_monitor object, left open after a comma. Each row that uses it adds the
  // rest and the closing brace, so the defect lies in the added part alone.
  const std::string save_head = R"({"type":"save_monitor","path":"/r","branch_token":"b","token":"s",)";
  // Several rows sit just past a limit: 129 brackets are one level more than kMaxJsonDepth,
  // 4294967296 is 2^32, and 18446744073709551616 is 2^64, which no 64-bit integer holds. 1e1
  // equals ten but is refused for its spelling. Among the encoding rows, C3 starts a two-byte
  // character that the quote cuts short, and ED A0 80 encodes a surrogate, which UTF-8 forbids.
  const std::vector<InvalidCase> cases = {
      // Encoding is checked before anything else, also inside a string value.
      {"\xFF", kBadEncoding},
      {"{\"type\":\"sound_error\",\"message\":\"\xC3\"}", kBadEncoding},
      {"{\"type\":\"wake\",\"x\":\"\xED\xA0\x80\"}", kBadEncoding},
      // Not one JSON value.
      {"", kBadMessage},
      {"   ", kBadMessage},
      {R"({"type":"wake")", kBadMessage},
      {R"({"type":"wake"} {})", kBadMessage},
      {R"({"type":"wake"},)", kBadMessage},
      {R"({'type':'wake'})", kBadMessage},
      {std::string(129, '[') + std::string(129, ']'), kBadMessage},
      // The same member twice, at the top or nested, even where the member is ignored.
      {R"({"type":"wake","type":"wake"})", kBadMessage},
      {R"({"type":"toggle_pause","id":"a","id":"b"})", kBadMessage},
      {R"({"type":"quit","x":1,"x":2})", kBadMessage},
      {save_head + R"("branches":[{"remote":"o","branch":"a","remote":"o"}]})", kBadMessage},
      // Missing required members, wrong types, null where a value is required.
      {R"({"type":"toggle_pause","id":7})", kBadMessage},
      {R"({"type":"toggle_pause"})", kBadMessage},
      {R"({"type":"toggle_pin","id":null})", kBadMessage},
      {R"({"type":"remove_monitor","id":["m1"]})", kBadMessage},
      {R"({"type":"history","id":true})", kBadMessage},
      {R"({"type":"set_sound"})", kBadMessage},
      {R"({"type":"set_sound_preset","id":1})", kBadMessage},
      {R"({"type":"set_language","id":{}})", kBadMessage},
      {R"({"type":"list_branches","path":"/r"})", kBadMessage},
      {R"({"type":"list_branches","token":"t","path":1})", kBadMessage},
      {R"({"type":"set_sound_enabled","enabled":"true"})", kBadMessage},
      {R"({"type":"set_show_latest_commit","enabled":1})", kBadMessage},
      {R"({"type":"set_login_enabled"})", kBadMessage},
      // Unsigned 32-bit: no negatives, no fractions (not even 5.0), nothing above 2^32-1.
      {R"({"type":"set_check_interval","interval":-1})", kBadMessage},
      {R"({"type":"set_check_interval","interval":2.5})", kBadMessage},
      {R"({"type":"set_check_interval","interval":5.0})", kBadMessage},
      {R"({"type":"set_check_interval","interval":1e1})", kBadMessage},
      {R"({"type":"set_check_interval","interval":4294967296})", kBadMessage},
      {R"({"type":"set_check_interval","interval":18446744073709551616})", kBadMessage},
      {R"({"type":"set_check_interval","interval":"5"})", kBadMessage},
      {R"({"type":"set_history_limit","count":-10})", kBadMessage},
      {R"({"type":"set_history_limit"})", kBadMessage},
      // save_monitor and its nested records.
      {save_head + R"("branches":[{"branch":"main"}]})", kBadMessage},
      {save_head + R"("branches":[{"remote":"origin"}]})", kBadMessage},
      {save_head + R"("branches":["origin/main"]})", kBadMessage},
      {save_head + R"("branches":{"remote":"o","branch":"m"}})", kBadMessage},
      {save_head + R"("branches":null})", kBadMessage},
      {save_head + R"("branches":[],"ignored_authors":[{"email":"a@x"}]})", kBadMessage},
      {save_head + R"("branches":[],"ignored_authors":[{"name":"A","email":null}]})", kBadMessage},
      {save_head + R"("branches":[],"ignored_authors":{"name":"A"}})", kBadMessage},
      {save_head + R"("branches":[],"id":5})", kBadMessage},
      {R"({"type":"save_monitor","path":"/r","branches":[],"token":"s"})", kBadMessage},
      {R"({"type":"save_monitor","path":"/r","branches":[],"branch_token":"b"})", kBadMessage},
      {R"({"type":"save_monitor","branches":[],"branch_token":"b","token":"s"})", kBadMessage},
      {R"({"type":"set_menu_bar_fields"})", kBadMessage},
      {R"({"type":"set_menu_bar_fields","fields":null})", kBadMessage},
      {R"({"type":"set_menu_bar_fields","fields":[true]})", kBadMessage},
      {R"({"type":"set_menu_bar_fields","fields":{"time":"yes"}})", kBadMessage},
      {R"({"type":"set_menu_bar_fields","fields":{"branch":null}})", kBadMessage},
      // Platform events with fields.
      {R"({"type":"notification_state","status":"denied"})", kBadMessage},
      {R"({"type":"notification_state","disabled":true,"status":3})", kBadMessage},
      {R"({"type":"login_state","error":"x"})", kBadMessage},
      {R"({"type":"login_state","status":"on","error":false})", kBadMessage},
      {R"({"type":"notification_open"})", kBadMessage},
      {R"({"type":"notification_authorization","granted":"yes"})", kBadMessage},
      {R"({"type":"notification_error","message":null})", kBadMessage},
      {R"({"type":"sound_error"})", kBadMessage},
      {R"({"type":"protocol_error","message":1})", kBadMessage},
  };
  for (const InvalidCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Compares the whole message, so the right kind of event with the wrong text fails too.
    EXPECT_EQ(parse_inbound_message(c.text), InboundMessage(PlatformEvent(event::ProtocolError{std::string(c.key)})));
  }
}

// The callback is process-wide and takes one receiver, so its whole life runs in this one test.
TEST(InboundMessage, CallbackDeliversToTheOneRegisteredReceiver) {
  // The receiver outlives the test, so what it fills must too.
  static std::vector<InboundMessage> received;
  // The final comparison proves the drop: a Wake kept here and delivered after registration would
  // come first in `received`.
  parse_inbound_json(R"({"type":"wake"})");  // nobody listens yet: dropped

  // ASSERT, because the rest means nothing unless this registration is the first in the process.
  // The lambda needs no capture since `received` is static.
  ASSERT_TRUE(register_inbound_receiver([](InboundMessage message) { received.push_back(std::move(message)); }));
  // A refused receiver must not replace the first. If it did, the calls below would run FAIL() in
  // this lambda.
  EXPECT_FALSE(register_inbound_receiver([](InboundMessage) { FAIL() << "second receiver was used"; }));
  EXPECT_FALSE(register_inbound_receiver(nullptr));

  // A null pointer must deliver nothing, not even a ProtocolError: the expected list has no entry
  // for it.
  parse_inbound_json(nullptr);
  const std::string text = R"({"type":"toggle_pause","id":"m1"})";
  parse_inbound_json(text.c_str());
  // Only the bytes up to the NUL count.
  const char with_tail[] = "{\"type\":\"quit\"}\0{garbage";
  // The array holds a complete quit message of 15 characters, a NUL and an unfinished object.
  // Reading past the NUL would give a ProtocolError instead of Quit.
  parse_inbound_json(with_tail);
  // C0 AF is an overlong form of the slash, which UTF-8 forbids. The failure reaches the receiver
  // like any other message.
  parse_inbound_json("\xC0\xAF");

  // Five calls were made and three messages arrive, in call order: the call before registration
  // and the null pointer leave no trace.
  const std::vector<InboundMessage> expected = {
      Command(command::TogglePause{"m1"}),
      PlatformEvent(event::Quit{}),
      PlatformEvent(event::ProtocolError{std::string(kBadEncoding)}),
  };
  // Compared without waiting, so delivery has to happen before parse_inbound_json() returns.
  EXPECT_EQ(received, expected);
}

}  // namespace
}  // namespace bb
