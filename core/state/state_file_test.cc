/*
 * Checks the state document from each side: configs are serialized, streamed, parsed, validated
 * and loaded from disk, and the outcome is compared with an expected config, text or error
 * message. Messages are compared as whole strings, so rewording one in the code under test also
 * means changing it here. The tests share just constants and two builders that return a fresh
 * config or monitor, and those that need files make their own temporary folder, so they can run in
 * any order. The last test ties the two ways of reading a file together by running both on the
 * same bytes.
 */
#include "core/state/state_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <string>

#include "tests/support/temp_dir.h"

namespace bb {
namespace {

using namespace std::chrono_literals;

using testing::TempDir;

// The two tips have the two lengths that a commit id may have here, 40 and 64 digits, and use
// letters that are valid hexadecimal digits.
const std::string kTipA(40, 'a');
const std::string kTipB(64, 'b');

// Leaves paused, tip and seen at their defaults. Remote and branch are the same for each result,
// so two monitors on one path need a different branch before the config can pass validation.
Monitor sample_monitor(std::string id, std::string path) {
  Monitor monitor;
  monitor.id = std::move(id);
  monitor.name = "repo";
  monitor.path = std::move(path);
  monitor.remote = "origin";
  monitor.branch = "main";
  return monitor;
}

// Moves the settings away from their defaults, so that a field lost in writing or reading shows up
// as a difference instead of being hidden by its default. The values must still pass
// validate_config: 20 and 60 are the upper ends of the history and interval ranges, and the two
// monitors on the same path differ in branch.
Config rich_config(const std::string& path) {
  Config config;
  Monitor first = sample_monitor("m1", path);
  first.tip = kTipA;
  // Given out of order and in both lengths; the set, not the caller, is responsible for the order
  // in which the ids are written.
  first.seen = SeenCommits{kTipB, kTipA, std::string(40, '0')};
  Monitor second = sample_monitor("m2", path);
  // The quotes and the tab have to be escaped in JSON, and a tab is allowed in a branch though not
  // in a remote.
  second.branch = "feature/\"quoted\"\ttab";
  second.paused = true;
  config.monitors = {first, second};
  config.pinned_repositories = {path, "/elsewhere/中文"};
  config.history_limit = 20;
  // One author has just a name and the other just an e-mail; validation asks for at least one of
  // the two to be non-blank.
  config.ignored_authors[path] = {{"Ann", ""}, {"", "bot@example.com"}};
  config.check_interval = 60;
  // The largest 64-bit value shows that the number is not passed through a double, which would
  // round it to 18446744073709551616.
  config.unread_count = UINT64_MAX;
  config.language = "xx";
  config.sound_path = "/sounds/a \\ b.wav";
  config.sound_preset = "system_ping";
  config.sound_enabled = false;
  config.show_latest_commit = true;
  config.menu_bar_fields.time = false;
  config.latest_update = LatestUpdate{"m1", "repo", "origin/main", "Ann", "", "2026-12-16 10:00"};
  config.next_id = 3;
  return config;
}

// Validation runs on the config that was read back, so the test covers what a later start of the
// program would get and not just the value built in memory.
TEST(StateFile, WriteThenReadGivesAnEqualConfig) {
  TempDir dir;
  Config config = rich_config(dir.path().string());
  Result<std::string> bytes = serialize_config(config);
  ASSERT_TRUE(bytes);
  Result<Config> read = parse_config(*bytes);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, config);
  EXPECT_TRUE(validate_config(*read));
}

// The 120000 ids make about 6.1 MB of text: 80000 of 40 digits and 40000 of 64, each with two
// quotes and a comma. At about a megabyte a piece, that must give more than three pieces.
TEST(StateFile, ALargeStateIsStreamedInPiecesThatMakeTheWholeDocument) {
  Config config = rich_config("/r");
  for (unsigned n = 0; n < 120000; ++n) {
    // Room for 64 digits and the terminating zero.
    char id[65];
    // Two of three ids get 40 digits and the third gets 64, padded with zeros: n = 1 gives 39
    // zeros and a 1, n = 3 gives 63 zeros and a 3. The ids are distinct, also from those that
    // rich_config put in.
    std::snprintf(id, sizeof id, n % 3 ? "%040x" : "%064x", n);
    config.monitors[0].seen.add(id);
  }
  // Ids are added one by one and put in order once at the end, before the set is written or
  // compared.
  config.monitors[0].seen.normalize();
  std::vector<std::string> pieces;
  // The view does not own its text, so each piece is copied before the callback returns.
  ASSERT_TRUE(stream_config(config, [&](std::string_view piece) { pieces.emplace_back(piece); }));
  EXPECT_GT(pieces.size(), 3u);
  std::string joined;
  for (const std::string& piece : pieces) {
    // The bound is 3145728 bytes, loose enough for a piece to run past a megabyte, but failing if
    // the document were handed over as one text.
    EXPECT_LT(piece.size(), size_t{3} << 20);
    joined += piece;
  }
  // Streaming and serializing must give identical bytes, wherever the pieces are split.
  EXPECT_EQ(joined, serialize_config(config).value());
  Result<Config> read = parse_config(joined);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, config);
}

