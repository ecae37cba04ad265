/*
 * Drives run_git, run_git_stdout, run_git_streaming and stop_all_git against real processes and
 * checks what they return, what git received and what is still running afterwards. Git is either
 * the system one, a logging wrapper, or a small shell script whose body a test supplies through
 * the fixture. Scripts that stay alive publish their process ids in files, which the tests wait
 * for before they stop, kill or inspect anything. The tests about process death fork a helper that
 * calls run_git and then ends, so that the loss of the whole program can be watched from outside.
 * Calls to the front end land in one shared RecordingBridge, which has to be reset before its
 * record is counted.
 */
#include "core/git/git_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <set>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <thread>

#include "core/git/git_messages.h"
#include "tests/support/git_fixture.h"
#include "tests/support/recording_bridge.h"
#include "tests/support/temp_dir.h"

namespace bb {
namespace {

using namespace std::chrono_literals;
using testing::LoggedGitCall;
using testing::RecordingBridge;
using testing::ScopedEnvironmentVariable;
using testing::TempDir;

// The options expected ahead of git's own arguments. Logged calls are compared as whole vectors,
// so a change to the order here fails as surely as a missing option.
const std::vector<std::string> kFixedPrefix = {
    "-c", "core.askpass=/usr/bin/false", "-c", "gc.auto=0",
    "-c", "maintenance.auto=false",      "-c", "core.quotePath=false"};

// Puts the fixed options first and `rest` after them, so that -C, when a case has it, is expected
// behind the configuration overrides: {"--version"} becomes eight fixed arguments followed by
// --version.
std::vector<std::string> with_prefix(std::vector<std::string> rest) {
  std::vector<std::string> arguments = kFixedPrefix;
  arguments.insert(arguments.end(), rest.begin(), rest.end());
  return arguments;
}

class GitRunnerTest : public ::testing::Test {
 protected:
  // The bridge is one instance for the whole test program, so calls or access answers left by an
  // earlier test would otherwise be counted in this one.
  void SetUp() override { RecordingBridge::instance().reset(); }

  // A stand-in for git: a shell script whose body decides what "git" does.
  GitContext fake_git(std::string_view body) {
    // The counter gives each script its own file, so a case table can hold several contexts at
    // once without one body overwriting another.
    std::filesystem::path script = temp_ / ("fake-git-" + std::to_string(++scripts_));
    testing::write_executable(script, "#!/bin/sh\n" + std::string(body) + "\n");
    // Each call also yields a fresh stop flag and set of children, so stopping one fake git leaves
    // the contexts of the others usable.
    return make_git_context(script);
  }

  TempDir temp_;
  int scripts_ = 0;
};

// Puts a logging wrapper in git's place and compares the arguments and environment it saw with the
// expected ones, once as system git and once as in-app git.
TEST_F(GitRunnerTest, RunsRealGitWithFixedOptionsAndACleanEnvironment) {
  const std::filesystem::path repository = temp_ / "repo";
  testing::make_repository(repository);
  const std::string head = testing::commit_file(repository, "a.txt", "a\n", "first");
  const std::filesystem::path log = temp_ / "calls.log";
  const std::filesystem::path wrapper = temp_ / "bin" / "git";
  std::filesystem::create_directories(wrapper.parent_path());
  // The names the wrapper logs. The logged map is compared as a whole, so a name added here also
  // needs an entry in `common` or in both cases, and the other way round.
  const std::vector<std::string> watched = {
      "GIT_TERMINAL_PROMPT", "GCM_INTERACTIVE",     "SSH_ASKPASS",      "SSH_ASKPASS_REQUIRE",
      "GIT_OPTIONAL_LOCKS",  "GIT_NO_REPLACE_OBJECTS", "LC_ALL",       "GIT_DIR",
      "GIT_WORK_TREE",       "GIT_COMMON_DIR",      "GIT_INDEX_FILE",   "GIT_OBJECT_DIRECTORY",
      "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_NAMESPACE", "GIT_SSH_COMMAND", "GIT_CONFIG_NOSYSTEM",
      "GIT_EXEC_PATH",       "GIT_TEMPLATE_DIR",    "GIT_FLUSH",        "BBL_INHERITED"};
  testing::write_logging_git(wrapper, log, watched);

  // Inherited variables that would point git elsewhere must never reach it.
  std::vector<std::unique_ptr<ScopedEnvironmentVariable>> inherited;
  for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_COMMON_DIR", "GIT_INDEX_FILE",
                           "GIT_OBJECT_DIRECTORY", "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_NAMESPACE"}) {
    inherited.push_back(std::make_unique<ScopedEnvironmentVariable>(name, "/nonexistent/elsewhere"));
  }
  // These three show the different treatments: LC_ML is replaced by C, GIT_SSH_COMMAND survives
  // unless the caller passes a command of its own, and an unrelated variable passes through
  // untouched.
  inherited.push_back(std::make_unique<ScopedEnvironmentVariable>("LC_ALL", "de_DE.UTF-8"));
  inherited.push_back(std::make_unique<ScopedEnvironmentVariable>("GIT_SSH_COMMAND", "inherited-ssh"));
  inherited.push_back(std::make_unique<ScopedEnvironmentVariable>("BBL_INHERITED", "kept"));

