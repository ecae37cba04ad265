// How the real program ends and starts again: SIGTERM while a fetch hangs, SIGKILL followed by a
// restart, and damaged state files.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <thread>

#include "tests/console_fixture.h"
#include "tests/support/git_servers.h"

namespace bb::testing {
namespace {

using ConsoleRecovery = ConsoleTest;

// One process as /proc showed it at a single moment; it may have ended since.
struct ProcessEntry {
  pid_t pid = 0;
  pid_t parent = 0;
  pid_t group = 0;
  char state = '?';
  std::string command_line;
};

// Takes a snapshot of /proc, where the entries with all-digit names are processes. Processes come
// and go during the walk, so the result is not one consistent picture, and callers poll it.
std::vector<ProcessEntry> processes() {
  std::vector<ProcessEntry> entries;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = read_file(entry.path() / "stat");
    // The process name stands in parentheses and may itself hold spaces or parentheses, so the
    // last ')' marks its end. In "42 (a) b) S 1 42" the fields read from there are state S, parent
    // 1 and group 42.
    size_t end_of_name = stat.rfind(')');
    if (end_of_name == std::string::npos) continue;
    ProcessEntry process;
    process.pid = std::stoi(name);
    std::istringstream fields(stat.substr(end_of_name + 2));
    fields >> process.state >> process.parent >> process.group;
    process.command_line = read_file(entry.path() / "cmdline");
    // The kernel separates the arguments with NUL bytes. Turned into spaces, they let a search for
    // " fetch " match a whole argument.
    std::replace(process.command_line.begin(), process.command_line.end(), '\0', ' ');
    entries.push_back(process);
  }
  return entries;
}

// Polls until a direct child of `parent` has `command` in its command line. Grandchildren do not
// count, and a timeout gives nullopt, which callers must check before using the result.
std::optional<ProcessEntry> wait_for_child(pid_t parent, std::string_view command,
                                           std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const ProcessEntry& process : processes()) {
      if (process.parent == parent && process.command_line.find(command) != std::string::npos) {
        return process;
      }
    }
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

// Returns true at the first snapshot without a live member of the group, and false if there is
// still one when the time is up.
bool group_is_gone(pid_t group, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    auto all = processes();
    // A killed process that nobody has reaped yet is a zombie: it runs no more.
    if (std::none_of(all.begin(), all.end(), [&](const ProcessEntry& p) {
          return p.group == group && p.state != 'Z';
        })) {
      return true;
    }
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// A watched repository whose remote now points at a listener that never answers: the next check's
// fetch hangs. Returns that fetch, once it runs.
std::optional<ProcessEntry> start_hanging_fetch(ConsoleProgram& program, WatchedRemote& repository,
                                                const SilentListener& listener) {
  // The baseline needs a remote that answers, so the address is changed only afterwards. The
  // listener has to outlive the fetch, or the connection would fail instead of hanging.
  add_and_wait_for_baseline(program, repository);
  repository.fetch_from("git://127.0.0.1:" + std::to_string(listener.port()) + "/remote.git");
  program.send(message("wake"));
  return wait_for_child(program.pid(), " fetch ", 10s);
}

TEST_F(ConsoleRecovery, SigtermWhileAFetchHangsKillsItsProcessGroup) {
  WatchedRemote repository(repositories());
  SilentListener listener;
  auto program = start();
  std::optional<ProcessEntry> fetch = start_hanging_fetch(*program, repository, listener);
  ASSERT_TRUE(fetch.has_value()) << "no hanging fetch";
  // A process whose group id equals its own pid leads that group, so a signal to the group reaches
  // git and its helpers but not the program.
  EXPECT_EQ(fetch->group, fetch->pid) << "git runs in a process group of its own";

  auto signalled = std::chrono::steady_clock::now();
  program->signal(SIGTERM);
  // Exit status 0 means the program handled the signal and ended in order; a death by signal would
  // show as a negative number.
  EXPECT_EQ(program->wait_for_exit(5s), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, 2s) << "long before the 45 s git limit";
  EXPECT_TRUE(group_is_gone(fetch->group, 5s));
}

TEST_F(ConsoleRecovery, SigkillWhileAFetchHangsTakesTheFetchAlong) {
  WatchedRemote repository(repositories());
  SilentListener listener;
  auto program = start();
  std::optional<ProcessEntry> fetch = start_hanging_fetch(*program, repository, listener);
  ASSERT_TRUE(fetch.has_value()) << "no hanging fetch";

  // SIGKILL cannot be caught, so the program gets no chance to clean up. The fetch must end
  // without any help from its shutdown code.
  program->signal(SIGKILL);
  EXPECT_EQ(program->wait_for_exit(5s), -SIGKILL);
  EXPECT_TRUE(wait_until_gone(fetch->pid, 5s)) << "the fetch outlived the program";
}

// Leaves zombies out, just as group_is_gone() does, so both agree on who is still running.
std::vector<ProcessEntry> members_of(pid_t group) {
  std::vector<ProcessEntry> members;
  for (const ProcessEntry& process : processes()) {
    if (process.group == group && process.state != 'Z') members.push_back(process);
  }
  return members;
}

std::string describe(const std::vector<ProcessEntry>& members) {
  std::string text;
  for (const ProcessEntry& process : members) text += "\n  " + std::to_string(process.pid) + " " + process.command_line;
  return text;
}

TEST_F(ConsoleRecovery, SigkillDuringAHungFetchLeavesNoProcessOfItsGroup) {
  // git hands the connection to a helper of its own: git-remote-http for http, ssh (through a
  // shell for an ssh command with options) for ssh. Both hang on a server that never answers.
  struct Case {
    const char* name;
    const char* scheme;
    // "ssh -o" fits both the shell that runs the ssh command and ssh itself, because the options
    // set below are written as -oName=value.
    const char* helper;  // part of the helper's command line
  };
  const Case cases[] = {
      {"http", "http", "remote-http"},
      {"ssh", "ssh", "ssh -o"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has folders of its own, so the second starts without saved state and its monitor
    // is m1 again, as add_and_wait_for_baseline() expects.
    TempDir folder;
    WatchedRemote repository(folder / "repositories");
    SilentListener listener;
    ProgramOptions options = in_folder(folder / "data");
    // BatchMode keeps ssh from asking questions, and the other two options keep host keys from
    // stopping it or being stored. Having options here also makes git go through a shell, which
    // adds one more process that must die.
    options.environment = {"GIT_SSH_COMMAND=ssh -oBatchMode=yes -oStrictHostKeyChecking=no "
                           "-oUserKnownHostsFile=/dev/null"};
    auto program = start(std::move(options));
    add_and_wait_for_baseline(*program, repository);
    repository.fetch_from(std::string(c.scheme) + "://127.0.0.1:" + std::to_string(listener.port()) + "/remote.git");
    program->send(message("wake"));
    std::optional<ProcessEntry> fetch = wait_for_child(program->pid(), " fetch ", 10s);
    ASSERT_TRUE(fetch.has_value()) << "no hanging fetch";

    std::vector<ProcessEntry> members;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Refreshes `members` on every call, so the assertion after the loop looks once more and its
    // message lists the latest snapshot.
    auto helper_running = [&] {
      members = members_of(fetch->group);
      return std::any_of(members.begin(), members.end(), [&](const ProcessEntry& p) {
        return p.command_line.find(c.helper) != std::string::npos;
      });
    };
    while (!helper_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    // The kill has to wait for the helper. Any sooner, the test could pass with git alone in the
    // group.
    ASSERT_TRUE(helper_running()) << "git's helper never started:" << describe(members);

    program->signal(SIGKILL);
    EXPECT_EQ(program->wait_for_exit(5s), -SIGKILL);
    EXPECT_TRUE(group_is_gone(fetch->group, 5s))
        << "of " << members.size() << " processes, these outlived the program:" << describe(members_of(fetch->group));
    // Clears away survivors after a failure, so that they do not hang on beyond the test. When the
    // test passes, there are none.
    for (const ProcessEntry& process : members_of(fetch->group)) ::kill(process.pid, SIGKILL);
  }
}

TEST_F(ConsoleRecovery, StartupRemovesTemporaryFilesThatAKilledSaveLeft) {
  std::filesystem::create_directories(data());
  const std::filesystem::path stale = data() / ".state.json.4242.1718000000123456789.tmp";
  write_file(stale, "{\"monitors\":[");
  // start() returns once the program has handled system_ready, and the leftover must be gone by
  // then. No state.json lies beside it, so the removal cannot depend on one.
  auto program = start();
  EXPECT_FALSE(std::filesystem::exists(stale));
}

TEST_F(ConsoleRecovery, SigkillAndRestartAlertsNoCommitTwice) {
  WatchedRemote repository(repositories());
  auto program = start();
  add_and_wait_for_baseline(*program, repository);
  repository.push_commit("Before the crash");
  program->send(message("wake"));
  // The alert must be out before the kill, or a repeat after the restart would not be a repeat.
  program->next_event("notify");
  program->signal(SIGKILL);
  EXPECT_EQ(program->wait_for_exit(), -SIGKILL);
  // Lets go of the dead program before another one starts on the same data folder.
  program.reset();

  auto again = start();
  std::string after = repository.push_commit("After the restart");
  again->send(message("wake"));
  OutputLine alert = again->next_event("notify");
  // If the earlier commit were reported again, it would come as an alert of its own first, or be
  // counted in this title. One new commit, the later one, rules out both.
  EXPECT_EQ(alert.string_member("title"), "New commit in work / origin/main");
  EXPECT_EQ(alert.string_member("body"), "Test Author · " + repository.date_of(after) + "\nAfter the restart\n");
}

TEST_F(ConsoleRecovery, DamagedStateWithAValidBackupIsRebaselinedWithoutAlerts) {
  WatchedRemote repository(repositories());
  {
    auto program = start();
    add_and_wait_for_baseline(*program, repository);
    // A second save, after the one that added the monitor, so that the backup file exists and
    // already holds m1.
    program->send(message("set_check_interval", "interval", 5));
    program->next_render([](const JsonValue& view) {
      return view.find("settings")->find("check_interval")->as_unsigned() == 5u;
    });
    // The program must have ended before its state file is damaged, or it could write a good one
    // over it.
    program->send(message("quit"));
    ASSERT_EQ(program->wait_for_exit(), 0);
  }
  ASSERT_TRUE(std::filesystem::exists(data() / "state.previous.json"));
  write_file(data() / "state.json", "{\"monitors\": [");
  std::string missed = repository.push_commit("Pushed while the state was damaged");

  auto program = start();
  // start() has already waited for a later event, so the first render is there. The line is copied
  // because first_view points into it.
  const OutputLine first = program->lines().front();
  const JsonValue& first_view = *first.member("view");
  EXPECT_EQ(text_of(first_view.find("error")),
            "监控数据读取失败，已恢复上一份有效配置；为避免重复提醒，将重新建立监控基线");
  EXPECT_NE(monitor_of(first_view, "m1"), nullptr) << "the backup's monitor is back";
  // The commit pushed in the meantime becomes the latest one shown, which means it was taken into
  // the baseline.
  program->next_render([&](const JsonValue& view) { return shows_latest(view, "m1", missed); }, 15s,
                       "the new baseline");
  EXPECT_EQ(repository.private_ref("m1"), missed);
  EXPECT_TRUE(program->events_during("notify", 300ms).empty());
  // The wait above covers just 300 ms from its own start; this pass over all the lines also
  // catches an alert sent earlier.
  for (const OutputLine& line : program->lines()) EXPECT_NE(line.event, "notify") << line.text;
}

TEST_F(ConsoleRecovery, DamagedStateAndBackupAreLeftAloneAndNothingIsSaved) {
  WatchedRemote repository(repositories());
  std::filesystem::create_directories(data());
  write_file(data() / "state.json", "not json at all");
  write_file(data() / "state.previous.json", "{\"monitors\":");

  auto program = start();
  const OutputLine first = program->lines().front();
  const JsonValue& first_view = *first.member("view");
  EXPECT_EQ(text_of(first_view.find("error")),
            "监控数据及备份无法读取。原文件已保留，请先恢复记录，避免旧提交重复提醒");
  EXPECT_TRUE(monitors_of(first_view).empty());
  // add_monitors() returns the error text, which is empty on success. Here the repository itself
  // is fine, so a refusal comes from the unreadable state.
  EXPECT_NE(add_monitors(*program, repository.clone()), "") << "saving is off";
  // Both files must keep their exact bytes, even after the attempt to add a monitor, so that the
  // user can still recover the records.
  EXPECT_EQ(read_file(data() / "state.json"), "not json at all");
  EXPECT_EQ(read_file(data() / "state.previous.json"), "{\"monitors\":");
}

}  // namespace
}  // namespace bb::testing