// Pins the key order, the absence of spaces, the defaults, and that unset values are written as
// null instead of being left out. Adding, moving or renaming a key, or changing a default, changes
// this text.
TEST(StateFile, WritesTheLayoutByteForByte) {
  Config config;
  Monitor monitor = sample_monitor("m1", "/r");
  // Added as b, a but expected below as a, b.
  monitor.seen = SeenCommits{kTipB, kTipA};
  config.monitors = {monitor};
  EXPECT_EQ(serialize_config(config).value(),
            R"({"monitors":[{"id":"m1","name":"repo","path":"/r","remote":"origin","branch":"main",)"
            R"("paused":false,"tip":null,"seen":[")" + kTipA + R"(",")" + kTipB + R"("]}],)"
            R"("pinned_repositories":[],"history_limit":10,"ignored_authors":{},"check_interval":1,)"
            R"("unread_count":0,"language":"system","sound_path":null,"sound_preset":"glass",)"
            R"("sound_enabled":true,"show_latest_commit":false,"menu_bar_fields":{"repository":true,)"
            R"("branch":true,"author":true,"time":true,"short_branch":true},"latest_update":null,"next_id":1})");
}

// Unknown values have to be well-formed JSON, but their size does not matter: a 30-digit integer,
// 1e999 and 2^64 are skipped without an error, although none of them fits the usual number types.
TEST(StateFile, MinimalDocumentTakesDefaultsAndUnknownKeysAreDropped) {
  Result<Config> config = parse_config(
      R"({"future":{"x":[1,123456789012345678901234567890,1e999]},)"
      R"("monitors":[{"id":"m1","name":"n","path":"/p","remote":"o","branch":"b","extra":18446744073709551616}],)"
      R"("next_id":7,"menu_bar_fields":{"time":false},"latest_update":{"monitor_id":"m1","name":"n","branch":"o/b","author":"A","date":"d"}})");
  ASSERT_TRUE(config) << config.error();
  Config expected;
  Monitor monitor;
  monitor.id = "m1", monitor.name = "n", monitor.path = "/p", monitor.remote = "o", monitor.branch = "b";
  expected.monitors = {monitor};
  expected.next_id = 7;
  // The document names just this one member of the group; the others must keep their defaults
  // instead of becoming false.
  expected.menu_bar_fields.time = false;
  // The document has no value for the fifth member, which is read as an empty string.
  expected.latest_update = LatestUpdate{"m1", "n", "o/b", "A", "", "d"};
  EXPECT_EQ(*config, expected);
  // Unknown keys are not carried along, so saving a loaded file removes them.
  std::string written = serialize_config(*config).value();
  EXPECT_EQ(written.find("future"), std::string::npos);
  EXPECT_EQ(written.find("extra"), std::string::npos);
}