  // Expectations shared by both cases. A nullopt means that the variable must be absent from git's
  // environment, not merely empty.
  std::map<std::string, std::optional<std::string>> common = {
      {"GIT_TERMINAL_PROMPT", "0"},       {"GCM_INTERACTIVE", "never"},
      {"SSH_ASKPASS", "/usr/bin/false"},  {"SSH_ASKPASS_REQUIRE", "never"},
      {"GIT_OPTIONAL_LOCKS", "0"},        {"GIT_NO_REPLACE_OBJECTS", "1"},
      {"LC_ALL", "C"},                    {"GIT_FLUSH", "0"},
      {"GIT_DIR", std::nullopt},
      {"GIT_WORK_TREE", std::nullopt},    {"GIT_COMMON_DIR", std::nullopt},
      {"GIT_INDEX_FILE", std::nullopt},   {"GIT_OBJECT_DIRECTORY", std::nullopt},
      {"GIT_ALTERNATE_OBJECT_DIRECTORIES", std::nullopt}, {"GIT_NAMESPACE", std::nullopt},
      {"BBL_INHERITED", "kept"}};

  struct Case {
    const char* name;
    std::optional<std::filesystem::path> bundle_contents;
    std::optional<std::string> working_directory;
    std::vector<std::string> arguments;
    std::optional<std::string> ssh_command;
    std::string expected_stdout;
    std::vector<std::string> expected_arguments;
    std::map<std::string, std::optional<std::string>> expected_environment;
  };
  // Map insertion keeps keys that are already there, so an entry given by a case would win over
  // the shared one.
  auto environment = [&](std::map<std::string, std::optional<std::string>> extra) {
    extra.insert(common.begin(), common.end());
    return extra;
  };
  // Nothing is created at this path: the case only checks the variables derived from it, while the
  // wrapper stays the program that runs.
  const std::filesystem::path contents = temp_ / "App" / "Contents";
  const Case cases[] = {
      {"system git in a repository with an SSH command", std::nullopt, repository.string(),
       {"rev-parse", "HEAD"}, "ssh -oBatchMode=yes", head + "\n",
       with_prefix({"-C", repository.string(), "rev-parse", "HEAD"}),
       environment({{"GIT_SSH_COMMAND", "ssh -oBatchMode=yes"}, {"GIT_CONFIG_NOSYSTEM", std::nullopt},
                    {"GIT_EXEC_PATH", std::nullopt}, {"GIT_TEMPLATE_DIR", std::nullopt}})},
      {"in-app git without a working directory", contents, std::nullopt, {"--version"}, std::nullopt,
       "git version ", with_prefix({"--version"}),
       environment({{"GIT_SSH_COMMAND", "inherited-ssh"}, {"GIT_CONFIG_NOSYSTEM", "1"},
                    {"GIT_EXEC_PATH", (contents / "Helpers").string()},
                    {"GIT_TEMPLATE_DIR", (contents / "Resources/empty-templates").string()}})},
  };
  for (const Case& c : cases) {
    // Starting without a log makes the count of one below speak for this case alone.
    std::filesystem::remove(log);
    GitContext context = make_git_context(wrapper, c.bundle_contents);
    auto output = run_git(context, c.working_directory, c.arguments, c.ssh_command, 20s);
    ASSERT_TRUE(output.has_value()) << c.name << ": " << output.error();
    EXPECT_TRUE(output->exited) << c.name;
    EXPECT_EQ(output->exit_code, 0) << c.name << output->stderr_bytes;
    // A prefix is compared because the version number after "git version " depends on the machine.
    EXPECT_TRUE(output->stdout_bytes.starts_with(c.expected_stdout)) << c.name << output->stdout_bytes;
    std::vector<LoggedGitCall> calls = testing::read_git_log(log);
    ASSERT_EQ(calls.size(), 1u) << c.name;
    EXPECT_EQ(calls[0].arguments, c.expected_arguments) << c.name;
    EXPECT_EQ(calls[0].environment, c.expected_environment) << c.name;
    // By the time run_git returns, it must have taken its child out of the set; a leftover id
    // could later belong to an unrelated process group that stop() would kill.
    EXPECT_TRUE(context.children->snapshot().empty()) << c.name;
  }
  // The folder was cleared with the front end before git ran, and only when one was given.
  EXPECT_EQ(RecordingBridge::instance().calls_to("bbl_repository_access"),
            (std::vector<testing::BridgeCall>{{"bbl_repository_access", {repository.string()}}}));
}

