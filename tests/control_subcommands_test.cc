// The subcommands of the real program against real clones: while the console program runs as a
// service, with no instance at all, after an instance was killed, and run by another user.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>

#include "core/engine/control_endpoint.h"
#include "core/state/json_reader.h"
#include "core/state/json_writer.h"
#include "tests/console_fixture.h"
#include "tests/support/clone_tree.h"
#include "tests/support/git_fixture.h"
#include "tests/support/unprivileged.h"

namespace bb::testing {
namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// The prefix must stand at the very start of a line, so "Skipped ..." lines or a path containing
// the word do not count towards "Added ". Empty text gives 0.
size_t lines_starting(const std::string& text, std::string_view prefix) {
  size_t count = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) count += line.starts_with(prefix) ? 1 : 0;
  return count;
}

// Throws instead of returning an empty value, so a test fails with the offending text in the
// message.
JsonValue parsed(const std::string& text) {
  auto value = parse_json(text);
  if (!value) throw std::runtime_error("not JSON: " + text);
  return *value;
}

// The result points into `document`, so the document must outlive it: a temporary such as
// saved_state() is good only within the same expression. When a clone is watched on several
// branches, the first entry with that path is returned.
const JsonValue* monitor_at(const JsonValue& document, const std::string& path) {
  for (const JsonValue& monitor : *document.find("monitors")->as_array()) {
    if (text_of(monitor.find("path")) == path) return &monitor;
  }
  return nullptr;
}

// A null monitor and one without a "paused" member both count as not paused, so a lookup with
// monitor_at or monitor_of can be passed in directly.
bool is_paused(const JsonValue* monitor) {
  return monitor != nullptr && monitor->find("paused") != nullptr && *monitor->find("paused")->as_bool();
}

class ControlSubcommands : public ConsoleTest {
 protected:
  // The folder has to exist before the first process starts, since service() and brookbell() both
  // name it as XDG_RUNTIME_DIR.
  ControlSubcommands() { std::filesystem::create_directories(runtime()); }

  std::filesystem::path runtime() const { return dir_ / "runtime"; }

  ProgramOptions service() const {
    ProgramOptions options;
    options.data_directory = data();
    options.environment = {"XDG_RUNTIME_DIR=" + runtime().string()};
    return options;
  }