// Whatever is wrong, from syntax to a missing key or a number out of range, gives the same single
// message.
TEST(StateFile, RejectsMalformedDocuments) {
  // Complete by itself, so that the case using it can fail just because its author has no name
  // key.
  const std::string monitor = R"({"id":"m1","name":"n","path":"/p","remote":"o","branch":"b"})";
  // The number cases sit right at the limits: 18446744073709551616 is one more than 64 bits hold,
  // and 4294967296 one more than 32 bits hold. 1e2 is refused although it equals 100, because an
  // integer must be written as one. The broken list under an unknown key shows that skipped values
  // still have their syntax checked.
  const std::string cases[] = {
      "",
      "   ",
      R"({"monitors":[]})",
      R"({"next_id":1})",
      R"({"monitors":[],"next_id":1}x)",
      R"({"monitors":[],"next_id":1,"next_id":2})",
      R"({"monitors":[],"next_id":-1})",
      R"({"monitors":[],"next_id":1.5})",
      R"({"monitors":[],"next_id":1e2})",
      R"({"monitors":[],"next_id":18446744073709551616})",
      R"({"monitors":[],"next_id":1,"history_limit":4294967296})",
      R"({"monitors":[],"next_id":1,"check_interval":"5"})",
      R"({"monitors":[],"next_id":1,"sound_path":5})",
      R"({"monitors":[],"next_id":1,"latest_update":{"monitor_id":"m1"}})",
      R"({"monitors":[],"next_id":1,"unknown":[1,}]})",
      R"({"monitors":[{"id":"m1","name":"n","path":"/p","remote":"o"}],"next_id":1})",
      R"({"monitors":[)" + monitor + R"(],"next_id":1,"ignored_authors":{"/p":[{"email":"x"}]}})",
      R"({"monitors":[{"id":"m1","name":"n","path":"/p","remote":"o","branch":"b","seen":[1]}],"next_id":1})",
      R"([])",
  };
  for (const std::string& text : cases) {
    Result<Config> config = parse_config(text);
    ASSERT_FALSE(config) << text;
    EXPECT_EQ(config.error(), "监控数据格式损坏") << text;
  }
  // The largest values that fit are accepted. A history limit of 4294967295 is far outside 5–20,
  // but that range is a matter for validate_config, not for parsing.
  EXPECT_TRUE(parse_config(R"({"monitors":[],"next_id":18446744073709551615,"history_limit":4294967295})"));
}

// Each case makes one change to a fresh valid config and names the exact message expected, so
// cases cannot affect each other.
TEST(StateFile, ValidationRunsItsChecksInOrder) {
  TempDir dir;
  const std::string path = dir.path().string();
  // A hundred equal entries are still valid: the limit concerns the number of authors under one
  // key, and duplicates are not refused.
  std::vector<Author> hundred(100, Author{"Ann", ""});
  struct Case {
    const char* name;
    std::function<void(Config&)> change;
    const char* key;  // nullptr: valid
  };
  // Cases with two faults pin the order of the checks: a history limit of 21 is reported before an
  // interval of 0, and a duplicate id before a bad branch. The bytes C2 85 are U+0085, a control
  // character that takes two bytes in UTF-8, so a check of single bytes below 0x20 would miss it.
  const Case cases[] = {
      {"valid", [](Config&) {}, nullptr},
      {"history 4", [](Config& c) { c.history_limit = 4; }, "历史显示条数须为 5–20 的整数"},
      {"history 21 wins over interval", [](Config& c) { c.history_limit = 21, c.check_interval = 0; },
       "历史显示条数须为 5–20 的整数"},
      {"100 authors", [&](Config& c) { c.ignored_authors["x"] = hundred; }, nullptr},
      {"101 authors", [&](Config& c) { c.ignored_authors["x"] = hundred, c.ignored_authors["x"].push_back({"B", ""}); },
       "提交人配置无效"},
      {"blank author", [](Config& c) { c.ignored_authors["x"] = {{"  ", " "}}; }, "提交人配置无效"},
      {"blank name, e-mail", [](Config& c) { c.ignored_authors["x"] = {{"  ", "a@b"}}; }, nullptr},
      {"C1 control character", [](Config& c) { c.ignored_authors["x"] = {{"A\xC2\x85", ""}}; }, "提交人配置无效"},
      {"321-byte name", [](Config& c) { c.ignored_authors["x"] = {{std::string(321, 'a'), ""}}; }, "提交人配置无效"},
      {"interval 0", [](Config& c) { c.check_interval = 0; }, "检查间隔须为 1–60 的整数分钟"},
      {"interval 61", [](Config& c) { c.check_interval = 61; }, "检查间隔须为 1–60 的整数分钟"},
      {"duplicate id before bad branch",
       [](Config& c) { c.monitors[1].id = "m1", c.monitors[1].branch = "-x"; }, "监控项标识无效或重复"},
      {"id with full stop", [](Config& c) { c.monitors[0].id = "m.1"; }, "监控项标识无效或重复"},
      {"remote with dash", [](Config& c) { c.monitors[0].remote = "-x"; }, "远端或分支无效，请重新选择"},
      {"remote with tab", [](Config& c) { c.monitors[0].remote = "o\t"; }, "远端或分支无效，请重新选择"},
      {"branch with tab", [](Config& c) { c.monitors[0].branch = "b\t"; }, nullptr},
      {"empty path", [](Config& c) { c.monitors[0].path = ""; }, "请选择 Git 仓库目录"},
      {"same repository via subfolder",
       [&](Config& c) { c.monitors[1].path = path + "/sub", c.monitors[1].branch = "main"; },
       "该仓库的远端分支已存在监控项，请编辑现有监控项"},
      {"missing folder loads", [](Config& c) { c.monitors[1].path = "/no/such/folder"; }, nullptr},
      {"39-digit tip", [](Config& c) { c.monitors[0].tip = std::string(39, 'a'); }, "监控记录损坏，无法读取提交身份"},
      {"bad seen entry", [](Config& c) { c.monitors[0].seen.add("xyz"), c.monitors[0].seen.normalize(); },
       "监控记录损坏，无法读取提交身份"},
  };
  // Both folders must exist before the loop. With .git in the parent, path and path/sub belong to
  // one repository, which makes the second monitor a duplicate once its branch is also main. An
  // empty .git folder is enough for that.
  std::filesystem::create_directories(dir / "sub");
  std::filesystem::create_directories(dir / ".git");
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Config config;
    config.monitors = {sample_monitor("m1", path), sample_monitor("m2", path)};
    // Both monitors have the same path and remote, so without another branch the unchanged config
    // would already be refused as a duplicate.
    config.monitors[1].branch = "other";
    test.change(config);
    Status status = validate_config(config);
    if (test.key == nullptr) {
      EXPECT_TRUE(status) << status.error();
    } else {
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error(), test.key);
    }
  }
}

