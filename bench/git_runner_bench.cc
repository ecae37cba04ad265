// How quickly a stop request ends a running git, how long draining a flood of output takes, and
// what one short git command costs, run under the group guard as the program runs it, and
// started directly for comparison.
// Target: a stop ends the invocation within about 30 ms (one wait turn).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/git/git_runner.h"

// The runner asks the front end about working directories; these benchmarks pass none.
extern "C" int64_t bbl_repository_access(const char*) { return 1; }

namespace {

std::filesystem::path write_script(const std::string& name, const std::string& body) {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "brookbell-bench-XXXXXX").string();
    return std::filesystem::path(mkdtemp(pattern.data()));
  }();
  std::filesystem::path script = folder / name;
  std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
  chmod(script.c_str(), 0755);
  return script;
}

void BM_StopEndsRunningGit(benchmark::State& state) {
  const std::filesystem::path git = write_script("sleeping-git", "exec sleep 30");
  for (auto _ : state) {
    bb::GitContext context = bb::make_git_context(git);
    std::chrono::steady_clock::time_point requested;
    std::thread stopper([&] {
      while (context.children->snapshot().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // Land somewhere inside a wait turn rather than right after the first one.
      std::this_thread::sleep_for(std::chrono::milliseconds(45));
      requested = std::chrono::steady_clock::now();
      bb::stop_all_git(context);
    });
    auto result = bb::run_git(context, std::nullopt, {}, std::nullopt, std::chrono::seconds(20));
    const auto ended = std::chrono::steady_clock::now();
    stopper.join();
    if (result) state.SkipWithError("git was not stopped");
    state.SetIterationTime(std::chrono::duration<double>(ended - requested).count());
  }
}
BENCHMARK(BM_StopEndsRunningGit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DrainSeventyMebibytes(benchmark::State& state) {
  const std::filesystem::path git = write_script("flooding-git", "head -c 73400320 /dev/zero");
  bb::GitContext context = bb::make_git_context(git);
  for (auto _ : state) {
    auto result = bb::run_git(context, std::nullopt, {}, std::nullopt, std::chrono::seconds(60));
    if (result) state.SkipWithError("output over the cap was accepted");
  }
}
BENCHMARK(BM_DrainSeventyMebibytes)->Unit(benchmark::kMillisecond)->Iterations(3);

// git --version: the cost of starting git, through the guard (argument 1) or directly (0).
void BM_ShortGitCommand(benchmark::State& state) {
  bb::GitContext context = bb::make_git_context("/usr/bin/git");
  if (state.range(0) == 0) {
    context.guard.reset();
  } else if (!context.guard) {
    state.SkipWithError("no group guard beside the benchmark");
    return;
  }
  for (auto _ : state) {
    auto result = bb::run_git(context, std::nullopt, {"--version"}, std::nullopt, std::chrono::seconds(20));
    if (!result || !result->exited || result->exit_code != 0) state.SkipWithError("git --version failed");
  }
}
BENCHMARK(BM_ShortGitCommand)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