// Each case runs twice: through run_git, which reports the ending as it was, and through
// run_git_stdout, which turns anything but exit status 0 into a message.
TEST_F(GitRunnerTest, ReportsHowGitEndedAndClassifiesFailures) {
  const std::filesystem::path repository = temp_ / "repo";
  testing::make_repository(repository);
  struct Case {
    const char* name;
    GitContext context;
    std::vector<std::string> arguments;
    bool exited;
    int exit_code;
    std::string stdout_bytes;
    std::string stderr_bytes;
    Result<std::string> stdout_result;
  };
  // An exit of 3 with empty stderr and a death by signal both end in the same general message,
  // since there is no text to classify. `kill -KILL $$` makes the shell kill itself, which gives
  // `exited` false.
  const Case cases[] = {
      {"success keeps both streams apart", fake_git("printf 'out\\n'; printf 'err\\n' >&2"), {}, true, 0,
       "out\n", "err\n", "out\n"},
      {"plain non-zero exit", fake_git("exit 3"), {}, true, 3, "", "", fail(kMsgGitRemoteUnreadable)},
      {"classified stderr", fake_git("echo \"fatal: couldn't find remote ref refs/heads/x\" >&2; exit 128"),
       {}, true, 128, "", "fatal: couldn't find remote ref refs/heads/x\n", fail(kMsgRemoteRefGone)},
      {"ended by a signal", fake_git("kill -KILL $$"), {}, false, 0, "", "", fail(kMsgGitRemoteUnreadable)},
      {"real git, unknown object", make_git_context(testing::kSystemGit),
       {"cat-file", "-p", "0000000000000000000000000000000000000001"}, true, 128, "",
       "fatal: Not a valid object name 0000000000000000000000000000000000000001\n",
       fail(kMsgGitHistoryIncomplete)},
  };
  for (const Case& c : cases) {
    auto output = run_git(c.context, repository.string(), c.arguments, std::nullopt, 20s);
    ASSERT_TRUE(output.has_value()) << c.name << ": " << output.error();
    EXPECT_EQ(output->exited, c.exited) << c.name;
    // After a death by signal the exit code carries no meaning, so it is not compared.
    if (c.exited) {
      EXPECT_EQ(output->exit_code, c.exit_code) << c.name;
    }
    EXPECT_EQ(output->stdout_bytes, c.stdout_bytes) << c.name;
    EXPECT_EQ(output->stderr_bytes, c.stderr_bytes) << c.name;
    EXPECT_EQ(run_git_stdout(c.context, repository.string(), c.arguments, 20s), c.stdout_result) << c.name;
  }
}

// Covers the refusals that come before a process exists: each must give its own message and leave
// no trace of a started script.
TEST_F(GitRunnerTest, RefusesBeforeStartingGit) {
  const std::filesystem::path started = temp_ / "started";
  struct Case {
    const char* name;
    bool stopped;
    // The front end's answer to the access question: 0 refuses the folder, 1 allows it.
    int64_t access;
    std::optional<std::string> working_directory;
    const char* message;
    bool asks_front_end;
  };
  // The explicit length of 8 keeps the byte after the NUL; built from the literal alone, the
  // string would end at "/tmp/a" and be an ordinary path. Access is allowed in that case, so the
  // refusal has to come from the NUL itself.
  const Case cases[] = {
      {"stop flag already set", true, 1, temp_.path().string(), kMsgGitStopped, false},
      {"front end refuses the folder", false, 0, temp_.path().string(), kMsgRepositoryUnreadable, true},
      {"folder with a NUL byte", false, 1, std::string("/tmp/a\0b", 8), kMsgRepositoryUnreadable, false},
  };
  for (const Case& c : cases) {
    RecordingBridge::instance().reset();
    RecordingBridge::instance().set_repository_access(c.access);
    // The script's only effect is to create this file, so its absence shows that git never ran.
    GitContext context = fake_git("touch '" + started.string() + "'");
    context.stop_flag->store(c.stopped);
    auto output = run_git(context, c.working_directory, {"status"}, std::nullopt, 20s);
    ASSERT_FALSE(output.has_value()) << c.name;
    EXPECT_EQ(output.error(), c.message) << c.name;
    EXPECT_FALSE(std::filesystem::exists(started)) << c.name;
    // The order of the checks matters here: a set stop flag or a NUL byte must end the call before
    // the front end is asked at all.
    EXPECT_EQ(RecordingBridge::instance().calls_to("bbl_repository_access").size(), c.asks_front_end ? 1u : 0u)
        << c.name;
  }
}

