// The program watching real remotes, driven only through its standard input and output: adding a
// repository, the silent baseline, alerts with their exact texts, ignored authors, a rewritten
// history, pausing, resuming and removing.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/state/json_reader.h"
#include "tests/console_fixture.h"
#include "tests/support/git_servers.h"

namespace bb::testing {
namespace {

const CommitAuthor kAda{"Ada Lovelace", "ada@example.com"};
const CommitAuthor kGrace{"Grace Hopper", "grace@example.com"};
const CommitAuthor kBot{"Build Bot", "bot@example.com"};

using ConsoleAlerts = ConsoleTest;

// Counts what has arrived up to this moment, including lines a test has already waited for. It
// does not wait itself, so a count of zero means something only after the test has waited for a
// render that shows the check is over.
size_t count_events(const ConsoleProgram& program, std::string_view event) {
  auto lines = program.lines();
  return static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const OutputLine& l) { return l.event == event; }));
}

TEST_F(ConsoleAlerts, BaselineThenAlertsInEnglishAndChinese) {
  WatchedRemote repository(repositories());
  // These options carry just an environment; start() fills in data() as the folder, which is where
  // the diagnostics file is read at the end.
  auto program = start(with_environment({"BBL_DIAGNOSTICS="}));
  add_and_wait_for_baseline(*program, repository);
  EXPECT_EQ(count_events(*program, "notify"), 0u) << "the baseline alerts nothing";

  std::string fix = repository.push_commit("Fix the parser", kAda);
  // The same event type that WakeWatcher posts. It makes the program check now, so the test need
  // not wait for the check interval, which is counted in minutes.
  program->send(message("wake"));
  OutputLine single = program->next_event("notify");
  EXPECT_EQ(single.string_member("id"), "m1");
  EXPECT_EQ(single.string_member("title"), "New commit in work / origin/main");
  EXPECT_EQ(single.string_member("body"), "Ada Lovelace · " + repository.date_of(fix) + "\nFix the parser\n");
  OutputLine sound = program->next_event("play_sound");
  // The whole line is compared, so an added member would fail here too. "preview" is false because
  // a real alert caused the sound.
  EXPECT_EQ(sound.text, R"({"event":"play_sound","sound":"","preview":false})");

  program->send(message("set_language", "id", "zh"));
  // The new language has to be in force before the next check, or the batch alert could still come
  // out in English.
  program->next_render([](const JsonValue& view) {
    return text_of(view.find("settings")->find("language")) == "zh";
  });
  // All three commits are pushed before one wake, so a single check finds them together and sends
  // one alert instead of three.
  repository.push_commit("First of three", kGrace);
  repository.push_commit("Second of three", kGrace);
  std::string newest = repository.push_commit("Third of three\n\nWith a body.", kGrace);
  program->send(message("wake"));
  OutputLine batch = program->next_event("notify");
  EXPECT_EQ(batch.string_member("title"), "work / origin/main 有 3 条新提交");
  // The body shows the newest commit in full, with its message body, and then counts the others: 3
  // found less 1 shown leaves 2.
  EXPECT_EQ(batch.string_member("body"), "Grace Hopper · " + repository.date_of(newest) +
                                             "\nThird of three\n\nWith a body.\n\n其余 2 条，打开查看");
  // Unread commits add up across alerts until the panel is opened: 1 from the first alert and 3
  // from the batch make 4.
  program->next_render([](const JsonValue& view) {
    return view.find("unread_count")->as_unsigned() == 4u && text_of(view.find("status_icon")) == "unread";
  });

  program->send(message("panel_opened"));
  OutputLine cleared = program->next_render([](const JsonValue& view) {
    return view.find("unread_count")->as_unsigned() == 0u;
  });
  EXPECT_NE(text_of(cleared.member("view")->find("status_icon")), "unread");
  // Two alerts for four commits: the number follows the checks that found something, not the
  // commits.
  EXPECT_EQ(count_events(*program, "notify"), 2u);

  // The same story in the diagnostics file.
  std::string log = read_file(data() / "diagnostics.ndjson");
  // The members of a diagnostics line are sorted by name, so a fixed piece of text can be searched
  // for. The baseline check reports 0 new commits, and the two batches report 1 and 3.
  EXPECT_NE(log.find(R"({"baseline":true,"id":"m1","new":0,"rewritten":false,"type":"check_complete"})"),
            std::string::npos) << log;
  EXPECT_NE(log.find(R"({"count":1,"id":"m1","type":"new_commit_batch"})"), std::string::npos);
  EXPECT_NE(log.find(R"({"count":3,"id":"m1","type":"new_commit_batch"})"), std::string::npos);
}

