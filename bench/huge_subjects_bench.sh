#!/usr/bin/env bash
# Whether the panel stays responsive while commits with huge subjects keep arriving: 50 monitors
# (10 repositories, 5 watched branches each) in a private X session with a tray host, and a commit
# with a 100 kB one-line subject pushed to one of the watched branches every 0.5 s. Once the first
# of them are fetched, the tray icon is clicked again and again; each time the panel is closed,
# clicked open, and the time until it is painted is taken from outside (the click, until the
# program reports the painted panel on its unbuffered stderr) and from inside the program (its
# own report, which starts only once the click is handled).
#   bench/huge_subjects_bench.sh [BUILD_DIR]      (CLICKS=40 WARMUP=60 to change the run;
#                                                  SUBJECT=60 for ordinary subjects to compare)
# Target: no click takes over 1 s to paint the panel.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
source "$root/scripts/lib/desktop_session.sh"
source "$root/scripts/lib/demo_data.sh"

clicks=${CLICKS:-40}
warmup=${WARMUP:-60}
subject_length=${SUBJECT:-100000}
start_scratch_run brookbell-huge-subjects
pusher_pid=""
stop_pusher() {
  [[ -n $pusher_pid ]] && kill "$pusher_pid" 2>/dev/null && wait "$pusher_pid" 2>/dev/null || true
  pusher_pid=""
}
trap 'stop_pusher; end_scratch_run' EXIT

now_ms() { date +%s%3N; }
painted_count() { grep -c '^brookbell: panel painted' "$work/program.log" || true; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

start_desktop_session "$work/session"
export BBL_DATA_DIR="$work/data"
echo "preparing 10 repositories with 5 watched branches each..."
make_many_monitors "$BBL_DATA_DIR" "$work/repos" 10 5
# Every monitor checked once a minute, the shortest interval.
sed -i 's/"check_interval":60/"check_interval":1/' "$BBL_DATA_DIR/state.json"

# A one-line subject of 100,000 characters: words, as a generated or pasted subject has them.
subject_file="$work/subject.txt"
python3 -c 'import sys; n = int(sys.argv[1]); t = "Huge subject " + "lorem ipsum " * (n // 12 + 1); sys.stdout.write(t[:n] + "\n")' \
  "$subject_length" >"$subject_file"

# Every 0.5 s one more commit on the next branch of the next repository, pushed to its remote.
# Each branch grows on its own: a commit on its tip, made without a checkout.
push_huge_commit() {
  local round=$1 r b branch author tip
  r=$((round % 10 + 1))
  b=$((round / 10 % 5 + 1))
  branch=main
  ((b > 1)) && branch="topic-$b"
  author="$work/repos/authors/project-$r"
  tip=$(git -C "$author" rev-parse -q --verify "refs/feed/$branch" || git -C "$author" rev-parse origin/main)
  tip=$(GIT_AUTHOR_NAME=Feed GIT_AUTHOR_EMAIL=feed@example.org GIT_COMMITTER_NAME=Feed \
    GIT_COMMITTER_EMAIL=feed@example.org git -C "$author" commit-tree "$tip^{tree}" -p "$tip" -F "$subject_file")
  git -C "$author" update-ref "refs/feed/$branch" "$tip"
  demo_git -C "$author" push -f origin "$tip:refs/heads/$branch" || true
}
push_huge_commits() {
  local round=0
  while :; do
    # One repository gets the next commit 5 s later: the pushes do not overlap there.
    push_huge_commit "$round" &
    round=$((round + 1))
    echo "$round" >"$work/rounds"
    sleep 0.5
  done
}

BBL_DIAGNOSTICS=1 "$build/brookbell" >"$work/program.log" 2>&1 &
program_pid=$!
wait_until 30 has_tray_icon
wait_until 20 panel_shown
push_huge_commits &
pusher_pid=$!
echo "commits with subjects of $subject_length characters arrive every 0.5 s; ${warmup} s until the first checks fetched them..."
sleep "$warmup"

outside=()
inside_before=$(painted_count)
for ((i = 1; i <= clicks; i++)); do
  if panel_shown; then
    click_tray_icon 1
    wait_until 30 panel_hidden || { echo "the panel did not close" >&2; exit 1; }
  fi
  sleep 1
  read -r _ width height x y < <(tray_icon_window)
  xdotool mousemove $((x + width / 2)) $((y + height / 2))
  before=$(painted_count)
  start=$(now_ms)
  xdotool click 1
  deadline=$((start + 30000))
  while (($(painted_count) == before)); do
    (($(now_ms) < deadline)) || { echo "no painted panel 30 s after click $i" >&2; exit 1; }
    sleep 0.005
  done
  outside+=($(($(now_ms) - start)))
done
stop_pusher
rss=$(rss_kib "$program_pid")

report() {
  local label=$1
  shift
  local sorted count
  sorted=$(printf '%s\n' "$@" | sort -n)
  count=$#
  echo "$label (of $count): median $(echo "$sorted" | sed -n "$(((count + 1) / 2))p") ms," \
    "max $(echo "$sorted" | tail -n1) ms, over 1 s: $(echo "$sorted" | awk '$1 > 1000' | wc -l)"
}
mapfile -t inside < <(sed -n 's/^brookbell: panel painted \([0-9]*\) ms after the click$/\1/p' "$work/program.log" |
  tail -n +$((inside_before + 1)))
echo "monitors: 50, commits with subjects of $subject_length characters pushed: $(cat "$work/rounds")"
report "click to panel painted, from outside" "${outside[@]}"
report "click to panel painted, in the program" "${inside[@]}"
echo "resident memory at the end: $((rss / 1024)) MB"
