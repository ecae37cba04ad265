#!/usr/bin/env bash
# The desktop program's idle cost and responsiveness with 50 monitors, in a private X session with
# a tray host: resident memory once the first checks are done, CPU while idle with the panel
# closed, and the time from a click on the tray icon until the panel is on screen.
#   bench/desktop_bench.sh [BUILD_DIR]
# Targets: at most 60 MB resident, under 0.2% of a core idle, under 50 ms click to panel.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
source "$root/scripts/lib/desktop_session.sh"
source "$root/scripts/lib/demo_data.sh"

start_scratch_run brookbell-bench

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
all_checked() { ! grep -q '"tip":null' "$BBL_DATA_DIR/state.json"; }
now_ms() { date +%s%3N; }

start_desktop_session "$work/session"
export BBL_DATA_DIR="$work/data"
echo "preparing 10 repositories with 5 watched branches each..."
make_many_monitors "$BBL_DATA_DIR" "$work/repos" 10 5

BBL_DIAGNOSTICS=1 "$build/brookbell" >"$work/program.log" 2>&1 &
program_pid=$!
wait_until 30 has_tray_icon
wait_until 20 panel_shown
wait_until 120 all_checked || { echo "the first checks did not finish" >&2; exit 1; }

# Click to panel: the panel closed, then a click, then the panel mapped on screen.
times=()
for i in $(seq 1 10); do
  click_tray_icon 1
  wait_until 10 panel_hidden
  start=$(now_ms)
  read -r _ width height x y < <(tray_icon_window)
  xdotool mousemove $((x + width / 2)) $((y + height / 2)) click 1
  wait_until 10 panel_shown
  times+=($(($(now_ms) - start)))
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
median=$(echo "$sorted" | sed -n '5p')
click_tray_icon 1
wait_until 10 panel_hidden

# Idle: the panel closed, no check due (60-minute interval).
sleep 2
ticks_per_second=$(getconf CLK_TCK)
before=$(cpu_ticks "$program_pid")
seconds=30
sleep "$seconds"
after=$(cpu_ticks "$program_pid")
cpu=$(awk -v t=$((after - before)) -v hz="$ticks_per_second" -v s="$seconds" 'BEGIN { printf "%.3f", 100 * t / hz / s }')
rss=$(rss_kib "$program_pid")

echo "monitors: 50"
echo "idle resident memory: $((rss / 1024)) MB ($rss KiB)"
echo "idle CPU, panel closed, over ${seconds} s: ${cpu}% of a core"
painted=$(sed -n 's/^brookbell: panel painted \([0-9]*\) ms after the click$/\1/p' "$work/program.log" | sort -n)
echo "click to panel painted, measured in the program (median of $(echo "$painted" | wc -l)): $(echo "$painted" | sed -n "$(( ($(echo "$painted" | wc -l) + 1) / 2 ))p") ms; all: $(echo $painted)"
echo "click to panel mapped, seen from outside (median of 10, 50 ms polling, incl. xdotool): ${median} ms"