// The caller gets the same message for each spawn failure; the kind and system error go to stderr,
// and only while BBL_DIAGNOSTICS is set.
TEST_F(GitRunnerTest, SpawnFailureNamesTheErrorOnlyWithDiagnostics) {
  const std::filesystem::path not_executable = temp_ / "plain-file";
  testing::write_file(not_executable, "#!/bin/sh\n");
  struct Case {
    const char* name;
    std::filesystem::path executable;
    std::vector<std::string> arguments;
    const char* line;
  };
  // Codes 2 and 13 are ENOENT and EACCES on Linux. The NUL argument has no code because it is
  // rejected before any system call could fail; its length of 10 keeps the bytes behind the NUL.
  const Case cases[] = {
      {"missing executable", temp_ / "no-such-git", {"--version"},
       "BBL git spawn failed: kind=NotFound os_code=Some(2)\n"},
      {"file without execute permission", not_executable, {"--version"},
       "BBL git spawn failed: kind=PermissionDenied os_code=Some(13)\n"},
      {"a directory", temp_.path(), {"--version"},
       "BBL git spawn failed: kind=PermissionDenied os_code=Some(13)\n"},
      {"argument with a NUL byte", testing::kSystemGit, {std::string("--ver\0sion", 10)},
       "BBL git spawn failed: kind=InvalidInput os_code=None\n"},
  };
  for (const Case& c : cases) {
    for (bool diagnostics : {true, false}) {
      ScopedEnvironmentVariable variable("BBL_DIAGNOSTICS",
                                         diagnostics ? std::optional<std::string>("") : std::nullopt);
      GitContext context = make_git_context(c.executable);
      ::testing::internal::CaptureStderr();
      auto output = run_git(context, std::nullopt, c.arguments, std::nullopt, 20s);
      std::string written = ::testing::internal::GetCapturedStderr();
      ASSERT_FALSE(output.has_value()) << c.name;
      EXPECT_EQ(output.error(), kMsgGitSpawnFailed) << c.name;
      // The whole captured text is compared, so any additional output, or any output with
      // diagnostics off, fails too.
      EXPECT_EQ(written, diagnostics ? c.line : "") << c.name;
      // A start that failed must not leave an id registered.
      EXPECT_TRUE(context.children->snapshot().empty()) << c.name;
    }
  }
}

// Checks the cap at its edges and on each stream: 67108864 bytes are accepted, one more is an
// error, and the writer is drained to its end either way.
TEST_F(GitRunnerTest, CapsEachStreamWithoutEverBlockingGit) {
  constexpr size_t kCap = 64u * 1024 * 1024;
  struct Case {
    const char* name;
    std::string body;
    std::optional<size_t> stdout_size;  // nothing: the too-large message
  };
  // The 70 MiB case writes 73400320 bytes, 6 MiB past the cap. In the last case stdout holds only
  // "done", so the error can come only from stderr, which has a cap of its own.
  const Case cases[] = {
      {"exactly the cap", "head -c " + std::to_string(kCap) + " /dev/zero", kCap},
      {"70 MiB on stdout", "head -c 73400320 /dev/zero", std::nullopt},
      {"one byte over the cap on stderr", "head -c " + std::to_string(kCap + 1) + " /dev/zero >&2; echo done",
       std::nullopt},
  };
  for (const Case& c : cases) {
    // A git blocked on a full pipe would run into the limit and report a timeout instead.
    auto output = run_git(fake_git(c.body), std::nullopt, {}, std::nullopt, 20s);
    if (c.stdout_size) {
      ASSERT_TRUE(output.has_value()) << c.name << ": " << output.error();
      EXPECT_EQ(output->stdout_bytes.size(), *c.stdout_size) << c.name;
    } else {
      ASSERT_FALSE(output.has_value()) << c.name;
      EXPECT_EQ(output.error(), kMsgGitOutputTooLarge) << c.name;
    }
  }
}

// The counters are shared by both runs, so the totals of the first must be checked before the
// failing run, whose "partial" may add to them.
TEST_F(GitRunnerTest, StreamedOutputPassesThroughWithoutACapAndFailuresStayFailures) {
  // Past the cap that the kept output has: the sink sees every byte, in pieces.
  size_t bytes = 0;
  size_t pieces = 0;
  const auto count = [&](std::string_view piece) {
    bytes += piece.size();
    ++pieces;
  };
  Status streamed = run_git_streaming(fake_git("head -c 73400320 /dev/zero"), std::nullopt, {}, count, 20s);
  ASSERT_TRUE(streamed) << streamed.error();
  EXPECT_EQ(bytes, 73400320u);
  // More than one piece shows that the output was handed on while it arrived and not collected
  // first.
  EXPECT_GT(pieces, 1u);

  // A failing git is classified from its stderr, whatever it printed before.
  Status failed = run_git_streaming(fake_git("echo partial; echo 'fatal: bad revision' >&2; exit 128"), std::nullopt,
                                    {}, count, 20s);
  // The expected message comes from run_git_stdout given the same stderr, so this checks that both
  // functions classify alike without fixing which message it is.
  EXPECT_EQ(failed, fail(run_git_stdout(fake_git("echo 'fatal: bad revision' >&2; exit 128"), std::nullopt, {})
                             .error()));
}

