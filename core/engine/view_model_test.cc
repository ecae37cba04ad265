// The view model of a table of engine states, byte for byte.
#include "core/engine/view_model.h"

#include <gtest/gtest.h>

#include "core/engine/engine_harness_test.h"

namespace bb::testing {
namespace {

// The ids have 40 characters from the hexadecimal range so that they pass as commit ids; otherwise
// the expected "web_url" members would be missing.
const std::string kA(40, 'a');
const std::string kB(40, 'b');
const std::string kBase = "https://github.com/o/r/commit/";

// Spelled out instead of built from the language table, so a changed entry or order fails the
// comparison.
const std::string kLanguages =
    R"([{"id":"system","name":"跟随系统"},{"id":"zh","name":"简体中文"},{"id":"en","name":"English"},)"
    R"({"id":"ko","name":"한국어"},{"id":"ja","name":"日本語"},{"id":"es","name":"Español"},)"
    R"({"id":"pt","name":"Português"},{"id":"fr","name":"Français"},{"id":"de","name":"Deutsch"}])";
const std::string kPresets =
    R"([{"id":"glass","name":"Glass（默认）"},{"id":"system_basso","name":"Basso"},)"
    R"({"id":"system_blow","name":"Blow"},{"id":"system_bottle","name":"Bottle"},)"
    R"({"id":"system_frog","name":"Frog"},{"id":"system_funk","name":"Funk"},)"
    R"({"id":"system_hero","name":"Hero"},{"id":"system_morse","name":"Morse"},)"
    R"({"id":"system_ping","name":"Ping"},{"id":"system_pop","name":"Pop"},)"
    R"({"id":"system_purr","name":"Purr"},{"id":"system_sosumi","name":"Sosumi"},)"
    R"({"id":"system_submarine","name":"Submarine"},{"id":"system_tink","name":"Tink"}])";
// The language "system" is in the table above, so it is written as it stands and not replaced by
// "en".
const std::string kDefaultSettings =
    R"({"check_interval":1,"history_limit":10,"language":"system","languages":)" + kLanguages +
    R"(,"sound_enabled":true,"show_latest_commit":false,)"
    R"("menu_bar_fields":{"repository":true,"branch":true,"author":true,"time":true,"short_branch":true},)"
    R"("custom_sound":false,"sound_name":"Glass（默认）","sound_preset":"glass","sound_presets":)" +
    kPresets + R"(,"login_state":"unknown","login_error":"","notification_status":"unknown"})";

// Date and message are derived from the author, so an expected text shows which commit a value
// came from: Ann's message is "message of Ann".
CommitRecord commit(const std::string& id, const std::string& author, const std::string& email, int64_t time) {
  return CommitRecord{id, author, email, "date of " + author, "message of " + author, time};
}

Monitor monitor(const std::string& id, const std::string& path, const std::string& branch, bool paused = false) {
  Monitor m;
  m.id = id;
  m.name = "repo";
  m.path = path;
  m.remote = "origin";
  m.branch = branch;
  m.paused = paused;
  return m;
}

// The bare index expression creates a schedule entry with default values, which is not in flight,
// so the icon stays "idle" unless a case changes it.
void add_runtime(EngineState& state, const std::string& id, MonitorRuntime runtime) {
  state.runtime[id] = std::move(runtime);
  state.schedule[id];
}

// arrange changes the state of a new harness; expected is the whole view, so members a case does
// not touch are checked as well.
struct Case {
  const char* name;
  std::function<void(EngineState&)> arrange;
  std::string expected;
};

TEST(ViewModel, RendersEachStateExactly) {
  const Case cases[] = {
      {"nothing to show", [](EngineState&) {},
       R"({"monitors":[],"status_icon":"idle","unread_count":0,"notification_disabled":false,"error":"",)"
       R"("settings":)" + kDefaultSettings + R"(,"latest_update":null})"},

      {"unread while checking, unknown language, imported sound, a stored update without its monitor",
       [](EngineState& state) {
         state.config.unread_count = 3;
         // The check is in flight, yet the icon must be "unread" because the unread count is 3.
         // The entry needs no monitor for this, since the icon looks at the schedule alone.
         state.schedule["gone"].in_flight = true;
         // Not in the language table, so the view must say "en".
         state.config.language = "xx";
         state.config.sound_path = "/sounds/custom-1.wav";
         // An unknown preset is written as "glass", while the imported path decides the sound name
         // and sets "custom_sound".
         state.config.sound_preset = "nope";
         state.config.history_limit = 12;
         state.config.check_interval = 7;
         state.config.sound_enabled = false;
         state.config.show_latest_commit = true;
         state.config.menu_bar_fields.time = false;
         // No monitor has this id, so the stored update must not appear and "latest_update" is
         // null.
         state.config.latest_update = LatestUpdate{"gone", "repo", "origin/main", "Ann", "", "d"};
         state.notification_disabled = true;
         state.status_message = "保存失败";
         state.login_state = "enabled";
         // The quotation mark checks that strings are escaped on their way into the JSON text.
         state.login_error = "e\"1";
         state.notification_status = "denied";
       },
       R"({"monitors":[],"status_icon":"unread","unread_count":3,"notification_disabled":true,"error":"保存失败",)"
       R"("settings":{"check_interval":7,"history_limit":12,"language":"en","languages":)" + kLanguages +
           R"(,"sound_enabled":false,"show_latest_commit":true,)"
           R"("menu_bar_fields":{"repository":true,"branch":true,"author":true,"time":false,"short_branch":true},)"
           R"("custom_sound":true,"sound_name":"自选音频","sound_preset":"glass","sound_presets":)" + kPresets +
           R"(,"login_state":"enabled","login_error":"e\"1","notification_status":"denied"},"latest_update":null})"},