// Goes through the stages of loading in turn: a missing file and a folder fail on reading, a
// document without its closing brace fails on parsing, and a well-formed one with an interval of 0
// fails on validation with that check's own message.
TEST(StateFile, LoadReportsUnreadableMalformedAndInvalidFiles) {
  TempDir dir;
  EXPECT_EQ(load_config_file((dir / "missing.json").string()).error(), "无法读取监控数据");
  EXPECT_EQ(load_config_file(dir.path().string()).error(), "无法读取监控数据");
  testing::write_file(dir / "bad.json", R"({"monitors":[],"next_id":1)");
  EXPECT_EQ(load_config_file((dir / "bad.json").string()).error(), "监控数据格式损坏");
  testing::write_file(dir / "invalid.json", R"({"monitors":[],"next_id":1,"check_interval":0})");
  EXPECT_EQ(load_config_file((dir / "invalid.json").string()).error(), "检查间隔须为 1–60 的整数分钟");
  testing::write_file(dir / "good.json", serialize_config(rich_config(dir.path().string())).value());
  EXPECT_EQ(load_config_file((dir / "good.json").string()).value(), rich_config(dir.path().string()));
}

TEST(StateFile, OnlyARegularFileThatFitsInMemoryIsAStateFile) {
  // Each of these is unreadable at once: no wait for a FIFO's writer, no attempt to hold 200 GB.
  TempDir dir;
  // Nothing opens this FIFO for writing, so a plain blocking open for reading would not return.
  ASSERT_EQ(mkfifo((dir / "fifo.json").c_str(), 0600), 0);
  {
    std::ofstream sparse(dir / "huge.json");
  }
  // Extends the empty file to 214748364800 bytes without writing any, which takes next to no disk
  // space where the file system supports holes. The refusal compares this size with physical
  // memory, so it relies on a machine that has less.
  std::filesystem::resize_file(dir / "huge.json", std::uintmax_t{200} << 30);
  // /dev/zero can be opened and delivers bytes without end, so it has to be refused by its type
  // and not by a failed read.
  const std::filesystem::path cases[] = {dir / "fifo.json", "/dev/zero", dir / "huge.json"};
  for (const std::filesystem::path& path : cases) {
    SCOPED_TRACE(path.string());
    // Runs on a thread of its own, so that the wait below can time out; a deferred task would not
    // start until get(). Capturing by reference works because get() is reached before this round
    // of the loop ends.
    auto loading = std::async(std::launch::async, [&] {
      Result<StateSummary> checked = check_config_file(path.string());
      EXPECT_EQ(checked ? std::string("valid") : checked.error(), "无法读取监控数据");
      return load_config_file(path.string());
    });
    if (loading.wait_for(5s) != std::future_status::ready) {
      // Release a reader stuck on the FIFO so that the test can end.
      int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
      // Opening the FIFO for writing lets a blocked reader go on, and closing it gives that reader
      // the end of the file. If no reader is waiting, the non-blocking open fails at once and
      // there is nothing to close.
      if (writer >= 0) close(writer);
      // Records the failure without leaving the test, so that get() below still collects the
      // thread.
      ADD_FAILURE() << "loading did not come back";
    }
    Result<Config> loaded = loading.get();
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), "无法读取监控数据");
  }
}

