/*
 * Turns the JSON text of a state file into a Config and back, and decides whether a Config is
 * acceptable. Loading obtains a padded text, lets parse_padded walk it through nested decode
 * functions that share one JsonReader, and then runs validate_config on the result. Checking
 * follows the same path but hands a SeenCount down to decode_seen, so that commit ids are counted
 * instead of stored. Writing goes through stream_config, which hands out pieces; serialize_config
 * merely joins them.
 */
#include "core/state/state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <memory>
#include <set>
#include <tuple>

#include "core/state/json_reader.h"
#include "core/state/state_file_text.h"
#include "core/state/json_writer.h"
#include "core/state/seen_tally.h"
#include "core/state/skimmed_state_file.h"
#include "core/state/utf8.h"
#include "core/state/value_rules.h"

namespace bb {
namespace {

constexpr const char* kUnreadable = "无法读取监控数据";
// Every parse failure ends in this one text: parse_padded does not pass on the JsonError that the
// reader recorded.
constexpr const char* kMalformed = "监控数据格式损坏";

// Decodes the members of one object by key. Unknown keys are validated and skipped; every key
// in `required` must have been seen.
template <class Decode>
bool decode_members(JsonReader& reader, JsonElement& value, std::initializer_list<std::string_view> required,
                    Decode decode) {
  // A set rather than a counter, so that a required key written twice cannot make up for another
  // that is missing. It stores the names from `required`, not the parser's `key`, so its views do
  // not depend on how long the key stays valid.
  std::set<std::string_view> seen_required;
  bool ok = reader.object(value, [&](std::string_view key, JsonElement& member) {
    for (std::string_view name : required) {
      if (name == key) seen_required.insert(name);
    }
    // The result has three states: empty means the key is unknown and its value still has to be
    // skipped, false means decoding failed, true means the value was dealt with.
    std::optional<bool> handled = decode(key, member);
    if (!handled) return reader.skip(member);
    return *handled;
  });
  if (!ok) return false;
  // Comparing sizes works only while the names in `required` are distinct. An author {"email":
  // "x"} leaves the set at 0 against 1 required name and fails here.
  if (seen_required.size() != required.size()) return reader.fail(JsonError::missing_key);
  return true;
}

// Reads a string that is expected to need no unescaping (commit ids) straight from the text, so
// that a million of them are not copied through the parser's string buffer. A string that does
// contain escapes is decoded the ordinary way.
std::optional<std::string_view> raw_string(JsonReader& reader, JsonElement& element) {
  simdjson::ondemand::raw_json_string raw;
  if (element.get_raw_json_string().get(raw) != simdjson::SUCCESS) {
    reader.fail(JsonError::wrong_type);
    return std::nullopt;
  }
  // The raw string starts just after the opening quote, which is why the quote itself is found at
  // begin - 1 further down.
  const char* begin = raw.raw();
  const char* end = begin;
  while (*end != '"' && *end != '\\') ++end;
  // The view points into the document's text and lasts only as long as that text does.
  if (*end == '"') return std::string_view(begin, static_cast<size_t>(end - begin));
  // Find the closing quote past the escapes, then let the reader decode the literal.
  while (true) {
    if (*end == '\\') {
      // Stepping over the backslash together with the character after it keeps an escaped quote
      // from ending the string: in a\"b" the scan jumps from the backslash to b and stops at the
      // last quote.
      end += 2;
    } else if (*end == '"') {
      break;
    } else {
      ++end;
    }
  }
  // The returned view refers to this buffer, so it holds only until the next escaped string is
  // decoded on the same thread; callers must use it at once, as decode_seen does.
  thread_local std::string decoded;
  // The literal is passed with both of its quotes: the four characters a\nb between them make a
  // view of 4 + 2 = 6.
  auto literal = parse_json(std::string_view(begin - 1, static_cast<size_t>(end - begin) + 2));
  if (!literal || !literal->as_string()) {
    reader.fail(JsonError::syntax);
    return std::nullopt;
  }
  decoded = *literal->as_string();
  return decoded;
}

// The text between the quotes of a string element that needs no decoding, found without
// scanning it: the parser already knows where the next element starts. Empty when the element
// is not one quoted token (another type, or text after the closing quote); the text may still
// hold escapes, which a commit id never does. The element is left for the parser to step over.
std::string_view plain_string_token(JsonElement& element) {
  std::string_view token = element.raw_json_token();
  while (!token.empty() && is_json_whitespace(token.back())) token.remove_suffix(1);
  // The size test comes first because a lone quote would otherwise pass as both the opening and
  // the closing one.
  if (token.size() < 2 || token.front() != '"' || token.back() != '"') return {};
  return token.substr(1, token.size() - 2);
}

// Only the name is required; without an "email" member the author's e-mail stays as it was
// constructed.
bool decode_author(JsonReader& reader, JsonElement& value, Author& author) {
  return decode_members(reader, value, {"name"}, [&](std::string_view key, JsonElement& member) -> std::optional<bool> {
    if (key == "name") return reader.string(member, author.name);
    if (key == "email") return reader.string(member, author.email);
    return std::nullopt;
  });
}

// What a check of the file learns of the seen lists when it does not keep them.
struct SeenCount {
  size_t ids = 0;
  // Covers all lists counted so far: one list out of order makes it false for good, and `ids` may
  // then include repeats.
  bool ascending = true;
};

// Reads a seen list into the monitor, or, with `count`, only counts its ids; text that is not a
// commit id is kept in either case, so that validation rejects it alike.
bool decode_seen(JsonReader& reader, JsonElement& value, SeenCommits& seen, SeenCount* count) {
  // Starting afresh lets a repeated "seen" member replace the earlier one in the monitor instead
  // of adding to it.
  seen = SeenCommits();
  SeenTally tally;
  bool ok = reader.array(value, [&](JsonElement& element) {
    // The quick path: an id accepted here is neither copied nor decoded. Anything else falls
    // through to raw_string, which also reports elements that are not strings.
    if (count != nullptr && tally.add(plain_string_token(element))) return true;
    std::optional<std::string_view> id = raw_string(reader, element);
    if (!id) return false;
    if (count == nullptr || !tally.add(*id)) seen.add(*id);
    return true;
  }, [&](size_t size) { if (count == nullptr) seen.reserve(size); });
  seen.normalize();
  if (count != nullptr) {
    count->ids += tally.count();
    count->ascending = count->ascending && tally.ascending();
  }
  return ok;
}

// The five listed keys must be present; "paused", "tip" and "seen" may be absent and then keep the
// values of a new Monitor. `count` matters only to decode_seen.
bool decode_monitor(JsonReader& reader, JsonElement& value, Monitor& monitor, SeenCount* count) {
  return decode_members(
      reader, value, {"id", "name", "path", "remote", "branch"},
      [&](std::string_view key, JsonElement& member) -> std::optional<bool> {
        if (key == "id") return reader.string(member, monitor.id);
        if (key == "name") return reader.string(member, monitor.name);
        if (key == "path") return reader.string(member, monitor.path);
        if (key == "remote") return reader.string(member, monitor.remote);
        if (key == "branch") return reader.string(member, monitor.branch);
        if (key == "paused") return reader.boolean(member, monitor.paused);
        if (key == "tip") return reader.optional_string(member, monitor.tip);
        if (key == "seen") return decode_seen(reader, member, monitor.seen, count);
        return std::nullopt;
      });
}

// Nothing is required, so even {} is accepted, and each absent switch keeps the value `fields`
// already had.
bool decode_menu_bar_fields(JsonReader& reader, JsonElement& value, MenuBarFields& fields) {
  return decode_members(reader, value, {}, [&](std::string_view key, JsonElement& member) -> std::optional<bool> {
    if (key == "repository") return reader.boolean(member, fields.repository);
    if (key == "branch") return reader.boolean(member, fields.branch);
    if (key == "author") return reader.boolean(member, fields.author);
    if (key == "time") return reader.boolean(member, fields.time);
    if (key == "short_branch") return reader.boolean(member, fields.short_branch);
    return std::nullopt;
  });
}

bool decode_latest_update(JsonReader& reader, JsonElement& value, std::optional<LatestUpdate>& latest) {
  if (reader.is_null(value)) {
    latest.reset();
    return true;
  }
  // Filled separately so that a repeated "latest_update" member does not mix with an earlier one.
  // "email" is the only member that may be missing.
  LatestUpdate update;
  bool ok = decode_members(reader, value, {"monitor_id", "name", "branch", "author", "date"},
                           [&](std::string_view key, JsonElement& member) -> std::optional<bool> {
                             if (key == "monitor_id") return reader.string(member, update.monitor_id);
                             if (key == "name") return reader.string(member, update.name);
                             if (key == "branch") return reader.string(member, update.branch);
                             if (key == "author") return reader.string(member, update.author);
                             if (key == "email") return reader.string(member, update.email);
                             if (key == "date") return reader.string(member, update.date);
                             return std::nullopt;
                           });
  // Also assigned after a failure, which has no effect on loading: parse_padded drops the whole
  // Config when `ok` is false.
  latest = std::move(update);
  return ok;
}

bool decode_config(JsonReader& reader, JsonElement& value, Config& config, SeenCount* count) {
  return decode_members(
      reader, value, {"monitors", "next_id"}, [&](std::string_view key, JsonElement& member) -> std::optional<bool> {
        if (key == "monitors") {
          // Cleared first, so that when the key occurs twice the later array replaces the earlier
          // one; the other lists below do the same.
          config.monitors.clear();
          return reader.array(member, [&](JsonElement& element) {
            // The monitor is decoded in place at the back of the vector. The reference is used
            // only until the next element is added, which may move the storage.
            config.monitors.emplace_back();
            return decode_monitor(reader, element, config.monitors.back(), count);
          });
        }
        if (key == "pinned_repositories") {
          config.pinned_repositories.clear();
          return reader.array(member, [&](JsonElement& element) {
            config.pinned_repositories.emplace_back();
            return reader.string(element, config.pinned_repositories.back());
          });
        }
        // The permitted range is not checked while decoding but in validate_config, so
        // parse_config can return a limit that loading would reject.
        if (key == "history_limit") return reader.unsigned32(member, config.history_limit);
        if (key == "ignored_authors") {
          config.ignored_authors.clear();
          return reader.object(member, [&](std::string_view path, JsonElement& list) {
            // Creates the entry even for an empty list. A path that occurs twice within the object
            // adds its authors to the same vector.
            std::vector<Author>& authors = config.ignored_authors[std::string(path)];
            return reader.array(list, [&](JsonElement& element) {
              authors.emplace_back();
              return decode_author(reader, element, authors.back());
            });
          });
        }
        if (key == "check_interval") return reader.unsigned32(member, config.check_interval);
        if (key == "unread_count") return reader.unsigned64(member, config.unread_count);
        if (key == "language") return reader.string(member, config.language);
        if (key == "sound_path") return reader.optional_string(member, config.sound_path);
        if (key == "sound_preset") return reader.string(member, config.sound_preset);
        if (key == "sound_enabled") return reader.boolean(member, config.sound_enabled);
        if (key == "show_latest_commit") return reader.boolean(member, config.show_latest_commit);
        if (key == "menu_bar_fields") return decode_menu_bar_fields(reader, member, config.menu_bar_fields);
        if (key == "latest_update") return decode_latest_update(reader, member, config.latest_update);
        if (key == "next_id") return reader.unsigned64(member, config.next_id);
        return std::nullopt;
      });
}

// `text` must have simdjson's padding behind it. The Config has to own everything it keeps,
// because load_config_file frees the text before the result is used. A null `count` means the seen
// lists are kept.
Result<Config> parse_padded(simdjson::padded_string_view text, SeenCount* count = nullptr) {
  Config config;
  JsonReader reader;
  auto parsed = reader.document(text, [&](JsonElement& root) { return decode_config(reader, root, config, count); });
  if (!parsed) return fail(kMalformed);
  return config;
}

}  // namespace

Result<Config> parse_config(std::string_view bytes) {
  // The caller's view promises no padding, so the bytes are copied into a padded string; the
  // loaders below avoid this copy by parsing in place.
  simdjson::padded_string padded(bytes);
  return parse_padded(padded);
}

namespace {

simdjson::padded_string_view padded_view(const StateFileText& text) {
  // The capacity tells simdjson how far it may read past `size`; read_open_file leaves at least
  // SIMDJSON_PADDING zeroed bytes there.
  return simdjson::padded_string_view(text.text().data(), text.size, text.capacity());
}

// A file too large for the memory left is as unreadable as one that cannot be opened.
template <class Load>
Result<Config> without_running_out(Load load) {
  try {
    // Both loading and validation run inside the try, since validation allocates sets of its own.
    Result<Config> config = load();
    if (!config) return config;
    if (Status valid = validate_config(*config); !valid) return fail(valid.error());
    return config;
  } catch (const std::bad_alloc&) {
    return fail(kUnreadable);
  }
}

}  // namespace

Result<Config> load_config_text(const StateFileText& text) {
  return without_running_out([&] { return parse_padded(padded_view(text)); });
}

Result<Config> load_config_file(const std::string& path) {
  return without_running_out([&]() -> Result<Config> {
    // Owned by the lambda, so the block is freed when it returns, before validate_config runs.
    std::unique_ptr<StateFileText> text = read_state_file_text(path);
    if (!text) return fail(kUnreadable);
    // The text is no longer needed while validating.
    return parse_padded(padded_view(*text));
  });
}

Result<StateSummary> check_config_file(const std::string& path) {
  SeenCount count;
  Result<Config> config = without_running_out([&]() -> Result<Config> {
    std::expected<SkimmedStateFile, SkimFailure> skimmed = skim_state_file(path);
    if (skimmed) {
      // The skim's ids are the starting value. Parsing adds only what is in lists the skim left
      // filled: 3 skimmed ids and a remaining list of 2 give 5, while an emptied list adds 0.
      count.ids = skimmed->ids;
      count.ascending = skimmed->ascending;
      const std::string& text = skimmed->padded_text;
      // The string's full length, padding included, serves as the capacity, while only the first
      // `size` bytes are the document.
      return parse_padded(simdjson::padded_string_view(text.data(), skimmed->size, text.size()), &count);
    }
    // For an irregular list `count` is still zero here, because it is set only after a successful
    // skim, so counting the whole file starts from nothing.
    if (skimmed.error() == SkimFailure::unreadable) return fail(kUnreadable);
    // A list written otherwise than the program writes it is read with the rest of the file.
    std::unique_ptr<StateFileText> text = read_state_file_text(path);
    if (!text) return fail(kUnreadable);
    return parse_padded(padded_view(*text), &count);
  });
  if (!config) return fail(config.error());
  // Ascending lists hold no id twice, so the tally equals the set's size. A list b, a, b would be
  // tallied as 3 although its set holds 2.
  if (count.ascending) return StateSummary{config->monitors.size(), count.ids};
  // A list out of order may hold an id twice: only the whole set tells the number.
  config = load_config_file(path);
  if (!config) return fail(config.error());
  // Both numbers are taken from the second reading, so they agree with each other even if the file
  // changed in between.
  StateSummary summary{config->monitors.size(), 0};
  for (const Monitor& monitor : config->monitors) summary.remembered_commits += monitor.seen.size();
  return summary;
}

Status validate_config(const Config& config) {
  // These keys last for this call only; a caller that validates repeatedly can pass its own to the
  // other overload.
  RepositoryKeys keys;
  return validate_config(config, keys);
}

Status validate_config(const Config& config, RepositoryKeys& keys) {
  // The message spells out the limits, so it has to change together with the constants.
  if (config.history_limit < kSmallestHistoryLimit || config.history_limit > kLargestHistoryLimit) return fail("历史显示条数须为 5–20 的整数");
  for (const auto& [path, authors] : config.ignored_authors) {
    // The limit applies to each path separately: 100 rules pass, 101 fail.
    if (authors.size() > 100) return fail("提交人配置无效");
    for (const Author& author : authors) {
      if (!is_valid_ignore_rule(author)) return fail("提交人配置无效");
    }
  }
  if (config.check_interval < 1 || config.check_interval > 60) return fail("检查间隔须为 1–60 的整数分钟");

  // The views in both sets point into `config`, which stays unchanged during the call. Only the
  // repository key is held as a string of its own.
  std::set<std::string_view> ids;
  std::set<std::tuple<std::string, std::string_view, std::string_view>> triples;
  for (const Monitor& monitor : config.monitors) {
    // The format is tested before inserting, and a failed insert reveals an id that an earlier
    // monitor already uses.
    if (!is_monitor_id(monitor.id) || !ids.insert(monitor.id).second) return fail("监控项标识无效或重复");
    if (!is_valid_remote_and_branch(monitor.remote, monitor.branch)) return fail("远端或分支无效，请重新选择");
    if (monitor.path.empty()) return fail("请选择 Git 仓库目录");
    // A folder that is missing on disk keeps its stored text as its key.
    const Result<std::string>& key = keys.of(monitor.path);
    // Compares repositories, not stored paths: if /r holds the .git entry, /r and /r/src share a
    // key, so both following origin/main is refused, while origin/dev for one of them is fine.
    if (!triples.emplace(key ? *key : monitor.path, monitor.remote, monitor.branch).second) {
      return fail("该仓库的远端分支已存在监控项，请编辑现有监控项");
    }
    // A monitor without a tip is valid, but an empty text as tip is not, since a commit id has 40
    // or 64 digits.
    if ((monitor.tip && !is_commit_id(*monitor.tip)) || !monitor.seen.all_commit_ids()) {
      return fail("监控记录损坏，无法读取提交身份");
    }
  }
  return {};
}

Result<std::string> serialize_config(const Config& config) {
  std::string document;
  size_t expected_size = 1024;
  // An id of 40 digits takes 43 bytes with its quotes and comma. One monitor with 1000 ids
  // reserves 1024 + 512 + 43000 = 44536 bytes. This is only an estimate: longer ids make the
  // string grow.
  for (const Monitor& monitor : config.monitors) expected_size += 512 + monitor.seen.size() * 43;
  document.reserve(expected_size);
  Status streamed = stream_config(config, [&](std::string_view piece) { document.append(piece); });
  if (!streamed) return fail(streamed.error());
  return document;
}

Status stream_config(const Config& config, const std::function<void(std::string_view)>& write) {
  constexpr size_t kPieceSize = size_t{1} << 20;
  // Text that is not valid UTF-8 would make the written document unreadable.
  bool encodable = true;
  // Once false, the flag stays false, and later texts are no longer examined; writing nevertheless
  // continues to the end.
  auto check = [&](std::string_view text) { encodable = encodable && is_valid_utf8(text); };
  std::string out;
  // Pieces are handed over only after reaching the limit, so the extra 4096 bytes take a small
  // overshoot without reallocating.
  out.reserve(kPieceSize + 4096);
  auto spill = [&](std::string& buffer) {
    // Does nothing below the limit, so it can be called often. Clearing the buffer afterwards lets
    // the next piece start empty.
    if (buffer.size() < kPieceSize) return;
    write(buffer);
    buffer.clear();
  };
  JsonWriter json(out);
  // Strings taken from the Config must be written through this helper, or they would miss the
  // UTF-8 check.
  auto text = [&](std::string_view value) -> JsonWriter& {
    check(value);
    return json.string(value);
  };
  auto optional_text = [&](const std::optional<std::string>& value) -> JsonWriter& {
    return value ? text(*value) : json.null();
  };
  auto key = [&](std::string_view name) -> JsonWriter& { return json.key(name); };

  json.begin_object();
  key("monitors").begin_array();
  for (const Monitor& monitor : config.monitors) {
    json.begin_object();
    key("id"); text(monitor.id);
    key("name"); text(monitor.name);
    key("path"); text(monitor.path);
    key("remote"); text(monitor.remote);
    key("branch"); text(monitor.branch);
    key("paused").boolean(monitor.paused);
    key("tip"); optional_text(monitor.tip);
    // The list receives `spill` so that it can hand over full pieces midway; otherwise one monitor
    // with millions of ids would gather in `out`.
    key("seen").raw_array([&](std::string& buffer) { monitor.seen.append_json_elements(buffer, spill); });
    json.end_object();
    spill(out);
  }
  json.end_array();
  key("pinned_repositories").begin_array();
  for (const std::string& path : config.pinned_repositories) text(path);
  json.end_array();
  key("history_limit").unsigned_integer(config.history_limit);
  key("ignored_authors").begin_object();
  for (const auto& [path, authors] : config.ignored_authors) {
    // The path is written as a key, which bypasses `text`, so it needs its own check.
    check(path);
    key(path).begin_array();
    for (const Author& author : authors) {
      json.begin_object();
      key("name"); text(author.name);
      key("email"); text(author.email);
      json.end_object();
    }
    json.end_array();
  }
  json.end_object();
  key("check_interval").unsigned_integer(config.check_interval);
  key("unread_count").unsigned_integer(config.unread_count);
  key("language"); text(config.language);
  key("sound_path"); optional_text(config.sound_path);
  key("sound_preset"); text(config.sound_preset);
  key("sound_enabled").boolean(config.sound_enabled);
  key("show_latest_commit").boolean(config.show_latest_commit);
  const MenuBarFields& fields = config.menu_bar_fields;
  key("menu_bar_fields").begin_object();
  key("repository").boolean(fields.repository);
  key("branch").boolean(fields.branch);
  key("author").boolean(fields.author);
  key("time").boolean(fields.time);
  key("short_branch").boolean(fields.short_branch);
  json.end_object();
  key("latest_update");
  // An absent update is written as null, which decode_latest_update reads back as absent.
  if (const std::optional<LatestUpdate>& latest = config.latest_update) {
    json.begin_object();
    key("monitor_id"); text(latest->monitor_id);
    key("name"); text(latest->name);
    key("branch"); text(latest->branch);
    key("author"); text(latest->author);
    key("email"); text(latest->email);
    key("date"); text(latest->date);
    json.end_object();
  } else {
    json.null();
  }
  key("next_id").unsigned_integer(config.next_id);
  json.end_object();
  // Known only at the end, when earlier pieces may already have been handed over, so the caller
  // must discard them. A document that never reached the piece size has not been written at all by
  // then.
  if (!encodable) return fail("监控数据无法编码，未保存本次变化");
  // The remainder, which for a small state is the whole document in a single call.
  write(out);
  return {};
}

}  // namespace bb