      {"one monitor: ignored authors filtered, links, sorted authors, history error, pinned second",
       [](EngineState& state) {
         Monitor m = monitor("m1", "/r", "main");
         // With a tip but no history this monitor could count as loading; here the history error
         // and the history tip both rule that out.
         m.tip = kA;
         state.config.monitors = {m};
         // Bob's commit must vanish from both histories, yet Bob stays under "authors" and is
         // listed under "ignored_authors" too.
         state.config.ignored_authors["/r"] = {{"Bob", ""}};
         // "/r" is at index 1, which the view gives as its pin order.
         state.config.pinned_repositories = {"/x", "/r"};
         MonitorRuntime runtime;
         runtime.history_error = "读取失败";
         runtime.web_base = kBase;
         runtime.history = {commit(kA, "Ann", "ann@x", 200), commit(kB, "Bob", "", 100)};
         // Bob comes first here, so taking the front of the list without the filter would show the
         // wrong commit.
         runtime.recent = {commit(kB, "Bob", "", 100), commit(kA, "Ann", "ann@x", 200)};
         // Given in reverse, so the expected order, Ann before Bob, comes from the sort.
         runtime.authors = {{"Bob", ""}, {"Ann", "ann@x"}};
         runtime.history_tip = kA;
         add_runtime(state, "m1", runtime);
       },
       R"({"monitors":[{"id":"m1","name":"repo","path":"/r","remote":"origin","branch_name":"main",)"
       R"("branch":"origin/main","interval":1,"paused":false,"status":"读取失败","latest_commit":)"
       R"({"id":")" + kA + R"(","author":"Ann","email":"ann@x","timestamp":200,"date":"date of Ann",)"
       R"("message":"message of Ann","web_url":")" + kBase + kA + R"("},"history":[)"
       R"({"id":")" + kA + R"(","author":"Ann","email":"ann@x","timestamp":200,"date":"date of Ann",)"
       R"("message":"message of Ann","web_url":")" + kBase + kA + R"("}],"repository_history":[)"
       R"({"id":")" + kA + R"(","author":"Ann","email":"ann@x","timestamp":200,"date":"date of Ann",)"
       R"("message":"message of Ann","web_url":")" + kBase + kA +
           R"(","branches":[{"remote":"origin","branch":"main"}]}],)"
       R"("authors":[{"name":"Ann","email":"ann@x"},{"name":"Bob","email":""}],)"
       R"("ignored_authors":[{"name":"Bob","email":""}],"loading":false,"pinned":true,"pin_order":1}],)"
       R"("status_icon":"idle","unread_count":0,"notification_disabled":false,"error":"","settings":)" +
           kDefaultSettings +
           R"(,"latest_update":{"monitor_id":"m1","name":"repo","branch":"origin/main","author":"Ann",)"
           R"("email":"ann@x","date":"date of Ann"}})"},

      {"two branches of one repository share a commit; equal times go to the smaller branch text",
       [](EngineState& state) {
         state.config.monitors = {monitor("m1", "/r", "main"), monitor("m2", "/r", "dev")};
         MonitorRuntime first;
         // Only the recent list is filled, so the latest commit has to come from the fallback
         // while "history" stays empty.
         first.recent = {commit(kA, "Zed", "z@x", 100)};
         first.authors = {{"Zed", "z@x"}};
         MonitorRuntime second = first;
         // Set after the copy, so m2 alone knows the web address. The latest commit of m1
         // therefore has no link, but the shared entry in its repository history gets one from m2.
         second.web_base = kBase;
         // The email differs from Zed's in case and a leading space, so both count as one author,
         // and Zed is kept because m1 comes first.
         second.authors = {{"Amy", " Z@X"}};
         add_runtime(state, "m1", first);
         add_runtime(state, "m2", second);
         // Nothing is unread, so this one running check is enough to turn the icon to "checking".
         state.schedule["m2"].in_flight = true;
       },
       R"({"monitors":[{"id":"m1","name":"repo","path":"/r","remote":"origin","branch_name":"main",)"
       R"("branch":"origin/main","interval":1,"paused":false,"status":"","latest_commit":)"
       R"({"id":")" + kA + R"(","author":"Zed","email":"z@x","timestamp":100,"date":"date of Zed",)"
       R"("message":"message of Zed"},"history":[],"repository_history":[)"
       R"({"id":")" + kA + R"(","author":"Zed","email":"z@x","timestamp":100,"date":"date of Zed",)"
       R"("message":"message of Zed","web_url":")" + kBase + kA +
           R"(","branches":[{"remote":"origin","branch":"main"},{"remote":"origin","branch":"dev"}]}],)"
       R"("authors":[{"name":"Zed","email":"z@x"}],"ignored_authors":[],"loading":true,"pinned":false,)"
       R"("pin_order":9223372036854775807},)"
       R"({"id":"m2","name":"repo","path":"/r","remote":"origin","branch_name":"dev",)"
       R"("branch":"origin/dev","interval":1,"paused":false,"status":"","latest_commit":)"
       R"({"id":")" + kA + R"(","author":"Zed","email":"z@x","timestamp":100,"date":"date of Zed",)"
       R"("message":"message of Zed","web_url":")" + kBase + kA + R"("},"history":[],"repository_history":[)"
       R"({"id":")" + kA + R"(","author":"Zed","email":"z@x","timestamp":100,"date":"date of Zed",)"
       R"("message":"message of Zed","web_url":")" + kBase + kA +
           R"(","branches":[{"remote":"origin","branch":"main"},{"remote":"origin","branch":"dev"}]}],)"
       R"("authors":[{"name":"Zed","email":"z@x"}],"ignored_authors":[],"loading":true,"pinned":false,)"
       R"("pin_order":9223372036854775807}],)"
       R"("status_icon":"checking","unread_count":0,"notification_disabled":false,"error":"","settings":)" +
           kDefaultSettings +
           R"(,"latest_update":{"monitor_id":"m2","name":"repo","branch":"origin/dev","author":"Zed",)"
           R"("email":"z@x","date":"date of Zed"}})"},

      {"no baseline: paused is not loading, running is; a monitor without runtime is left out; an "
       "ignored stored update is dropped",
       [](EngineState& state) {
         // None of the three has a tip. The paused m1 is not loading, m2 is, and m9 gets no
         // runtime below, so it does not appear.
         state.config.monitors = {monitor("m1", "/r", "main", true), monitor("m2", "/r", "dev"),
                                  monitor("m9", "/r", "old")};
         // The spaces and the email differ from the stored update, which still has to match. The
         // view shows the ignored entry as stored, spaces included.
         state.config.ignored_authors["/r"] = {{" Bob ", "bob@x"}};
         // The monitor m9 is in the config, so the update is dropped because of its author and not
         // because its monitor is missing.
         state.config.latest_update = LatestUpdate{"m9", "repo", "origin/old", "Bob", "", "d"};
         add_runtime(state, "m1", {});
         add_runtime(state, "m2", {});
       },
       R"({"monitors":[{"id":"m1","name":"repo","path":"/r","remote":"origin","branch_name":"main",)"
       R"("branch":"origin/main","interval":1,"paused":true,"status":"","latest_commit":null,"history":[],)"
       R"("repository_history":[],"authors":[],"ignored_authors":[{"name":" Bob ","email":"bob@x"}],)"
       R"("loading":false,"pinned":false,"pin_order":9223372036854775807},)"
       R"({"id":"m2","name":"repo","path":"/r","remote":"origin","branch_name":"dev",)"
       R"("branch":"origin/dev","interval":1,"paused":false,"status":"","latest_commit":null,"history":[],)"
       R"("repository_history":[],"authors":[],"ignored_authors":[{"name":" Bob ","email":"bob@x"}],)"
       R"("loading":true,"pinned":false,"pin_order":9223372036854775807}],)"
       R"("status_icon":"idle","unread_count":0,"notification_disabled":false,"error":"","settings":)" +
           kDefaultSettings + R"(,"latest_update":null})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HarnessOptions options;
    EngineHarness harness(std::move(options));
    c.arrange(harness.state());
    // Compares the entire text, so the order of members, omitted members and number formats count
    // as well.
    EXPECT_EQ(build_view_model(harness.state()), c.expected);
  }
}