// The byte FF cannot occur in UTF-8, and JSON text must be Unicode, so writing reports an error
// instead of producing a document that could not be read back.
TEST(StateFile, TextThatIsNotUtf8CannotBeEncoded) {
  Config config;
  config.language = "\xFF";
  EXPECT_EQ(serialize_config(config).error(), "监控数据无法编码，未保存本次变化");
}

}  // namespace
}  // namespace bb

namespace bb {
namespace {

TEST(StateFile, ReadsEscapedCommitIdsAndRejectsBrokenOnes) {
  const std::string tail(39, 'a');
  Result<Config> config = parse_config(R"({"monitors":[{"id":"m1","name":"n","path":"/p","remote":"o","branch":"b",)"
                                       R"("seen":["\u0061)" + tail + R"(",")" + std::string(40, 'b') + R"("]}],"next_id":2})");
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->monitors[0].seen.to_strings(), (std::vector<std::string>{std::string(40, 'a'), std::string(40, 'b')}));
  EXPECT_FALSE(parse_config(R"({"monitors":[{"id":"m1","name":"n","path":"/p","remote":"o","branch":"b",)"
                            R"("seen":["\q)" + tail + R"("]}],"next_id":2})"));
}

// A check counts the ids instead of keeping them, yet must agree with a full load on every file:
// on the error, and on the number of distinct ids however the lists were written.
TEST(StateFile, CheckingAFileAgreesWithLoadingIt) {
  TempDir dir;
  // upper_b has the digits of b in capitals, to see that both ways of reading treat the two
  // spellings alike.
  const std::string a(40, 'a'), b(40, 'b'), upper_b(40, 'B'), c(64, 'c'), zero(40, '0');
  // The list's content is inserted as raw text, so a case can misplace commas or put in something
  // that is not a string. The extra text goes after next_id, which places it behind the lists.
  auto document = [](const std::string& seen, const std::string& extra = "") {
    return R"({"monitors":[{"id":"m1","name":"n","path":"/p","remote":"o","branch":"b","seen":[)" + seen +
           R"(]}],"next_id":9)" + extra + "}";
  };
  // Gives just the inside of a list, without brackets, so that cases can join or damage it.
  auto quoted = [](std::initializer_list<std::string> ids) {
    std::string list;
    for (const std::string& id : ids) list += std::string(list.empty() ? "" : ",") + "\"" + id + "\"";
    return list;
  };
  // Covers lists that can be counted as they pass, lists that need more care, and broken files.
  // Cutting 20 bytes removes the 17 after the last digit and three digits of the id itself. In the
  // cut after a comma, find(b) points at the first digit of b, and one less drops its opening
  // quote too, so the text ends with the comma.
  std::vector<std::pair<std::string, std::string>> cases = {
      {"as the program writes it", serialize_config(rich_config(dir.path().string())).value()},
      {"ascending, both lengths", document(quoted({zero, a, b, c}))},
      {"out of order", document(quoted({b, a, zero}))},
      {"a duplicate", document(quoted({a, b, b}))},
      {"one id in two spellings", document(quoted({b, upper_b}))},
      {"escaped", document("\"\\u0061" + std::string(39, 'a') + "\"," + quoted({b}))},
      {"empty", document("")},
      {"not a commit id", document(quoted({a, "xyz"}))},
      {"a number in the list", document(quoted({a}) + ",5")},
      {"invalid after the lists", document(quoted({a}), R"(,"check_interval":0)")},
      {"malformed", document(quoted({a})) + "x"},
      {"spaced out", document(" \n\t\"" + a + "\" ,\r\n \"" + c + "\"\n")},
      {"a comma after the last id", document(quoted({a}) + ",")},
      {"a comma before the first id", document("," + quoted({a}))},
      {"two ids without a comma", document(quoted({a}) + " " + quoted({b}))},
      {"41 digits", document(quoted({a + "a"}))},
      {"cut off inside an id", document(quoted({a, b})).substr(0, document(quoted({a, b})).size() - 20)},
      {"cut off after a comma", document(quoted({a, b})).substr(0, document(quoted({a, b})).find(b) - 1)},
      {"the list twice", R"({"monitors":[{"id":"m1","name":"n","path":"/p","remote":"o","branch":"b","seen":[)" +
                             quoted({a}) + R"(],"seen":[)" + quoted({b}) + R"(]}],"next_id":9})"},
      {"a key that is spelled with an escape", R"({"monitors":[{"id":"m1","name":"n","path":"/p","remote":"o","branch":"b",)"
                                                R"("se\u0065n":[)" + quoted({b, a}) + R"(]}],"next_id":9})"},
      {"seen lists elsewhere are not counted", R"({"extra":{"monitors":[{"seen":[)" + quoted({a}) + R"(]}]},)"
                                               R"("monitors":[{"id":"m1","name":"n","path":"/p","remote":"o","branch":"b",)"
                                               R"("seen":[)" + quoted({a, b}) + R"(]}],"next_id":9,"other":{"seen":[)" + quoted({c}) + "]}}"},
      {"two monitors, one list out of order", R"({"monitors":[{"id":"m1","name":"n","path":"/p","remote":"o","branch":"b",)"
                                              R"("seen":[)" + quoted({a, b}) + R"(]},{"id":"m2","name":"n","path":"/q","remote":"o",)"
                                              R"("branch":"b","seen":[)" + quoted({b, a, b}) + R"(]}],"next_id":9})"},
  };
  // More ids than fit in one piece of the read: ids lie across the pieces' ends at many offsets.
  std::string many;
  // Makes about 1.5 MB: 20000 ids take 43 bytes each with quotes and comma, and 10000 take 67.
  for (unsigned n = 0; n < 30000; ++n) {
    char id[65];
    std::snprintf(id, sizeof id, n % 3 ? "%040x" : "%064x", n);
    many += std::string(many.empty() ? "\"" : ",\"") + id + "\"";
  }
  cases.emplace_back("many ids", document(many));
  // The text after the last comma is the last id with its quotes, so the duplicate directly
  // follows its twin at the very end of the list.
  cases.emplace_back("many ids, the last one twice", document(many + "," + many.substr(many.rfind(',') + 1)));
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    const std::filesystem::path file = dir / "state.json";
    testing::write_file(file, text);
    Result<Config> loaded = load_config_file(file.string());
    Result<StateSummary> checked = check_config_file(file.string());
    // When the two disagree, exactly one of them holds an error, and the message takes it from
    // that one.
    ASSERT_EQ(checked.has_value(), loaded.has_value()) << (loaded ? checked.error() : loaded.error());
    if (!loaded) {
      // Failing alike is not enough: the reason must be the same, also when a fault comes after
      // ids that were already counted.
      EXPECT_EQ(checked.error(), loaded.error());
      continue;
    }
    // Sets are counted per monitor, so an id remembered by two monitors counts twice: the lists a,
    // b and b, a, b give 2 + 2 = 4.
    size_t remembered = 0;
    for (const Monitor& monitor : loaded->monitors) remembered += monitor.seen.size();
    EXPECT_EQ(checked->monitors, loaded->monitors.size());
    EXPECT_EQ(checked->remembered_commits, remembered);
  }
  // Files that cannot be read at all are refused with the same message as in load_config_file.
  EXPECT_EQ(check_config_file((dir / "missing.json").string()).error(), "无法读取监控数据");
  EXPECT_EQ(check_config_file(dir.path().string()).error(), "无法读取监控数据");
}

}  // namespace
}  // namespace bb