  // The program with a subcommand, in the given locale, on data().
  Outcome brookbell(const std::vector<std::string>& arguments, const std::string& lang = "en_US.UTF-8") {
    std::vector<std::string> argv = {program_path().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    CommandOptions options;
    // LC_ALL, LC_MESSAGES and LANGUAGE would take precedence over LANG, so they are emptied to let
    // `lang` alone choose the language, whatever the machine running the tests has set.
    options.environment = {"BBL_DATA_DIR=" + data().string(), "XDG_RUNTIME_DIR=" + runtime().string(),
                           "LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "LANG=" + lang, "TZ=UTC"};
    CommandResult result = run_command(argv, options);
    return {result.exit_code, result.output, result.errors};
  }

  // Reads the file anew on each call, so it shows what is on disk at that moment, not what a
  // running instance holds in memory.
  JsonValue saved_state() const { return parsed(read_file(data() / "state.json")); }

  // Adds the tree and checks that exactly the expected monitors are watched afterwards.
  void add_tree(const CloneTree& tree) {
    Outcome added = brookbell({"add", "--scan", tree.folder.string()});
    ASSERT_EQ(added.status, 0) << added.out << added.err;
    EXPECT_EQ(lines_starting(added.out, "Added "), tree.expected.size()) << added.out;
    // Only the path and the colon are matched; the reason that follows may be any text.
    for (const std::string& path : tree.skipped) {
      EXPECT_NE(added.out.find("Skipped " + path + ": "), std::string::npos) << path << "\n" << added.out;
    }
    // The state file and the output of list --json both keep their monitors where watched_pairs
    // looks for them, so one expected set of path and branch pairs serves for both.
    EXPECT_EQ(watched_pairs(saved_state()), tree.expected);
    Outcome listed = brookbell({"list", "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(watched_pairs(parsed(listed.out)), tree.expected);

    // Once more: everything is watched already, nothing changes.
    Outcome again = brookbell({"add", "--scan", tree.folder.string(), "--depth", "4"});
    // Finding only repositories that are already watched is a success with status 0, unlike naming
    // one that cannot be added, which ends with 1.
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(lines_starting(again.out, "Added "), 0u) << again.out;
    EXPECT_EQ(watched_pairs(saved_state()), tree.expected);
  }
};

TEST_F(ControlSubcommands, WhileTheConsoleRunsAsAServiceScanPauseAndRemoveReachIt) {
  const CloneTree tree = make_clone_tree(dir_ / "clones", 30, true);
  auto program = start(service());
  program->close_input();  // a service reads nothing
  add_tree(tree);

  // list --json prints the view model: once the first checks are done, the console's last view.
  OutputLine settled = program->next_render(
      [&](const JsonValue& view) {
        // One monitor that is still loading or has no commit yet rejects the whole view, and the
        // wait goes on to the next render.
        for (const JsonValue& monitor : monitors_of(view)) {
          if (*monitor.find("loading")->as_bool() || latest_commit_of(monitor).empty()) return false;
        }
        // An empty view passes the loop above without a single check, so the count is what rejects
        // renders made before all the monitors were there.
        return monitors_of(view).size() == tree.expected.size();
      },
      120s, "the first checks of every monitor");
  (void)settled;
  (void)program->events_during("render", 300ms);
  // Taken only after the 300 ms of collecting further renders, so that a late one does not
  // separate the listing from the last view.
  Outcome listed = brookbell({"list", "--json"});
  ASSERT_EQ(listed.status, 0);
  std::string last_view;
  // Each render overwrites the one before, which leaves the newest view.
  for (const OutputLine& line : program->lines()) {
    if (line.event == "render") last_view = to_json(*line.member("view"));
  }
  // The comparison is of exact text: the view written again by to_json has to match the printed
  // line in member order and formatting as well.
  EXPECT_EQ(listed.out, last_view + "\n");

  // Pausing a repository by a path inside it, removing another by its id.
  const std::string paused_path = tree.folder.string() + "/outer";
  // The argument ends in "outer/vendor/..", yet the answer names "outer": messages carry the
  // repository's path, not the text that was typed.
  Outcome paused = brookbell({"pause", paused_path + "/vendor/.."});
  ASSERT_EQ(paused.status, 0) << paused.err;
  EXPECT_EQ(paused.out, "Paused " + paused_path + "\n");
  EXPECT_TRUE(is_paused(monitor_at(saved_state(), paused_path)));
  program->next_render([&](const JsonValue& view) { return is_paused(monitor_at(view, paused_path)); });
  EXPECT_EQ(brookbell({"pause", paused_path}).out, paused_path + " is already paused\n");

  // Kept in a variable because `removed` points into it and is still read two statements later.
  const JsonValue state = saved_state();
  const JsonValue* removed = monitor_at(state, tree.folder.string() + "/plain-007");
  ASSERT_NE(removed, nullptr);
  const std::string removed_id = text_of(removed->find("id"));
  Outcome gone = brookbell({"remove", removed_id});
  ASSERT_EQ(gone.status, 0) << gone.err;
  EXPECT_EQ(monitor_at(saved_state(), tree.folder.string() + "/plain-007"), nullptr);
  program->next_render([&](const JsonValue& view) { return monitor_of(view, removed_id) == nullptr; });
  // The id went away with its monitor, so repeating the command is an error, whereas pausing twice
  // is merely reported.
  Outcome again = brookbell({"remove", removed_id});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "brookbell: No monitor matches " + removed_id + "\n");

  Outcome checked = brookbell({"check"});
  EXPECT_EQ(checked.status, 0) << checked.err;
  Outcome opened = brookbell({"open"});
  EXPECT_EQ(opened.status, 1);
  EXPECT_EQ(opened.err, "brookbell: The running Brookbell is in console mode and has no panel.\n");
  // Input was closed at the start, so no quit message can be sent; SIGTERM has to end the service,
  // and with status 0.
  program->signal(SIGTERM);
  EXPECT_EQ(program->wait_for_exit(), 0);
}

TEST_F(ControlSubcommands, WithoutAnInstanceTheyWorkOnTheSavedState) {
  const CloneTree tree = make_clone_tree(dir_ / "clones", 30, true);
  // No program has been started here, so the same checks as in the service test now cover the
  // direct route to the state file.
  add_tree(tree);

  const std::string path = tree.folder.string() + "/feature";
  EXPECT_EQ(brookbell({"pause", path}).status, 0);
  EXPECT_TRUE(is_paused(monitor_at(saved_state(), path)));
  Outcome resumed = brookbell({"resume", path});
  EXPECT_EQ(resumed.out, "Resumed " + path + "\n");
  EXPECT_FALSE(is_paused(monitor_at(saved_state(), path)));
  EXPECT_EQ(brookbell({"remove", path}).status, 0);
  EXPECT_EQ(monitor_at(saved_state(), path), nullptr);

  Outcome listed = brookbell({"list"});
  EXPECT_EQ(listed.status, 0);
  // The newline after the path keeps a longer path that merely begins the same way from matching.
  EXPECT_NE(listed.out.find(tree.folder.string() + "/two-remotes\n"), std::string::npos) << listed.out;
  // Nothing runs to check or to show a panel; the reason is in the interface language.
  for (const char* command : {"check", "open"}) {
    Outcome refused = brookbell({command}, "de_DE.UTF-8");
    EXPECT_EQ(refused.status, 1) << command;
    EXPECT_EQ(refused.err, "brookbell: Brookbell läuft nicht.\n") << command;
  }
  // The instance started afterwards watches what was added.
  auto program = start(service());
  OutputLine first = program->lines().front();
  // One less than the tree's expected pairs, because "feature" was removed above.
  EXPECT_EQ(monitors_of(*first.member("view")).size(), tree.expected.size() - 1);
}

TEST_F(ControlSubcommands, NamedRepositoriesAndBranchesAndWhatIsRefused) {
  WatchedRemote repository(repositories(), "work");
  const std::string clone = repository.clone().string();
  // Creates the branch on the remote only; the clone stays on its own branch, so a plain add
  // further down still picks origin/main.
  must_run({"git", "-C", clone, "push", "-q", "origin", "HEAD:refs/heads/feature"});
  auto program = start(service());

  // A path inside the clone means the clone; --branch chooses instead of the tracked branch.
  Outcome added = brookbell({"add", clone + "/.git/..", "--branch", "origin/feature"});
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.out, "Added " + clone + ": origin/feature\n");
  // The watched branch stays when another is added.
  Outcome tracked = brookbell({"add", clone});
  EXPECT_EQ(tracked.out, "Added " + clone + ": origin/main\n");
  Outcome twice = brookbell({"add", clone, "--branch", "origin/main"});
  EXPECT_EQ(twice.status, 0);
  EXPECT_EQ(twice.out, "Skipped " + clone + ": already watching origin/main\n");
  // Monitors are told apart by path and branch together, so one clone can appear twice.
  EXPECT_EQ(watched_pairs(saved_state()),
            (std::set<WatchedPair>{{clone, "origin/feature"}, {clone, "origin/main"}}));

  // `err` is compared in full for status 1. For status 2, a command line that is itself wrong, it
  // stays empty and only the usage text is looked for.
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  };
  const std::string missing = (dir_ / "missing").string();
  const std::vector<Case> cases = {
      {{"add", clone, "--branch", "origin/nope"}, 1,
       "brookbell: Skipped " + clone + ": the remote has no branch origin/nope\n"},
      {{"add", missing}, 1,
       "brookbell: Skipped " + missing + ": This folder is not a readable Git repository. Please choose again\n"},
      {{"add", "--scan", missing}, 1, "brookbell: Cannot read the folder " + missing + "\n"},
      {{"pause", "m99"}, 1, "brookbell: No monitor matches m99\n"},
      {{"add"}, 2, ""},
      {{"list", "--yaml"}, 2, ""},
      {{"pause"}, 2, ""},
  };
  for (const Case& c : cases) {
    Outcome outcome = brookbell(c.arguments);
    EXPECT_EQ(outcome.status, c.status) << c.arguments[0] << " " << outcome.err;
    if (c.status == 2) {
      EXPECT_NE(outcome.err.find("Usage: brookbell"), std::string::npos) << outcome.err;
    } else {
      EXPECT_EQ(outcome.err, c.err);
    }
  }

  // The instance's interface language wins over the caller's locale.
  program->send(R"({"type":"set_language","id":"ja"})");
  // Sending does not wait for the program to act on the message, so the new language must show up
  // in a view before the next subcommand relies on it.
  program->next_render([](const JsonValue& view) { return text_of(view.find("settings")->find("language")) == "ja"; });
  EXPECT_EQ(brookbell({"open"}, "de_DE.UTF-8").err,
            "brookbell: 実行中の Brookbell はコンソールモードのため、パネルがありません。\n");
}

TEST_F(ControlSubcommands, ASocketLeftByAKilledInstanceIsNeverMistakenForOne) {
  WatchedRemote repository(repositories(), "work");
  auto program = start(service());
  // Computed from the same data folder, runtime folder and user id that the program runs with,
  // which makes it the path the instance listens on.
  const auto socket = control_socket_path(data(), {runtime().string(), std::nullopt, ::geteuid()});
  ASSERT_TRUE(socket);
  ASSERT_TRUE(std::filesystem::exists(*socket));
  // SIGKILL cannot be caught, so the program gets no chance to remove its socket.
  program->signal(SIGKILL);
  program->wait_for_exit();
  ASSERT_TRUE(std::filesystem::exists(*socket)) << "a killed instance leaves its socket";

  // Nobody listens: the subcommand works on the saved state.
  Outcome added = brookbell({"add", repository.clone().string()});
  EXPECT_EQ(added.status, 0) << added.err;
  // check needs a live instance, so with the stale socket in place it must give the same answer as
  // with no instance at all.
  EXPECT_EQ(brookbell({"check"}).err, "brookbell: Brookbell is not running.\n");

  // A new instance replaces the socket, and the subcommands reach it.
  auto next = start(service());
  // Only a live instance can answer that it is in console mode, so this refusal proves that the
  // connection reached `next`.
  Outcome opened = brookbell({"open"});
  EXPECT_EQ(opened.err, "brookbell: The running Brookbell is in console mode and has no panel.\n");
  // m1 was added while nothing was running, so pausing it also shows that the new instance loaded
  // the saved state.
  Outcome paused = brookbell({"pause", "m1"});
  EXPECT_EQ(paused.status, 0) << paused.err;
  next->next_render([](const JsonValue& view) { return is_paused(monitor_of(view, "m1")); });
}

TEST_F(ControlSubcommands, AnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  WatchedRemote repository(repositories(), "work");
  auto program = start(service());
  ASSERT_EQ(brookbell({"add", repository.clone().string()}).status, 0);
  const std::string head = repository.head();
  // The state file is compared byte for byte at the end, so the snapshot is taken only once the
  // first check has delivered its commit.
  program->next_render([&](const JsonValue& view) { return shows_latest(view, "m1", head); });
  const std::string before = read_file(data() / "state.json");
  const auto socket = control_socket_path(data(), {runtime().string(), std::nullopt, ::geteuid()});
  ASSERT_TRUE(socket);

  // The other user runs the same program on the same data folder; its answer goes to a file.
  TempDir shared;
  std::filesystem::permissions(shared.path(), std::filesystem::perms::all);
  const std::filesystem::path answer = shared / "answer";
  auto run_as_nobody = [&](const std::vector<std::string>& arguments) {
    // Emptied before each run, so an earlier refusal cannot pass for the answer of a command that
    // wrote nothing.
    write_file(answer, "");
    std::filesystem::permissions(answer, std::filesystem::perms::all);
    return run_as_user(nobody(), [&] {
      // The shell takes the argument after the script as $0 and the rest as "$@": {"pause", "m1"}
      // becomes exec program "pause" "m1". Because of exec the exit status is the program's own,
      // and 2>&1 puts both streams into the answer file.
      std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >\"$ANSWER\" 2>&1", program_path().string()};
      argv.insert(argv.end(), arguments.begin(), arguments.end());
      CommandOptions options;
      options.environment = {"BBL_DATA_DIR=" + data().string(), "XDG_RUNTIME_DIR=" + runtime().string(),
                             "ANSWER=" + answer.string(), "LANGUAGE=", "LC_ALL=", "LANG=C.UTF-8"};
      return run_command(argv, options).exit_code;
    });
  };
  // Everything on the way is open to others, as if someone had loosened the modes: only the
  // credentials stand in the way. With the modes as they are, the socket itself already is.
  for (const bool loosened : {false, true}) {
    SCOPED_TRACE(loosened ? "modes loosened" : "modes as made");
    if (loosened) {
      // Climbs from the runtime folder and stops before the parent of dir_, so exactly runtime()
      // and dir_ itself are opened. Others need search permission on both to reach the socket.
      for (std::filesystem::path folder = runtime(); folder != dir_.path().parent_path(); folder = folder.parent_path()) {
        chmod(folder.c_str(), 0755);
      }
      chmod(data().c_str(), 0777);
      // Connecting to a Unix socket on Linux requires write permission on it, which 0666 grants to
      // everyone.
      chmod(socket->c_str(), 0666);
    }
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"list"}, {"pause", "m1"}, {"add", repository.clone().string()}}) {
      EXPECT_EQ(run_as_nobody(arguments), 1) << arguments[0];
      // Equality with the whole file also shows that `list` printed no monitors before it was
      // refused.
      EXPECT_EQ(read_file(answer), "brookbell: The running Brookbell refused the connection.\n") << arguments[0];
    }
  }
  EXPECT_EQ(read_file(data() / "state.json"), before) << "nothing changed";
  EXPECT_TRUE(program->running());
}

}  // namespace
}  // namespace bb::testing