TEST(ViewModel, RepositoryHistoryKeepsTheNewestUpToTheLimit) {
  EngineHarness harness;
  EngineState& state = harness.state();
  // Both monitors have the same path, so their lists are merged into one repository history.
  state.config.monitors = {monitor("m1", "/r", "main"), monitor("m2", "/r", "dev")};
  state.config.history_limit = 10;
  MonitorRuntime runtime;
  for (int i = 0; i < 30; ++i) {
    // Room for 40 digits and the terminating zero; the padding gives the ids the length of commit
    // ids.
    char id[41];
    std::snprintf(id, sizeof id, "%040d", i);
    // Pairs of commits share a time: 28 and 29 both get 1014, 20 and 21 both get 1010. The list
    // runs from oldest to newest, so the view has to sort it.
    runtime.recent.push_back(commit(id, "Ann", "", 1000 + i / 2));
  }
  add_runtime(state, "m1", runtime);
  // The same 30 commits again must add branches to the existing entries, not 30 further ones.
  add_runtime(state, "m2", runtime);
  std::string view = build_view_model(state);
  // Newest first; equal times by id ascending.
  std::string expected_first = std::string(R"("repository_history":[{"id":")") + "00000000000000000000000000000000000000" + "28";
  EXPECT_NE(view.find(expected_first), std::string::npos) << view.substr(0, 600);
  // "authors" is written right after the repository history, so its first appearance ends the part
  // that belongs to m1. The quotation marks keep "ignored_authors" from matching.
  size_t first_monitor_end = view.find(R"("authors")");
  std::string first_monitor = view.substr(0, first_monitor_end);
  size_t count = 0;
  // Each entry of the repository history writes this key once, so counting it counts the entries.
  for (size_t at = first_monitor.find(R"("branches")"); at != std::string::npos;
       at = first_monitor.find(R"("branches")", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 10u);
  // The ten that remain are 20 to 29, at times 1010 to 1014; 18 and 19, at 1009, fall outside the
  // limit.
  EXPECT_EQ(first_monitor.find("0000000000000000000000000000000000000019"), std::string::npos)
      << "the eleventh newest is cut";
  EXPECT_NE(first_monitor.find("0000000000000000000000000000000000000020"), std::string::npos);
}

TEST(ViewModel, CommitMessagesGoOutAsTheirBeginning) {
  // Repeats a string rather than a single char, because "é" takes two bytes in UTF-8.
  auto repeated = [](const std::string& piece, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += piece;
    return text;
  };
  struct MessageCase {
    const char* name;
    std::string message;
    std::string carried;
  };
  // 100000 letters shrink to 800 and a mark, exactly 800 stay as they are, and 1000 two-byte
  // letters keep 800 of them, which is 1600 bytes, before the mark.
  const MessageCase cases[] = {
      {"a huge subject", std::string(100000, 'w') + "\n\nbody", std::string(kViewMessageLimit, 'w') + "…"},
      {"at the limit", std::string(kViewMessageLimit, 'w'), std::string(kViewMessageLimit, 'w')},
      // Two bytes each: cut between scalar values, never inside one.
      {"beyond the limit in two-byte letters", repeated("é", 1000), repeated("é", kViewMessageLimit) + "…"},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness harness;
    EngineState& state = harness.state();
    state.config.monitors = {monitor("m1", "/r", "main")};
    CommitRecord record = commit(kA, "Ann", "ann@example.com", 1000);
    record.message = c.message;
    MonitorRuntime runtime;
    // The record is in both lists: the history supplies the latest commit and the branch's
    // history, the recent list supplies the repository's history.
    runtime.history = {record};
    runtime.recent = {record};
    add_runtime(state, "m1", runtime);
    const std::string view = build_view_model(state);
    // The latest commit, the branch's history and the repository's history.
    size_t count = 0;
    // The closing quotation mark is part of the search text, so a message that goes on after the
    // expected end does not match.
    const std::string member = R"("message":")" + c.carried + R"(")";
    for (size_t at = view.find(member); at != std::string::npos; at = view.find(member, at + 1)) ++count;
    EXPECT_EQ(count, 3u) << view.substr(0, 400);
    // Bounds the whole view: for the huge subject the carried text is 803 bytes, so the limit is 3
    // * 803 + 8192 = 10601, far below even one uncut copy of 100000.
    EXPECT_LT(view.size(), 3 * c.carried.size() + 8192);
  }
}

}  // namespace
}  // namespace bb::testing