TEST_F(ConsoleAlerts, IgnoredAuthorsOverGitDaemon) {
  WatchedRemote repository(repositories());
  GitDaemon daemon(repositories());
  // The address is switched before the program starts, so the baseline fetch already goes through
  // the daemon.
  repository.fetch_from(daemon.url("remote.git"));
  auto program = start();
  add_and_wait_for_baseline(*program, repository, {{kBot.name, kBot.email}});

  // A commit by the ignored author moves the baseline without a word.
  std::string bump = repository.push_commit("Bump versions", kBot);
  program->send(message("wake"));
  // An ignored commit sends no alert that could be waited for. The bot's address among the
  // monitor's authors shows instead that the history was read again after the push. Earlier
  // renders may lack the list, and they just keep the wait going.
  program->next_render([&](const JsonValue& view) {
    const JsonValue* monitor = monitor_of(view, "m1");
    const JsonValue* authors = monitor != nullptr ? monitor->find("authors") : nullptr;
    if (authors == nullptr || authors->as_array() == nullptr) return false;
    return std::ranges::any_of(*authors->as_array(), [](const JsonValue& author) {
      return text_of(author.find("email")) == kBot.email;
    });
  }, 15s, "the history read after the ignored commit");
  // The private ref has to move on to the ignored commit although nobody is told about it.
  EXPECT_EQ(repository.private_ref("m1"), bump);
  EXPECT_EQ(count_events(*program, "notify"), 0u);

  // Next to a real change the ignored commit is not counted, even as the newest one.
  std::string change = repository.push_commit("Real change", kAda);
  repository.push_commit("Bump again", kBot);
  program->send(message("wake"));
  OutputLine alert = program->next_event("notify");
  EXPECT_EQ(alert.string_member("title"), "New commit in work / origin/main");
  // The bot's commit is the newer one, yet the title speaks of one commit and the body carries the
  // author and date of the real change.
  EXPECT_EQ(alert.string_member("body"), "Ada Lovelace · " + repository.date_of(change) + "\nReal change\n");
}

TEST_F(ConsoleAlerts, RewrittenHistoryIsRebaselinedQuietly) {
  WatchedRemote repository(repositories());
  auto program = start();
  add_and_wait_for_baseline(*program, repository);

  std::string rewritten = repository.force_push_unrelated("Start over");
  program->send(message("wake"));
  program->next_render([&](const JsonValue& view) {
    const JsonValue* monitor = monitor_of(view, "m1");
    // The view carries this status in Chinese, while the alert title further down is in English.
    return monitor != nullptr && text_of(monitor->find("status")) == "远端分支历史已改写，已重新建立监控基线";
  }, 15s, "the rewritten-history note");
  EXPECT_EQ(repository.private_ref("m1"), rewritten);
  EXPECT_EQ(count_events(*program, "notify"), 0u);

  // One ordinary commit on top of the new history must give a plain single alert, which shows that
  // the new baseline is in use.
  std::string after = repository.push_commit("Built on the new history", kAda);
  program->send(message("wake"));
  OutputLine alert = program->next_event("notify");
  EXPECT_EQ(alert.string_member("title"), "New commit in work / origin/main");
  EXPECT_EQ(alert.string_member("body"),
            "Ada Lovelace · " + repository.date_of(after) + "\nBuilt on the new history\n");
}

TEST_F(ConsoleAlerts, PauseResumeAndRemove) {
  WatchedRemote repository(repositories());
  auto program = start();
  add_and_wait_for_baseline(*program, repository);
  // Kept so that the test can show later that the private ref stood still during the pause.
  std::string baseline = repository.head();

  program->send(message("toggle_pause", "id", "m1"));
  program->next_render([](const JsonValue& view) {
    const JsonValue* monitor = monitor_of(view, "m1");
    return monitor != nullptr && *monitor->find("paused") == JsonValue(true);
  });
  std::string during = repository.push_commit("Pushed while paused", kAda);
  program->send(message("wake"));
  // Silence cannot be waited for, so the test watches for a fixed time. The unmoved private ref
  // then shows that no fetch took place, not merely that an alert was held back.
  EXPECT_TRUE(program->events_during("notify", 1500ms).empty());
  EXPECT_EQ(repository.private_ref("m1"), baseline) << "a paused monitor is not even fetched";

  // Resuming checks at once, and the commit pushed meanwhile is alerted.
  program->send(message("toggle_pause", "id", "m1"));
  OutputLine alert = program->next_event("notify");
  EXPECT_EQ(alert.string_member("body"), "Ada Lovelace · " + repository.date_of(during) + "\nPushed while paused\n");

  program->send(message("remove_monitor", "id", "m1"));
  program->next_render([](const JsonValue& view) { return monitors_of(view).empty(); });
  // The removal must reach the disk as well as the view. The parse is asserted because the next
  // line dereferences its result.
  auto state = parse_json(read_file(data() / "state.json"));
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->find("monitors")->as_array()->size(), 0u);
  repository.push_commit("Nobody is watching", kAda);
  program->send(message("wake"));
  EXPECT_TRUE(program->events_during("notify", 1000ms).empty());
  // The ref still stands at the commit alerted last, not at the one just pushed, so the wake
  // fetched nothing for the removed monitor.
  EXPECT_EQ(repository.private_ref("m1"), during) << "the private ref stays after removal";
}

}  // namespace
}  // namespace bb::testing
