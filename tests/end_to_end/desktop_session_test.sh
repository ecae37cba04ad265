#!/usr/bin/env bash
# The desktop program end to end in a private X session with a tray host and its own session
# bus: the icon appears in the tray, a click opens the panel, a second instance makes the first
# show its panel and exits 0, and the menu's quit ends the program with status 0 and the state
# saved. Usage: desktop_session_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/desktop_session.sh"
source "$here/../../scripts/lib/demo_data.sh"

start_scratch_run brookbell-e2e
fail() {
  echo "FAIL: $*" >&2
  echo "--- program output" >&2
  cat "$work/program.log" >&2 || true
  exit 1
}

# Without a graphical session that answers, the same program runs the console front end after one
# line on standard error that says why.
for display in "" ":$((RANDOM % 1000 + 5000))"; do
  out=$(echo '{"type":"quit"}' | env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" \
    BBL_DATA_DIR="$work/console-data" timeout 20 "$build/brookbell" 2>"$work/console.err") ||
    fail "the console fallback ended with $? (DISPLAY=$display)"
  [[ $out == '{"event":"render"'* ]] || fail "no console output (DISPLAY=$display): $out"
  [[ $(wc -l <"$work/console.err") == 1 ]] && grep -q "running the console front end" "$work/console.err" ||
    fail "expected one line on standard error (DISPLAY=$display): $(cat "$work/console.err")"
done
echo "ok: without a display the console front end runs after one line on standard error"

start_desktop_session "$work/session"
export BBL_DATA_DIR="$work/data"
make_demo_data "$BBL_DATA_DIR" "$work/repos" 2 alpha

"$build/brookbell" >"$work/program.log" 2>&1 &
program_pid=$!

wait_until 30 has_tray_icon || fail "no icon in the tray"
echo "ok: the icon is in the tray"
# The panel opens at every launch.
wait_until 20 panel_shown || fail "the panel did not open at launch"
# Opening the panel cleared the unread count and saved it.
wait_until 20 grep -q '"unread_count":0' "$BBL_DATA_DIR/state.json" || fail "unread count not cleared"

click_tray_icon 1
wait_until 10 panel_hidden || fail "a click on the icon did not close the panel"
click_tray_icon 1
wait_until 10 panel_shown || fail "a click on the icon did not open the panel"
echo "ok: clicks on the icon close and open the panel"

click_tray_icon 1
wait_until 10 panel_hidden || fail "the panel did not close"
timeout 20 "$build/brookbell" >"$work/second.log" 2>&1 || fail "the second instance ended with $?"
wait_until 10 panel_shown || fail "the second instance did not make the first show its panel"
echo "ok: a second instance shows the first one's panel and exits 0"

# A right click while the panel is open closes the panel and opens the menu, whose last item is
# quit.
panel_shown || fail "the panel should be open here"
click_tray_icon 3
wait_until 10 menu_shown || fail "no context menu"
wait_until 10 panel_hidden || fail "the panel stayed open under the menu"
xdotool key --delay 50 Up Return
wait_until 20 bash -c "! kill -0 $program_pid 2>/dev/null" || fail "quit did not end the program"
status=0
wait "$program_pid" || status=$?
program_pid=""
((status == 0)) || fail "the program ended with status $status"
grep -q '"unread_count":0' "$BBL_DATA_DIR/state.json" || fail "state not saved"
"$build/brookbell" --check-state "$BBL_DATA_DIR/state.json" >/dev/null || fail "saved state invalid"
echo "ok: the menu's quit ends the program with status 0, the state saved"
