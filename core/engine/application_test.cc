// The program's start and end, run for real: this test executable starts copies of itself that
// go through the whole startup with the recording front end, and the tests signal them.
#include "core/engine/application.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/engine/data_directory.h"
#include "core/engine/engine_startup.h"
#include "core/engine/instance_lock.h"
#include "core/state/message_keys.h"
#include "core/state/state_file.h"
#include "tests/support/git_fixture.h"
#include "tests/support/recording_bridge.h"
#include "tests/support/temp_dir.h"

namespace bb::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Only the presence of this variable counts: it is compared with nullptr, so even an empty value
// selects the child role.
constexpr char kChildSwitch[] = "BROOKBELL_APPLICATION_CHILD";

// The body of a started copy: report readiness as a front end would, then run the application.
// Only the early exits come back here; the copy then lists the front-end calls it made.
TEST(ApplicationChild, RunsTheApplication) {
  if (std::getenv(kChildSwitch) == nullptr) GTEST_SKIP() << "only runs inside a started copy";
  // The wait needs a thread of its own because run_application occupies the thread that calls it.
  // The callback stays null until a front end has been started, so readiness is sent only once
  // something can receive it.
  std::thread front_end([] {
    while (RecordingBridge::instance().callback() == nullptr) std::this_thread::sleep_for(5ms);
    RecordingBridge::instance().emit_to_engine(R"({"type":"system_ready"})");
  });
  // Detached, not joined: when the callback is never set the loop above does not end, and a join
  // would hang the copy. The `_exit` below ends this thread with the process.
  front_end.detach();
  int status = run_application(CommandLine{});
  // start_copy sends stdout to the copy's .out file, where bridge_calls looks for this exact
  // prefix.
  for (const BridgeCall& call : RecordingBridge::instance().calls()) std::printf("bridge call: %s\n", call.function.c_str());
  // `_exit` does not flush stdio buffers, and stdout is a file here, so without this flush the
  // listed calls could be lost.
  std::fflush(stdout);
  ::_exit(status);
}

// A started copy and the files that receive its stdout and stderr. Nothing here kills or reaps the
// process; a test has to do that with a signal and wait_for_exit.
struct Child {
  pid_t pid = -1;
  std::filesystem::path output;
  std::filesystem::path errors;
};

