#!/usr/bin/env bash
# Loading and saving a large state file: one monitor with 1,000,000 remembered commit ids.
#   brookbell --check-state  vs  python3 json.load       (wall time, peak resident size; interleaved)
#   save_config with backup  vs  cp twice, then sync      (wall time)
# Usage: bench/state_file_bench.sh [BUILD_DIR]   (default build/)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work/state.json" <<'PY'
import json, os, sys
ids = sorted(os.urandom(20).hex() for _ in range(1_000_000))
monitor = {"id": "m1", "name": "repo", "path": "/tmp", "remote": "origin", "branch": "main",
           "paused": False, "tip": ids[-1], "seen": ids}
with open(sys.argv[1], "w") as f:
    json.dump({"monitors": [monitor], "next_id": 2}, f, separators=(",", ":"))
PY
size=$(stat -c %s "$work/state.json")
echo "state.json: $size bytes"

# Loading: brookbell and python3 alternate, 9 runs each, so both see the same load; medians.
python3 - "$build/brookbell" "$work/state.json" "$size" <<'PY'
import os, statistics, subprocess, sys, time
program, state, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
commands = {"brookbell": [program, "--check-state", state],
            "python": [sys.executable, "-c", "import json,sys; json.load(open(sys.argv[1]))", state]}
times = {name: [] for name in commands}
peaks = {name: [] for name in commands}
for _ in range(9):
    for name, command in commands.items():
        start = time.perf_counter()
        proc = subprocess.Popen(command, stdout=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        times[name].append(time.perf_counter() - start)
        peaks[name].append(usage.ru_maxrss * 1024)
        assert status == 0, command
check, python = statistics.median(times["brookbell"]), statistics.median(times["python"])
rss = statistics.median(peaks["brookbell"])
print(f"load:  brookbell --check-state {check:.3f}s   python3 json.load {python:.3f}s   "
      f"speed-up {python / check:.1f}x (target >= 10)")
print(f"       peak resident {rss / 1024:.0f} KB = {rss / size:.2f} x file size (target <= 1.5)"
      f"   (python3: {statistics.median(peaks['python']) / size:.2f} x)")
PY

mkdir -p "$work/data" "$work/copies"
cp "$work/state.json" "$work/data/state.json"
save_total=0; copy_total=0
for _ in 1 2 3; do
  save=$("$build/bench/save_state_bench" "$work/data")
  start=$(date +%s.%N)
  cp "$work/state.json" "$work/copies/a.json"; cp "$work/state.json" "$work/copies/b.json"; sync
  end=$(date +%s.%N)
  copy=$(python3 -c "print($end-$start)")
  echo "save:  save_config ${save}s   cp twice + sync ${copy}s"
  save_total=$(python3 -c "print($save_total+$save)"); copy_total=$(python3 -c "print($copy_total+$copy)")
  rm -f "$work/copies/"*.json
done
echo "save:  ratio $(python3 -c "print(round($save_total/$copy_total,2))") (target <= 3)"
