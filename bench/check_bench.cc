// Runs one check of a monitor, as the engine's check worker would, and prints its wall time, the
// size of the baseline it produced and the process's own peak resident size. check_bench.sh
// drives it side by side with a shell script running the same git commands.
//
//   check_bench <repository> <monitor id> first
//   check_bench <repository> <monitor id> unchanged <tip> <file of seen ids, one a line>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "core/git/change_detection.h"
#include "core/git/git_runner.h"
#include "frontend/bridge.h"

// The only front-end questions a check asks: folder access (always granted here) and the SSH
// folder (none).
extern "C" int64_t bbl_repository_access(const char*) { return 1; }
extern "C" int32_t bbl_ssh_directory(char*, size_t) { return 0; }

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <repository> <monitor id> first|unchanged [<tip> <seen file>]\n", argv[0]);
    return 2;
  }
  bb::Monitor monitor;
  monitor.path = argv[1];
  monitor.id = argv[2];
  monitor.remote = "origin";
  monitor.branch = "main";
  const std::string mode = argv[3];
  if (mode == "unchanged") {
    if (argc < 6) return 2;
    monitor.tip = argv[4];
    std::ifstream seen(argv[5]);
    for (std::string id; std::getline(seen, id);) monitor.seen.add(id);
    monitor.seen.normalize();
  }

  const bb::GitContext git = bb::make_git_context("/usr/bin/git");
  const auto start = std::chrono::steady_clock::now();
  bb::Result<bb::CheckReport> report = bb::check_monitor(git, monitor);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  if (!report) {
    std::fprintf(stderr, "check failed: %s\n", report.error().c_str());
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("wall_ms=%.1f seen=%zu first_check=%d peak_rss_kb=%ld\n",
              std::chrono::duration<double, std::milli>(elapsed).count(), report->seen.size(),
              report->first_check ? 1 : 0, usage.ru_maxrss);
  return 0;
}
