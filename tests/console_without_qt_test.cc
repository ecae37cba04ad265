// Console mode is the program without its desktop front end: no Qt library is linked into the
// program, and none is loaded while the console runs, whether it was asked for or fallen back to.
// A program whose desktop module is missing says so and runs the console.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/console_fixture.h"
#include "tests/support/git_fixture.h"

namespace bb::testing {
namespace {

using ConsoleWithoutQt = ConsoleTest;

std::string qt_libraries_mapped(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line, found;
  while (std::getline(maps, line)) {
    if (line.find("libQt") != std::string::npos || line.find("brookbell-desktop") != std::string::npos) {
      found += line + "\n";
    }
  }
  return found;
}

ProgramOptions without_a_display(ProgramOptions options) {
  options.arguments = {};
  options.environment = {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};
  return options;
}

TEST_F(ConsoleWithoutQt, TheProgramLinksNoQtAndTheConsoleLoadsNone) {
  CommandResult linked = run_command({"ldd", program_path().string()});
  ASSERT_EQ(linked.exit_code, 0) << linked.errors;
  EXPECT_NE(linked.output.find("libc.so"), std::string::npos) << linked.output;
  EXPECT_EQ(linked.output.find("libQt"), std::string::npos) << linked.output;

  for (const ProgramOptions& options : {in_folder(data()), without_a_display(in_folder(data()))}) {
    SCOPED_TRACE(options.arguments.empty() ? "no display" : "--console");
    auto program = start(options);
    EXPECT_EQ(qt_libraries_mapped(program->pid()), "");
    program->send(message("quit"));
    EXPECT_EQ(program->wait_for_exit(), 0);
  }
}

TEST_F(ConsoleWithoutQt, AProgramWithoutItsDesktopModuleRunsTheConsoleAndSaysWhy) {
  const std::filesystem::path copy = dir_ / "bin" / "brookbell";
  std::filesystem::create_directories(copy.parent_path());
  std::filesystem::copy_file(program_path(), copy);
  ProgramOptions options = in_folder(data());
  options.program = copy;
  options.arguments = {};
  // A platform named in the environment counts as a usable display: the module is looked for.
  options.environment = {"QT_QPA_PLATFORM=offscreen"};
  auto program = start(options);
  EXPECT_NE(program->error_output().find("cannot load the desktop front end"), std::string::npos)
      << program->error_output();
  EXPECT_NE(program->error_output().find("running the console front end"), std::string::npos);
  EXPECT_EQ(qt_libraries_mapped(program->pid()), "");
}

}  // namespace
}  // namespace bb::testing