// A stand-in for ssh that leaves a sleeping grandchild behind, holding git's output pipes, and
// records both process ids.
std::string write_lingering_ssh(const std::filesystem::path& folder) {
  // Each id is written to a .tmp file and renamed, so whoever sees the final name also finds a
  // complete number in it. ssh.pid comes before sleep.pid, so waiting for the second covers both.
  // The closing `wait` keeps the script itself alive beside its child.
  const std::filesystem::path script = folder / "fake-ssh";
  testing::write_executable(script, "#!/bin/sh\necho $$ > '" + (folder / "ssh.pid").string() +
                                        ".tmp'\nmv '" + (folder / "ssh.pid").string() + ".tmp' '" +
                                        (folder / "ssh.pid").string() + "'\nsleep 60 &\necho $! > '" +
                                        (folder / "sleep.pid").string() + ".tmp'\nmv '" +
                                        (folder / "sleep.pid").string() + ".tmp' '" +
                                        (folder / "sleep.pid").string() + "'\nwait\n");
  return script.string();
}

// stoi stops at the newline that echo wrote. It throws on an empty or missing file, so callers
// first make sure that the file is complete.
pid_t read_pid(const std::filesystem::path& file) { return std::stoi(testing::read_file(file)); }

// Polls every 2 ms. The file is looked for before the clock, so one that already exists counts
// even when the timeout has passed.
bool wait_for_file(const std::filesystem::path& file, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!std::filesystem::exists(file)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

TEST_F(GitRunnerTest, TimeLimitAndStopKillGitWithEverythingItStarted) {
  const std::filesystem::path repository = temp_ / "repo";
  testing::make_repository(repository);
  enum class Ending { kTimeLimit, kStopFlag, kShutdownSweep };
  struct Case {
    const char* name;
    Ending ending;
    const char* message;
  };
  const Case cases[] = {
      {"time limit", Ending::kTimeLimit, kMsgGitTimedOut},
      {"stop flag alone", Ending::kStopFlag, kMsgGitStopped},
      {"shutdown sweep", Ending::kShutdownSweep, kMsgGitStopped},
  };
  for (const Case& c : cases) {
    TempDir folder;
    const std::string ssh = write_lingering_ssh(folder.path());
    GitContext context = make_git_context(testing::kSystemGit);
    // The stop cases get 20 s so that the limit cannot end them first and hide a stop that does
    // not work.
    const auto limit = c.ending == Ending::kTimeLimit ? 700ms : 20s;

    // Written by the stopper thread and read only after join(), which is what makes these two
    // variables safe to share without a lock.
    std::chrono::steady_clock::time_point stop_requested;
    std::set<pid_t> registered_while_running;
    std::thread stopper([&] {
      // Waiting for the grandchild's id ensures that the stop hits a fully grown process tree and
      // not a git that is still starting.
      if (!wait_for_file(folder / "sleep.pid", 10s)) return;
      registered_while_running = context.children->snapshot();
      if (c.ending == Ending::kTimeLimit) return;
      stop_requested = std::chrono::steady_clock::now();
      if (c.ending == Ending::kStopFlag) {
        // Only the flag is set and no signal is sent, so run_git has to notice it in its own wait
        // and kill the group itself.
        context.stop_flag->store(true, std::memory_order_release);
      } else {
        stop_all_git(context);
      }
    });
    const auto started = std::chrono::steady_clock::now();
    auto output = run_git(context, repository.string(),
                          {"fetch", "ssh://git.invalid/repository.git", "main"}, ssh, limit);
    const auto ended = std::chrono::steady_clock::now();
    // The join has to come before the first ASSERT: a failed ASSERT returns from the test, and
    // destroying a thread that is still joinable ends the whole program.
    stopper.join();

    ASSERT_FALSE(output.has_value()) << c.name;
    EXPECT_EQ(output.error(), c.message) << c.name;
    ASSERT_TRUE(std::filesystem::exists(folder / "sleep.pid")) << c.name;
    // One id stands for the entire group: ssh and its sleep are running as well but are not
    // registered.
    EXPECT_EQ(registered_while_running.size(), 1u) << c.name;
    EXPECT_TRUE(context.children->snapshot().empty()) << c.name;
    EXPECT_TRUE(testing::wait_until_gone(read_pid(folder / "ssh.pid"), 500ms)) << c.name;
    EXPECT_TRUE(testing::wait_until_gone(read_pid(folder / "sleep.pid"), 500ms)) << c.name;
    // With the limit of 700 ms the call must take at least 700 ms and less than 1700 ms, which
    // leaves one second for killing and collecting.
    if (c.ending == Ending::kTimeLimit) {
      EXPECT_GE(ended - started, limit) << c.name;
      EXPECT_LT(ended - started, limit + 1s) << c.name;
    } else {
      const auto latency = std::chrono::duration_cast<std::chrono::microseconds>(ended - stop_requested);
      std::cout << c.name << ": ended " << latency.count() << " us after the stop request\n";
      EXPECT_LT(latency, 1s) << c.name;
    }
  }
}

// Listing /proc/self/fd opens a descriptor that is counted too. It is there in each count, so only
// differences between two counts mean something.
size_t entries_in(const char* folder) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

TEST_F(GitRunnerTest, AHelperThatLeavesGitsProcessGroupCannotStretchTheTimeLimit) {
  // The helper starts a process in a session of its own that keeps git's stderr open; killing
  // git's group does not reach it.
  const std::filesystem::path repository = temp_ / "repo";
  testing::make_repository(repository);
  struct Case {
    const char* name;
    const char* then;  // what the ssh stand-in does after starting the escaped process
  };
  // In the first case git soon loses its ssh, yet the escaped process still holds stderr open, so
  // the end of the stream never comes. In the second git itself also hangs. Both must end at the
  // limit of 1 s.
  const Case cases[] = {
      {"ssh exits at once", "exit 1"},
      {"ssh keeps running", "exec sleep 30"},
  };
  for (const Case& c : cases) {
    TempDir folder;
    const std::filesystem::path pid_file = folder / "escaped.pid";
    const std::filesystem::path ssh = folder / "fake-ssh";
    // git's probe of the ssh variant (-G) is answered at once; the real connection waits until
    // the escaped process runs in its own session.
    testing::write_executable(ssh, "#!/bin/sh\n[ \"$1\" = -G ] && exit 0\nsetsid sh -c 'echo $$ > \"" +
                                       pid_file.string() + ".tmp\"; mv \"" + pid_file.string() + ".tmp\" \"" +
                                       pid_file.string() + "\"; exec sleep 30' >/dev/null &\nwhile [ ! -f \"" +
                                       pid_file.string() + "\" ]; do sleep 0.01; done\n" + c.then + "\n");
    GitContext context = make_git_context(testing::kSystemGit);
    // Taken just before the run and compared after it: a pipe end left open or a reader thread
    // still blocked on the held stderr would raise one of these counts.
    const size_t descriptors_before = entries_in("/proc/self/fd");
    const size_t threads_before = entries_in("/proc/self/task");

    const auto started = std::chrono::steady_clock::now();
    auto output = run_git(context, repository.string(), {"fetch", "ssh://git.invalid/repository.git", "main"},
                          ssh.string(), 1s);
    const auto elapsed = std::chrono::steady_clock::now() - started;

    // The escaped process is outside the group that run_git kills, so the test ends it here,
    // before the assertions that could return early.
    ASSERT_TRUE(wait_for_file(pid_file, 5s)) << c.name;
    ::kill(read_pid(pid_file), SIGKILL);
    ASSERT_FALSE(output.has_value()) << c.name << ": " << output->stderr_bytes;
    EXPECT_EQ(output.error(), kMsgGitTimedOut) << c.name;
    EXPECT_LT(elapsed, 2s) << c.name;
    EXPECT_EQ(entries_in("/proc/self/fd"), descriptors_before) << c.name;
    EXPECT_EQ(entries_in("/proc/self/task"), threads_before) << c.name;
    EXPECT_TRUE(context.children->snapshot().empty()) << c.name;
  }
}

TEST_F(GitRunnerTest, AStopRacingManyStartsLeavesNoGitRunning) {
  // A helper process starts git on many threads, stops while they start and leaves at once, as
  // the program does on SIGTERM. Every git it started must be gone: killed by the stop, or never
  // started after it.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    TempDir folder;
    // Each script creates a file named after its own process id here. The `exec` that follows
    // keeps that id, so the name also identifies the sleeping process.
    const std::filesystem::path marker = folder / "started";
    std::filesystem::create_directories(marker);
    GitContext context = fake_git("touch '" + marker.string() + "'/$$\nexec sleep 30");
    // A separate process is needed because the stop closes the context for good and the scenario
    // ends with the process exiting while its threads are still inside run_git.
    pid_t helper = fork();
    ASSERT_GE(helper, 0);
    if (helper == 0) {
      std::atomic<int> runs{0};
      // The threads never return and are therefore detached. They use `runs` and `context` by
      // reference, which holds because the helper leaves through _exit without unwinding this
      // scope.
      for (int i = 0; i < 12; ++i) {
        std::thread([&] {
          for (;;) {
            // Counted before the call, so on reaching 6 some threads are only about to start git.
            // That puts the stop in the midst of the starts.
            ++runs;
            (void)run_git(context, std::nullopt, {}, std::nullopt, 20s);
          }
        }).detach();
      }
      while (runs.load() < 6) std::this_thread::sleep_for(100us);
      stop_all_git(context);
      // Leaves without running exit handlers or static destructors, which belong to the test
      // program that this process is a copy of.
      _exit(0);
    }
    // Once the helper is gone, none of its threads can start another git while the folder is being
    // read.
    ASSERT_EQ(::waitpid(helper, nullptr, 0), helper);
    for (const auto& entry : std::filesystem::directory_iterator(marker)) {
      pid_t git = std::stoi(entry.path().filename().string());
      EXPECT_TRUE(testing::wait_until_gone(git, 2s)) << "a git outlived the stop";
      ::kill(git, SIGKILL);
    }
  }
}

