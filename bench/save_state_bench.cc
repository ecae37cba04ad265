// Times save_config on a large state: `save_state_bench DIR` expects DIR/state.json, loads it and
// saves it back once (so the backup is rotated), and prints the wall time of the save in seconds.
#include <chrono>
#include <cstdio>

#include "core/state/durable_save.h"
#include "core/state/state_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: save_state_bench DIR\n");
    return 2;
  }
  std::filesystem::path dir = argv[1];
  bb::Result<bb::Config> config = bb::load_config_file((dir / bb::kStateFileName).string());
  if (!config) {
    std::fprintf(stderr, "cannot load: %s\n", config.error().c_str());
    return 1;
  }
  bb::SaveTarget target{dir, {}};
  auto start = std::chrono::steady_clock::now();
  bb::Status saved = bb::save_config(target, *config);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!saved) {
    std::fprintf(stderr, "save failed: %s\n", saved.error().c_str());
    return 1;
  }
  std::printf("%.4f\n", seconds);
  return 0;
}
