/*
 * Assembles JSON event lines by appending to a string: open_event writes the first member and
 * leaves the object open, and the caller adds its members and the closing brace. Plain texts pass
 * through append_json_string, while view and result JSON is spliced in as received. The functions
 * ending in _post return complete objects built by JsonWriter, with fixed content.
 * notification_text is the one plain text, with line feeds of its own. The JSON texts carry no
 * trailing line feed, so whoever writes them must add it.
 */
#include "frontend/console/event_lines.h"

#include "core/state/json_writer.h"

namespace bb::console {
namespace {

// Starts {"event":NAME and leaves the object open for more members.
std::string open_event(std::string_view event) {
  std::string line = "{\"event\":";
  append_json_string(line, event);
  return line;
}

}  // namespace

std::string bare_event_line(std::string_view event) { return open_event(event) + "}"; }

std::string render_line(std::string_view view_json) {
  std::string line = open_event("render");
  line += ",\"view\":";
  // Nothing is escaped here, so the argument must be one complete JSON value. A raw line feed
  // inside it would split the event over two output lines.
  line += view_json;
  return line + "}";
}

std::string result_line(std::string_view event, std::string_view result_json) {
  std::string line = open_event(event);
  line += ",\"result\":";
  line += result_json;
  return line + "}";
}

std::string show_panel_line(std::string_view id) {
  std::string line = open_event("show_panel");
  line += ",\"id\":";
  append_json_string(line, id);
  return line + "}";
}

std::string notify_line(std::string_view id, std::string_view title, std::string_view body) {
  std::string line = open_event("notify");
  line += ",\"id\":";
  append_json_string(line, id);
  line += ",\"title\":";
  append_json_string(line, title);
  line += ",\"body\":";
  append_json_string(line, body);
  return line + "}";
}

std::string play_sound_line(std::string_view sound, bool preview) {
  std::string line = open_event("play_sound");
  line += ",\"sound\":";
  append_json_string(line, sound);
  // Both literals include the closing brace, so nothing may be appended after this.
  line += preview ? ",\"preview\":true}" : ",\"preview\":false}";
  return line;
}

std::string set_login_enabled_line(bool enabled) {
  return open_event("set_login_enabled") + (enabled ? ",\"enabled\":true}" : ",\"enabled\":false}");
}

std::string notification_state_post() {
  std::string text;
  JsonWriter(text)
      .begin_object()
      .key("type").string("notification_state")
      .key("disabled").boolean(false)
      .key("status").string("authorized")
      .end_object();
  return text;
}

std::string notification_authorization_post() {
  std::string text;
  JsonWriter(text)
      .begin_object()
      .key("type").string("notification_authorization")
      .key("granted").boolean(true)
      .end_object();
  return text;
}

std::string login_state_post() {
  std::string text;
  JsonWriter(text)
      .begin_object()
      .key("type").string("login_state")
      .key("status").string("unavailable")
      .key("error").string("")
      .end_object();
  return text;
}

std::string system_ready_post() {
  std::string text;
  JsonWriter(text).begin_object().key("type").string("system_ready").end_object();
  return text;
}

std::string notification_text(std::string_view title, std::string_view body) {
  std::string text(title);
  text += '\n';
  // The body keeps its own lines, each indented under the title.
  size_t start = 0;
  // With "<=" an empty body still gets one pass, so title "T" gives "T\n  \n". A body "a\nb" gives
  // "  a\n  b\n" under the title, and a body that ends in a line feed gets one more line holding
  // just the indent.
  while (start <= body.size()) {
    size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    text += "  ";
    text += body.substr(start, end - start);
    text += '\n';
    // After the last piece this is body.size() + 1, which ends the loop before substr could be
    // given a start past the end.
    start = end + 1;
  }
  return text;
}

}  // namespace bb::console