TEST_F(GitRunnerTest, GitDiesWithTheProgramButNotWithOtherThreads) {
  // A helper process runs git and is then killed with SIGKILL: its git must not outlive it. In
  // the same helper, threads that start and end around a running git must not end that git.
  const std::filesystem::path pid_file = temp_ / "git.pid";
  GitContext slow = fake_git("echo $$ > '" + pid_file.string() + ".tmp'; mv '" + pid_file.string() + ".tmp' '" +
                             pid_file.string() + "'\nsleep 1\necho done");
  GitContext quick = fake_git("echo quick");
  std::thread long_run([&] {
    auto output = run_git(slow, std::nullopt, {}, std::nullopt, 20s);
    ASSERT_TRUE(output.has_value()) << output.error();
    EXPECT_EQ(output->stdout_bytes, "done\n");
  });
  // The slow script sleeps for a second before it prints "done", which leaves time for these runs
  // to overlap it. Each join waits for its thread to end, so a death signal wrongly tied to one of
  // them would cut the long run short.
  for (int i = 0; i < 8; ++i) {
    std::thread([&] { EXPECT_TRUE(run_git(quick, std::nullopt, {}, std::nullopt, 20s).has_value()); }).join();
  }
  long_run.join();
  // The slow script wrote its id to the same path. Left in place, the file would satisfy the wait
  // below at once and yield the id of a process that has already ended.
  std::filesystem::remove(pid_file);

  // The hung git has started a process of its own, as git starts its remote helpers and ssh.
  const std::filesystem::path started_file = temp_ / "started.pid";
  // The child's id is written before the script's own id is renamed into place, so waiting for the
  // latter is enough to read both.
  GitContext hung = fake_git("sleep 30 &\necho $! > '" + started_file.string() + "'\necho $$ > '" +
                             pid_file.string() + ".tmp'; mv '" + pid_file.string() + ".tmp' '" + pid_file.string() +
                             "'\nwait");
  pid_t helper = fork();
  ASSERT_GE(helper, 0);
  if (helper == 0) {
    (void)run_git(hung, std::nullopt, {}, std::nullopt, 60s);
    _exit(0);
  }
  ASSERT_TRUE(wait_for_file(pid_file, 5s));
  // Both ids are read while the helper still lives; SIGKILL then gives it no chance to clean up,
  // so whatever ends these processes must work without its help.
  const pid_t git = read_pid(pid_file);
  const pid_t started = read_pid(started_file);
  ::kill(helper, SIGKILL);
  ASSERT_EQ(::waitpid(helper, nullptr, 0), helper);
  EXPECT_TRUE(testing::wait_until_gone(git, 2s)) << "git outlived the program that started it";
  EXPECT_TRUE(testing::wait_until_gone(started, 2s)) << "what git started outlived the program";
  ::kill(git, SIGKILL);
  ::kill(started, SIGKILL);
}

