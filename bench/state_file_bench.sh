#!/usr/bin/env bash
# Loading and saving a large state file: one monitor with 1,000,000 remembered commit ids.
#   brookbell --check-state  vs  python3 json.load       (wall time, peak resident size)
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

best() {  # best wall time of 5 runs of "$@", in seconds
  local best=""
  for _ in 1 2 3 4 5; do
    local start end
    start=$(date +%s.%N); "$@" >/dev/null; end=$(date +%s.%N)
    best=$(python3 -c "a='$best'; t=$end-$start; print(t if a=='' or t<float(a) else a)")
  done
  echo "$best"
}
peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

check=$(best "$build/brookbell" --check-state "$work/state.json")
python=$(best python3 -c 'import json,sys; json.load(open(sys.argv[1]))' "$work/state.json")
rss=$(peak_kb "$build/brookbell" --check-state "$work/state.json")
echo "load:  brookbell --check-state ${check}s   python3 json.load ${python}s   speed-up $(python3 -c "print(round($python/$check,1))")x (target >= 5)"
echo "       peak resident ${rss} KB = $(python3 -c "print(round($rss*1024/$size,2))") x file size (target <= 2)"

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