// Runs this same executable again with the gtest filter narrowed to ApplicationChild.
// `environment` holds NAME=value entries, and `folder` must already exist because only the two
// output files are created in it.
Child start_copy(const std::filesystem::path& folder, const std::string& name,
                 const std::vector<std::string>& environment) {
  Child child{-1, folder / (name + ".out"), folder / (name + ".err")};
  // The test's variables go in front of the inherited ones, so a name can occur twice. A lookup
  // that scans from the start, as getenv does, then finds the test's value of PATH or
  // BBL_DATA_DIR.
  std::vector<std::string> variables = environment;
  variables.push_back(std::string(kChildSwitch) + "=1");
  for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
  // These pointers lead into the strings of `variables`, so they are taken only after the last
  // push_back: growing the vector could move the strings. Both vectors must live until execve.
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  // The link names the running binary whatever the working directory or argv[0] is.
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=ApplicationChild.RunsTheApplication";
  char* argv[] = {self.data(), filter.data(), nullptr};
  // Strings and pointer arrays are finished before the fork, so the child only opens files,
  // redirects and executes. Allocating there could deadlock if another thread held the allocator's
  // lock at the fork.
  child.pid = ::fork();
  if (child.pid == 0) {
    int out = ::open(child.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(child.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execve(self.c_str(), argv, envp.data());
    ::_exit(127);
  }
  return child;
}

// The exit status, or nothing when the copy is still running after `limit`.
std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  while (true) {
    int status = 0;
    // A successful wait also reaps the child, so a pid can be waited for successfully just once.
    // Death by a signal gives -1, which keeps it apart from a normal exit with status 0.
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The deadline is tested after waitpid, so even a limit of zero looks at the process once.
    if (Clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(2ms);
  }
}

// The front-end calls a copy listed before it ended.
std::vector<std::string> bridge_calls(const Child& child) {
  std::vector<std::string> calls;
  std::ifstream in(child.output);
  for (std::string line; std::getline(in, line);) {
    // The prefix is 13 characters long: "bridge call: bbl_notify" yields "bbl_notify". Lines that
    // gtest itself prints lack the prefix and are passed over.
    if (line.starts_with("bridge call: ")) calls.push_back(line.substr(13));
  }
  return calls;
}

// Probes the lock by trying to take it. The file is opened without O_CREAT, so a copy that has not
// got that far yet reads as "not held" and the probe leaves no file behind.
bool lock_is_held(const std::filesystem::path& directory) {
  int fd = ::open((directory / "instance.lock").c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  // flock locks belong to the open file description, so this separate open conflicts with the
  // holder's. If the attempt succeeds, closing the descriptor gives the lock back.
  bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

// The condition is evaluated before the first sleep and once more after the last one, so false
// means it failed even after the limit had passed.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
  auto deadline = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A file that does not exist yet gives an empty list, which lets a test poll before the script has
// written anything.
std::vector<pid_t> read_pids(const std::filesystem::path& file) {
  std::vector<pid_t> pids;
  std::ifstream in(file);
  for (pid_t pid; in >> pid;) pids.push_back(pid);
  return pids;
}

TEST(Application, SigtermEndsTheProcessWithinATickAndTakesGitChildrenAlong) {
  TempDir folder;
  const std::filesystem::path pids = folder / "pids";
  std::filesystem::create_directories(folder / "bin");
  // Answers the discovery probe; any other command hangs with a sleeping child of its own.
  write_executable(folder / "bin" / "git",
                   "#!/bin/sh\n"
                   "for a in \"$@\"; do [ \"$a\" = --version ] && { echo 'git version 2.39.2'; exit 0; }; done\n"
                   "sleep 300 &\n"
                   "echo $! >> '" + pids.string() + "'\n"
                   "echo $$ >> '" + pids.string() + "'\n"
                   "wait\n");
  make_repository(folder / "repository");
  Config config;
  Monitor monitor;
  monitor.id = "m1";
  monitor.name = "repository";
  monitor.path = (folder / "repository").string();
  monitor.remote = "origin";
  monitor.branch = "main";
  config.monitors = {monitor};
  config.next_id = 2;
  std::filesystem::create_directories(folder / "data");
  // The state is in place before the copy starts, so it comes up with a monitor whose check is due
  // and runs the fake git without any user command.
  write_file(folder / "data" / "state.json", serialize_config(config).value());

  // The fake git's folder comes first in PATH; the system folders stay behind it because the
  // script itself needs `sleep`.
  Child child = start_copy(folder.path(), "engine",
                           {"BBL_DATA_DIR=" + (folder / "data").string(),
                            "PATH=" + (folder / "bin").string() + ":/usr/bin:/bin"});
  // Two pids mean that both the script and its sleeping child exist. Signalling earlier would test
  // an engine with no git process to end.
  ASSERT_TRUE(eventually([&] { return read_pids(pids).size() >= 2; })) << read_file(child.errors);
  std::vector<pid_t> git_processes = read_pids(pids);

  auto signalled = Clock::now();
  ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
  // The wait is longer than the 1000 ms allowed below, so an exit after 1.5 s is reported with its
  // measured time and not just as a missing status.
  std::optional<int> status = wait_for_exit(child.pid, 2s);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - signalled);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  EXPECT_LT(took, 1000ms);
  RecordProperty("sigterm_to_exit_ms", static_cast<int>(took.count()));
  // These are descendants of the copy, not children of this test, so waitpid cannot be used and
  // their disappearance is polled.
  for (pid_t pid : git_processes) {
    EXPECT_TRUE(eventually([&] { return !process_alive(pid); }, 2s)) << "git process " << pid << " survived";
  }
}

TEST(Application, OneInstancePerDataDirectory) {
  TempDir folder;
  // Neither `fresh` nor `data` exists, so the copy has to create both levels.
  const std::filesystem::path data = folder / "fresh" / "data";
  Child first = start_copy(folder.path(), "first", {"BBL_DATA_DIR=" + data.string()});
  // The second copy may start only once the first holds the lock; otherwise either of them could
  // win.
  ASSERT_TRUE(eventually([&] { return lock_is_held(data); })) << read_file(first.errors);
  EXPECT_FALSE(std::filesystem::exists(data / "state.json")) << "nothing is saved before the first change";

  Child second = start_copy(folder.path(), "second", {"BBL_DATA_DIR=" + data.string()});
  EXPECT_EQ(wait_for_exit(second.pid, 10s), 0);
  EXPECT_EQ(bridge_calls(second), std::vector<std::string>{"bbl_reopen_existing"});

  Child elsewhere = start_copy(folder.path(), "elsewhere", {"BBL_DATA_DIR=" + (folder / "other").string()});
  EXPECT_TRUE(eventually([&] { return lock_is_held(folder / "other"); }));

  EXPECT_EQ(::kill(first.pid, 0), 0) << "the first instance keeps running";
  // Ending and reaping both copies here also keeps them from using the folder while TempDir
  // removes it.
  for (const Child* child : {&first, &elsewhere}) {
    ::kill(child->pid, SIGINT);
    EXPECT_EQ(wait_for_exit(child->pid, 2s), 0);
  }
}

TEST(Application, ADataDirectoryThatCannotBeMadeEndsQuietly) {
  TempDir folder;
  // A regular file as the parent makes creating the directory fail for every user, which missing
  // permissions would not do for root.
  write_file(folder / "file", "");
  Child child = start_copy(folder.path(), "child", {"BBL_DATA_DIR=" + (folder / "file" / "data").string()});
  EXPECT_EQ(wait_for_exit(child.pid, 10s), 0);
  EXPECT_NE(read_file(child.errors).find("无法打开应用数据目录："), std::string::npos) << read_file(child.errors);
  EXPECT_TRUE(bridge_calls(child).empty()) << "no front end starts";
}

TEST(DataDirectory, ResolvesFromTheEnvironment) {
  struct Case {
    DataDirectoryEnvironment environment;
    std::filesystem::path expected;
  };
  // An explicit value is taken as it stands, even when empty. The second value counts only if it
  // is absolute: "relative/xdg" and "" both fall through to the home directory, and without a home
  // the result is a relative path.
  const Case cases[] = {
      {{"/given", "/xdg", "/home/u"}, "/given"},
      {{"", "/xdg", "/home/u"}, ""},
      {{std::nullopt, "/xdg", "/home/u"}, "/xdg/Brookbell Lantern"},
      {{std::nullopt, "relative/xdg", "/home/u"}, "/home/u/.local/share/Brookbell Lantern"},
      {{std::nullopt, "", "/home/u"}, "/home/u/.local/share/Brookbell Lantern"},
      {{std::nullopt, std::nullopt, std::nullopt}, ".local/share/Brookbell Lantern"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_data_directory(c.environment), c.expected);
}

TEST(InstanceLock, IsExclusivePerDirectory) {
  TempDir first;
  TempDir second;
  // `held` must stay alive for the next acquire to be refused. That refusal comes within one
  // process, so the lock guards each acquisition and not just each process.
  InstanceLock held = InstanceLock::acquire(first.path());
  EXPECT_EQ(held.outcome(), InstanceLock::Outcome::acquired);
  EXPECT_EQ(InstanceLock::acquire(first.path()).outcome(), InstanceLock::Outcome::held_elsewhere);
  EXPECT_EQ(InstanceLock::acquire(second.path()).outcome(), InstanceLock::Outcome::acquired);
  // acquire does not create the directory, so a missing one is reported as cannot_open and not as
  // held.
  EXPECT_EQ(InstanceLock::acquire(first / "missing").outcome(), InstanceLock::Outcome::cannot_open);
}

TEST(EngineStartup, TheStateMessageOutranksTheGitMessage) {
  struct Case {
    std::optional<MessageKey> notice;
    bool git_found;
    std::string expected;
  };
  // A git failure reaches the status message only when loading left no notice; the third case has
  // both, and the notice wins.
  const Case cases[] = {
      {std::nullopt, true, ""},
      {std::nullopt, false, std::string(kGitNotFound)},
      {std::string(kStateAndBackupUnreadable), false, std::string(kStateAndBackupUnreadable)},
      {std::string(kStateRestoredFromBackup), true, std::string(kStateRestoredFromBackup)},
  };
  for (const Case& c : cases) {
    StartupInputs inputs;
    inputs.loaded.notice = c.notice;
    inputs.loaded.config.check_interval = 9;
    Monitor monitor;
    monitor.id = "m1";
    inputs.loaded.config.monitors = {monitor};
    if (c.git_found) inputs.git = make_git_context(kSystemGit);
    else inputs.git = fail(std::string(kGitNotFound));
    inputs.inbox = std::make_shared<Inbox>();
    EngineState state = build_engine_state(std::move(inputs));
    EXPECT_EQ(state.status_message, c.expected);
    EXPECT_EQ(state.git.has_value(), c.git_found);
    EXPECT_EQ(state.effective_interval, 9u);
    // Being due at the start time itself means the first check does not wait for the nine-minute
    // interval.
    EXPECT_EQ(state.schedule.at("m1").next_due, state.started_at);
    EXPECT_EQ(state.schedule.at("m1").token, 0u);
    EXPECT_TRUE(state.runtime.contains("m1"));
    EXPECT_EQ(state.history_counter, 1u);
  }
}

}  // namespace
}  // namespace bb::testing