// The script prints its parent's id, which tells the two ways of starting apart: a direct child
// names this test process, and one under the guard names another.
TEST_F(GitRunnerTest, OnlyCommandsThatTalkToARemoteRunUnderTheGroupGuard) {
  // Without a guard git is always started directly, so the remote half of the test could not hold;
  // failing here names the cause.
  ASSERT_TRUE(make_git_context("/usr/bin/git").guard) << "no group guard beside the test program";
  GitContext context = fake_git("echo $PPID");
  const std::string this_process = std::to_string(::getpid()) + "\n";
  auto remote = run_git(context, std::nullopt, {}, std::nullopt, 20s, GitReach::remote);
  ASSERT_TRUE(remote.has_value()) << remote.error();
  EXPECT_NE(remote->stdout_bytes, this_process) << "a remote command ran without the guard";
  auto local = run_git(context, std::nullopt, {}, std::nullopt, 20s, GitReach::local);
  ASSERT_TRUE(local.has_value()) << local.error();
  EXPECT_EQ(local->stdout_bytes, this_process);
  // run_git_stdout takes no reach, so this shows that it picks the local one by itself. An error
  // becomes an empty string, which cannot equal an id.
  EXPECT_EQ(run_git_stdout(context, std::nullopt, {}, 20s).value_or(""), this_process);

  // Started directly, a local read still dies with the program.
  const std::filesystem::path pid_file = temp_ / "local.pid";
  // `exec` leaves a single process with nothing below it, which is the case that the parent-death
  // signal has to cover without the guard.
  GitContext hung = fake_git("echo $$ > '" + pid_file.string() + ".tmp'; mv '" + pid_file.string() + ".tmp' '" +
                             pid_file.string() + "'\nexec sleep 30");
  pid_t helper = fork();
  ASSERT_GE(helper, 0);
  if (helper == 0) {
    (void)run_git(hung, std::nullopt, {}, std::nullopt, 60s, GitReach::local);
    _exit(0);
  }
  ASSERT_TRUE(wait_for_file(pid_file, 5s));
  const pid_t git = read_pid(pid_file);
  ::kill(helper, SIGKILL);
  ASSERT_EQ(::waitpid(helper, nullptr, 0), helper);
  EXPECT_TRUE(testing::wait_until_gone(git, 2s)) << "a local read outlived the program that started it";
  ::kill(git, SIGKILL);
}

