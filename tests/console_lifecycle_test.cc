// The console front end's own contract, seen from outside the real program: the start-up
// conversation, how the program ends, a second instance, malformed input, the diagnostics file
// and self-test mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <thread>

#include "core/state/catalog.h"
#include "core/state/json_reader.h"
#include "tests/console_fixture.h"
#include "tests/support/git_fixture.h"

namespace bb::testing {
namespace {

using ConsoleLifecycle = ConsoleTest;

std::string settings_text(const JsonValue& view, std::string_view key) {
  return text_of(view.find("settings")->find(key));
}

TEST_F(ConsoleLifecycle, StartsLikeTheDesktopAndAnswersForItsServices) {
  ConsoleProgram program(in_folder(data()));
  OutputLine first = program.next([](const OutputLine&) { return true; });
  ASSERT_EQ(first.event, "render") << "the first line is the initial view";
  EXPECT_EQ(settings_text(*first.member("view"), "notification_status"), "unknown");
  // The posts made at start reach the core before system_ready, whose handling asks for the
  // login settings; views of one engine turn go out together at its end.
  program.next_event("refresh_login_settings");
  program.next_render([](const JsonValue& view) {
    return settings_text(view, "notification_status") == "authorized" &&
           settings_text(view, "login_state") == "unavailable";
  });
  EXPECT_TRUE(std::filesystem::exists(data() / "instance.lock"));
  EXPECT_FALSE(std::filesystem::exists(data() / "state.json")) << "nothing is saved before a change";

  // Requests to the services are echoed and answered the way the desktop answers them.
  program.send(message("refresh_settings"));
  program.next_event("refresh_notification_settings");
  program.next_event("refresh_login_settings");
  program.send(R"({"type":"set_login_enabled","enabled":true})");
  EXPECT_EQ(program.next_event("set_login_enabled").text, R"({"event":"set_login_enabled","enabled":true})");
  program.next_render([](const JsonValue& view) { return settings_text(view, "login_state") == "unavailable"; });
  program.send(message("preview_sound"));
  EXPECT_EQ(program.next_event("play_sound").text, R"({"event":"play_sound","sound":"","preview":true})");
}

TEST_F(ConsoleLifecycle, EndsOnQuitAndSignalsButNotAtEndOfInput) {
  struct Case {
    std::string name;
    std::function<void(ConsoleProgram&)> stop;
  };
  const std::vector<Case> cases = {
      {"quit", [](ConsoleProgram& p) { p.send(R"({"type":"quit","extra":1})"); }},
      {"SIGTERM", [](ConsoleProgram& p) { p.signal(SIGTERM); }},
      {"SIGINT after end of input", [](ConsoleProgram& p) {
         p.close_input();
         std::this_thread::sleep_for(400ms);
         EXPECT_TRUE(p.running()) << "end of input does not end the program";
         p.signal(SIGINT);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto program = start();
    c.stop(*program);
    EXPECT_EQ(program->wait_for_exit(5s), 0);
  }
}

TEST_F(ConsoleLifecycle, LinesQueuedWhenTheProgramEndsReachTheReader) {
  // "quit" arrives before the writer thread has written the first render; the program must not
  // leave before the line is out.
  for (int run = 0; run < 10; ++run) {
    SCOPED_TRACE(run);
    ConsoleProgram program(in_folder(data()));
    program.send(message("quit"));
    program.close_input();
    EXPECT_EQ(program.wait_for_exit(5s), 0);
    const std::vector<OutputLine> lines = program.lines();
    ASSERT_FALSE(lines.empty()) << "the start's render was lost";
    EXPECT_EQ(lines.front().event, "render");
  }
}

TEST_F(ConsoleLifecycle, AReaderThatStopsReadingCannotHoldUpTheEngine) {
  const std::vector<std::pair<std::string, std::function<void(ConsoleProgram&)>>> stops = {
      {"SIGTERM", [](ConsoleProgram& p) { p.signal(SIGTERM); }},
      {"quit", [](ConsoleProgram& p) { p.send(message("quit")); }},
  };
  for (const auto& [name, stop] : stops) {
    SCOPED_TRACE(name);
    auto program = start();
    program->pause_output(true);
    // Far more renders than the pipe holds.
    for (int i = 0; i < 400; ++i) program->send(message("panel_opened"));
    stop(*program);
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (program->running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(program->running()) << "the engine waits for a reader that does not read";
    program->pause_output(false);
    EXPECT_EQ(program->wait_for_exit(5s), 0);
  }
}

TEST_F(ConsoleLifecycle, AReaderThatGoesAwayEndsTheProgramInOrder) {
  auto program = start();
  program->close_output();
  program->send(message("panel_opened"));
  EXPECT_EQ(program->wait_for_exit(5s), 0) << "not killed by SIGPIPE";
}

unsigned long peak_address_space_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmPeak:", 0) == 0) return std::stoul(line.substr(7));
  }
  throw std::runtime_error("no VmPeak");
}

struct LimitedRun {
  int status = 0;
  std::string errors;
  bool rendered = false;
  bool libraries_loaded() const {
    return !(status == 127 && errors.find("error while loading shared libraries") != std::string::npos);
  }
};

LimitedRun run_with_address_space(ProgramOptions options, unsigned long kib) {
  options.address_space_kib = kib;
  ConsoleProgram program(std::move(options));
  try {
    program.send(message("quit"));
  } catch (const std::runtime_error&) {
    // It ended before reading anything.
  }
  LimitedRun run;
  run.status = program.wait_for_exit(15s);
  run.errors = program.error_output();
  run.rendered = !program.lines().empty();
  return run;
}

TEST_F(ConsoleLifecycle, UnderATightAddressSpaceLimitTheProgramRunsOrRefusesToStartNeverAborts) {
  // Just above the least address space in which the program's libraries load, something fails
  // first as it starts: memory, or one of its threads. Whatever it is, the program either runs
  // as usual or says why it cannot and exits with status 1; it never dies of an uncaught
  // exception.
  unsigned long peak = 0;
  {
    auto program = start();
    peak = peak_address_space_kib(program->pid());
    program->send(message("quit"));
    ASSERT_EQ(program->wait_for_exit(5s), 0);
  }
  // The least limit at which the libraries load, to a MiB.
  unsigned long too_small = 0;
  unsigned long enough = peak;
  while (enough - too_small > 1024) {
    const unsigned long middle = (too_small + enough) / 2;
    (run_with_address_space(in_folder(data()), middle).libraries_loaded() ? enough : too_small) = middle;
  }
  std::map<std::string, int> outcomes;
  for (unsigned long limit = enough; limit <= enough + 16 * 1024; limit += 1024) {
    SCOPED_TRACE("ulimit -v " + std::to_string(limit));
    const LimitedRun run = run_with_address_space(in_folder(data()), limit);
    if (!run.libraries_loaded()) continue;
    if (run.status == 0) {
      EXPECT_TRUE(run.rendered);
      ++outcomes["ran"];
    } else {
      EXPECT_EQ(run.status, 1) << run.errors;
      EXPECT_NE(run.errors.find("brookbell: cannot start"), std::string::npos) << run.errors;
      ++outcomes["refused to start"];
    }
  }
  for (const auto& [outcome, count] : outcomes) std::cout << outcome << ": " << count << " limits\n";
  EXPECT_GT(outcomes["ran"], 0);
}

TEST_F(ConsoleLifecycle, UnknownArgumentsAreRefusedAndTheHelpSaysSo) {
  CommandResult refused = run_command({program_path().string(), "--console", "--bogus"});
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_NE(refused.errors.find("unknown option: --bogus"), std::string::npos) << refused.errors;
  CommandResult help = run_command({program_path().string(), "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.output.find("Any other argument is refused with exit status 2"), std::string::npos) << help.output;
}

TEST_F(ConsoleLifecycle, CheckStateRefusesWhatCannotBeAStateFileAtOnce) {
  std::filesystem::create_directories(data());
  const std::filesystem::path fifo = data() / "fifo.json";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::filesystem::path huge = data() / "huge.json";
  write_file(huge, "");
  std::filesystem::resize_file(huge, std::uintmax_t{200} << 30);
  for (const std::filesystem::path& path : {fifo, huge}) {
    SCOPED_TRACE(path.string());
    auto checking = std::async(std::launch::async, [&] {
      return run_command({program_path().string(), "--check-state", path.string()});
    });
    if (checking.wait_for(10s) != std::future_status::ready) {
      int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);  // lets a stuck reader go
      if (writer >= 0) close(writer);
      ADD_FAILURE() << "--check-state did not come back";
    }
    CommandResult checked = checking.get();
    EXPECT_EQ(checked.exit_code, 1);
    EXPECT_NE(checked.errors.find("无法读取监控数据"), std::string::npos) << checked.errors;
  }
}

TEST_F(ConsoleLifecycle, SecondInstanceAsksTheFirstToShowItselfAndLeaves) {
  auto first = start();
  ConsoleProgram second(in_folder(data()));
  EXPECT_EQ(second.wait_for_exit(), 0);
  std::vector<OutputLine> lines = second.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, R"({"event":"reopen_existing"})");

  // The first goes on untouched; another data folder runs beside it.
  first->send(message("set_check_interval", "interval", 9));
  first->next_render([](const JsonValue& view) {
    return view.find("settings")->find("check_interval")->as_unsigned() == 9u;
  });
  auto other = start(in_folder(dir_ / "other"));
  EXPECT_TRUE(first->running());
}

TEST_F(ConsoleLifecycle, MalformedLinesBecomeErrorsAndBlankLinesAreSkipped) {
  auto program = start();
  // Renders of the start may still follow; each step below ends with the render it caused.
  const std::string invalid = "界面指令无效，请重新打开面板后重试。";
  struct Step {
    std::string bytes;
    std::string error;  // of the render that follows
  };
  const std::vector<Step> steps = {
      {"this is not json\n", invalid},
      {"{\"type\":\"set_check_interval\",\"interval\":5}\r\n", ""},
      {"\xff\xfe{}\n", "界面指令编码无效。"},
      // A NUL byte makes a line invalid, wherever it stands.
      {std::string("{\"type\":\"set_check_interval\",\"interval\":7}\0 trailing\n", 53), invalid},
      {std::string("{\"type\":\"set_check_interval\",\"interval\":7,\"x\":\"\0\"}\n", 51), invalid},
      {"{\"type\":\"toggle_pause\",\"id\":7}\n", invalid},
      {"{\"type\":\"set_check_interval\",\"interval\":2.5}\n", invalid},
      {"{\"type\":\"set_check_interval\",\"interval\":61}\n", "检查间隔须为 1–60 的整数分钟"},
      // Blank lines reach nobody, and an unknown type is only a diagnostic: the next render is
      // the one of the successful save, which clears the message.
      {"   \n\n\t\r\n{\"type\":\"mystery\"}\n{\"type\":\"set_history_limit\",\"count\":12}", ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.bytes);
    program->send_bytes(step.bytes);
    if (step.bytes.back() != '\n') program->send_bytes("\n");
    program->next_render([&](const JsonValue& view) { return text_of(view.find("error")) == step.error; });
  }
  OutputLine last = program->lines().back();
  EXPECT_EQ(last.member("view")->find("settings")->find("check_interval")->as_unsigned(), 5u);
  EXPECT_EQ(last.member("view")->find("settings")->find("history_limit")->as_unsigned(), 12u);
}

std::vector<std::string> lines_of(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(ConsoleLifecycle, DiagnosticsFileRecordsTheRunWithSortedMembers) {
  auto program = start(with_environment({"BBL_DIAGNOSTICS="}));
  program->send(R"({"zeta":1,"type":"status_item_state","alpha":[2]})");
  program->send(R"({"type":"diagnostic","b":true,"a":"x"})");
  // A render that only this command can cause: by then the lines above are written.
  program->send(message("set_check_interval", "interval", 7));
  program->next_render([](const JsonValue& view) {
    return view.find("settings")->find("check_interval")->as_unsigned() == 7u;
  });

  std::vector<std::string> lines = lines_of(data() / "diagnostics.ndjson");
  ASSERT_GE(lines.size(), 5u);
  auto first = parse_json(lines[0]);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(text_of(first->find("type")), "runtime_started");
  EXPECT_EQ(*first->find("git_available"), JsonValue(true));
  EXPECT_EQ(first->find("monitors")->as_unsigned(), 0u);
  std::vector<std::string> rest(lines.begin() + 1, lines.end());
  EXPECT_EQ(rest, (std::vector<std::string>{
                      R"({"disabled":false,"status":"authorized","type":"notification_state"})",
                      R"({"type":"system_ready"})",
                      R"({"alpha":[2],"type":"status_item_state","zeta":1})",
                      R"({"a":"x","b":true})",
                  }));
}

TEST_F(ConsoleLifecycle, SelfTestNotifiesInTheSystemLanguageAndOnTheTerminal) {
  ProgramOptions options;
  options.data_directory = data();
  options.arguments = {"--console", "--self-test-system"};
  options.environment = {"LANGUAGE=de:fr", "LANG=en_US.UTF-8"};
  options.error_on_terminal = true;
  auto started = std::chrono::steady_clock::now();
  ConsoleProgram program(std::move(options));

  program.next_event("request_notifications");
  EXPECT_GE(std::chrono::steady_clock::now() - started, 2s);
  OutputLine notification = program.next_event("notify");
  std::string title = format_message("de", "Brookbell · 测试通知", {});
  std::string body = format_message("de", "通知与独立提示音能力检查。未监控真实仓库。", {});
  ASSERT_NE(title, "Brookbell · 测试通知") << "the catalog has German";
  EXPECT_EQ(notification.string_member("id"), "system-test");
  EXPECT_EQ(notification.string_member("title"), title);
  EXPECT_EQ(notification.string_member("body"), body);
  EXPECT_EQ(program.next_event("play_sound").text, R"({"event":"play_sound","sound":"","preview":true})");

  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (program.error_output().find(body) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  // A terminal turns line feeds into CR LF.
  EXPECT_NE(program.error_output().find(title + "\r\n  " + body), std::string::npos) << program.error_output();
  EXPECT_TRUE(program.events_during("notify", 500ms).empty()) << "one answer, one test notification";
}

}  // namespace
}  // namespace bb::testing