TEST_F(GitRunnerTest, AGitThatExitsTakesWhatItLeftRunningWithIt) {
  // The leftover keeps git's stdout open: without the final group kill the reader would wait
  // until it ends by itself.
  const std::filesystem::path pid_file = temp_ / "leftover.pid";
  GitContext context = fake_git("sleep 4 &\necho $! > '" + pid_file.string() + "'\necho finished");
  // The leftover sleeps for 4 s, so returning within 3 s is possible only if its hold on stdout
  // was broken before it ended by itself.
  const auto started = std::chrono::steady_clock::now();
  auto output = run_git(context, std::nullopt, {}, std::nullopt, 20s);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  ASSERT_TRUE(output.has_value()) << output.error();
  EXPECT_EQ(output->stdout_bytes, "finished\n");
  EXPECT_TRUE(testing::wait_until_gone(read_pid(pid_file), 500ms));
}

TEST_F(GitRunnerTest, FetchesFromGitDaemonAndGivesUpOnASilentServer) {
  const std::filesystem::path served = temp_ / "served";
  std::filesystem::create_directories(served);
  const std::filesystem::path work = temp_ / "work";
  testing::make_repository(work);
  const std::string tip = testing::commit_file(work, "a.txt", "a\n", "first");
  testing::make_bare_repository(served / "remote.git");
  // Gives the bare repository the commit `tip` on main, which is what the daemon then has to
  // offer.
  testing::must_run({testing::kSystemGit, "-C", work.string(), "push", "-q", (served / "remote.git").string(),
                     "main"});
  testing::GitDaemon daemon(served);
  testing::SilentListener silent;

  const std::filesystem::path repository = temp_ / "watcher";
  testing::make_repository(repository);
  GitContext context = make_git_context(testing::kSystemGit);
  // The refspec stores the remote's main under a ref of its own and no branch is touched; the
  // leading + lets that ref move even when the new commit does not descend from the old one.
  auto fetched = run_git_stdout(context, repository.string(),
                                {"fetch", "--quiet", "--no-tags", daemon.url("remote.git"),
                                 "+refs/heads/main:refs/brookbell/watched"});
  ASSERT_TRUE(fetched.has_value()) << fetched.error();
  // Equal commit ids show that the objects really arrived and not only that git reported success.
  EXPECT_EQ(testing::rev_parse(repository, "refs/brookbell/watched"), tip);

  // Nothing but the limit of 1 s is expected to end this fetch, so it must take at least that long
  // and be over, with its child unregistered, before 2 s.
  const auto started = std::chrono::steady_clock::now();
  auto hung = run_git_stdout(context, repository.string(),
                             {"fetch", "git://127.0.0.1:" + std::to_string(silent.port()) + "/remote.git",
                              "main"},
                             1s);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(hung, Result<std::string>(fail(kMsgGitTimedOut)));
  EXPECT_GE(elapsed, 1s);
  EXPECT_LT(elapsed, 2s);
  EXPECT_TRUE(context.children->snapshot().empty());
}

}  // namespace
}  // namespace bb
