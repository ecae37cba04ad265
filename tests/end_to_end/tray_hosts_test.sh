#!/usr/bin/env bash
# The desktop program on the tray hosts people use, each started here in a scratch session:
# xfce4-panel (StatusNotifierItem, X11), sway with swaybar (StatusNotifierItem, Wayland), no tray
# at all on X11 and on Wayland (and a host that starts later), plus launches racing on different
# data folders. Hosts are driven as a person drives them: pointer and keys on X11; on Wayland,
# where no input device exists headless, through the calls swaybar makes on a click (Activate,
# ContextMenu) and the exported menu's events. Usage: tray_hosts_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/desktop_session.sh"
source "$here/../../scripts/lib/demo_data.sh"
source "$here/../../scripts/lib/tray_hosts.sh"

start_scratch_run brookbell-hosts
chmod 755 "$work"
log=""
pids=()
fail() {
  echo "FAIL: $*" >&2
  # Racing launches that are still running end with the run.
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [[ -n $log ]] && { echo "--- program output" >&2; cat "$log" >&2 || true; }
  exit 1
}

launch() {
  log="$work/$1.log"
  "$build/brookbell" >"$log" 2>&1 &
  program_pid=$!
}

program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }

expect_clean_exit() {
  wait_until 20 program_ended || fail "$1: quit did not end the program"
  local status=0
  wait "$program_pid" || status=$?
  program_pid=""
  ((status == 0)) || fail "$1: the program ended with status $status"
}

# X11: the panel ("id width height x y") lies wholly on the 1280x800 screen.
panel_on_x11_screen() {
  local id width height x y
  read -r id width height x y < <(brookbell_windows | awk '$2 == 420')
  [[ -n $id ]] && ((x >= 0 && y >= 0 && x + width <= 1280 && y + height <= 800))
}

x11_window_type() { xprop -id "$(panel_window)" _NET_WM_WINDOW_TYPE 2>/dev/null; }

# Wayland: the panel is shown and lies wholly on the 1280x800 output.
sway_panel() { sway_windows | awk '$4 == 420 { print; exit }'; }
sway_panel_shown() { [[ -n $(sway_panel) ]]; }
sway_panel_hidden() { ! sway_panel_shown; }
sway_panel_on_screen() {
  local name x y width height
  read -r name x y width height < <(sway_panel)
  [[ -n $name ]] && ((x >= 0 && y >= 0 && x + width <= 1280 && y + height <= 800))
}
sway_menu_window_shown() { sway_windows | awk '$4 != 420 { found = 1 } END { exit !found }'; }

menu_is_complete() {
  local items
  items=$(sni_menu_items | cut -d' ' -f2-)
  for label in "Open Brookbell" "Settings…" "Alert sound" "Import custom sound…" "Preview" \
    "Restore default" "Send test notification" "Quit Brookbell"; do
    grep -qxF "$label" <<<"$items" || return 1
  done
}

unread_records() { grep -c '"icon_state":"unread"' "$BBL_DATA_DIR/diagnostics.ndjson" 2>/dev/null || true; }

push_commit() {
  local author="$1/authors/alpha"
  echo "late change" >>"$author/notes.txt"
  demo_git -C "$author" commit -am "A late change"
  demo_git -C "$author" push origin main
}

end_session() {
  stop_desktop_session
  unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM SWAYSOCK
}

export LANG=C.UTF-8 LANGUAGE=en

# --- xfce4-panel: StatusNotifierItem on X11 ---------------------------------------------------
s="$work/xfce"
start_xvfb "$s"
use_scratch_folders "$s"
start_shared_bus "$s"
start_xfce_panel "$s"
export BBL_DATA_DIR="$s/data" BBL_DIAGNOSTICS=1
make_demo_data "$BBL_DATA_DIR" "$s/repos" 2 alpha
# Checks every minute, the shortest interval, so the pushed commit is seen within the test.
sed -i 's/"unread_count"/"check_interval":1,"unread_count"/' "$BBL_DATA_DIR/state.json"
launch xfce
wait_until 30 has_sni_item || fail "xfce: the icon did not register with the panel's tray"
wait_until 20 panel_shown || fail "xfce: the panel did not open at launch"
wait_until 20 grep -q '"tip":"' "$BBL_DATA_DIR/state.json" || fail "xfce: no first check"
# Seen at the next check, while the rest runs.
push_commit "$s/repos"
unread_before=$(unread_records)
# The panel's bar is at the bottom; the tray is its only plugin, so the icon is at its left end.
read -r bar_y < <(xwininfo -root -tree | sed -n 's/.*"xfce4-panel": ("xfce4-panel" "Xfce4-panel")  1280x[0-9]*+0+\([0-9]*\).*/\1/p')
[[ -n $bar_y ]] || fail "xfce: no panel bar"
xdotool mousemove 12 $((bar_y + 15)) sleep 0.1 click 1
wait_until 10 panel_hidden || fail "xfce: a click on the icon did not close the panel"
xdotool click 1
wait_until 10 panel_shown || fail "xfce: a click on the icon did not open the panel"
panel_on_x11_screen || fail "xfce: the panel reaches past the screen: $(brookbell_windows)"
read -r _ _ height _ y < <(brookbell_windows | awk '$2 == 420')
((y + height <= bar_y + 15)) || fail "xfce: the panel is not above the click on the icon (y $y)"
menu_is_complete || fail "xfce: the exported menu is incomplete: $(sni_menu_items)"
sni_menu_click "Settings…"
wait_until 10 panel_shown || fail "xfce: Settings… did not show the panel"
panel_on_x11_screen || fail "xfce: the settings page reaches past the screen: $(brookbell_windows)"
xdotool mousemove 12 $((bar_y + 15)) sleep 0.1 click 1
wait_until 10 panel_hidden || fail "xfce: a click on the icon did not close the settings page"
more_unread_records() { (($(unread_records) > unread_before)); }
wait_until 90 more_unread_records ||
  fail "xfce: the pushed commit did not change the icon: $(tail -n 5 "$BBL_DATA_DIR/diagnostics.ndjson")"
echo "ok: xfce4-panel: icon, clicks, complete menu, pages on screen, a pushed commit shows"
# Quit from xfce's own menu: right click, then the last item.
xdotool mousemove 12 $((bar_y + 15)) sleep 0.1 click 3 sleep 0.5 key --delay 80 Up Return
expect_clean_exit xfce
echo "ok: xfce4-panel: the menu's quit ends the program with status 0"
end_session

# --- sway with swaybar: StatusNotifierItem on Wayland --------------------------------------------
s="$work/sway"
mkdir -p "$s"
use_scratch_folders "$s"
start_shared_bus "$s"
start_sway "$s" bar
export BBL_DATA_DIR="$s/data"
make_demo_data "$BBL_DATA_DIR" "$s/repos" 2 alpha
launch sway
wait_until 30 has_sni_item || fail "sway: the icon did not register with swaybar"
wait_until 20 sway_panel_shown || fail "sway: the panel did not open at launch"
sway_panel_on_screen || fail "sway: the panel reaches past the screen: $(sway_windows)"
sni_call Activate 0 0
wait_until 10 sway_panel_hidden || fail "sway: a click on the icon did not close the panel"
sni_call Activate 0 0
wait_until 10 sway_panel_shown || fail "sway: a click on the icon did not open the panel"
sni_call ContextMenu 0 0
wait_until 10 sway_menu_window_shown || fail "sway: a right click showed no menu: $(sway_windows)"
wait_until 10 sway_panel_hidden || fail "sway: the panel stayed open under the menu"
menu_is_complete || fail "sway: the exported menu is incomplete: $(sni_menu_items)"
sni_menu_click "Settings…"
wait_until 10 sway_panel_shown || fail "sway: Settings… did not show the panel"
sleep 0.5
sway_panel_on_screen || fail "sway: the settings page reaches past the screen: $(sway_windows)"
sni_menu_click "Quit Brookbell"
expect_clean_exit sway
echo "ok: sway + swaybar: icon, clicks, right-click menu, pages on screen, quit"
end_session

# --- No tray on Wayland; then a bar starts (login race) ------------------------------------------
s="$work/bare-wayland"
mkdir -p "$s"
use_scratch_folders "$s"
start_shared_bus "$s"
start_sway "$s" nobar
export BBL_DATA_DIR="$s/data"
make_demo_data "$BBL_DATA_DIR" "$s/repos" 0 alpha
launch bare-wayland
wait_until 20 sway_panel_shown || fail "bare Wayland: the panel did not open as a window"
sway_panel_on_screen || fail "bare Wayland: the window reaches past the screen: $(sway_windows)"
write_sway_config "$s" bar
swaymsg reload >/dev/null
wait_until 20 sni_host_ready || fail "bare Wayland: swaybar did not start on reload"
wait_until 20 has_sni_item || fail "bare Wayland: the icon did not appear once a bar started"
sni_menu_click "Quit Brookbell"
expect_clean_exit bare-wayland
echo "ok: Wayland without a tray: a window; a bar started later gets the icon"
end_session

# --- No tray on X11; then trayer starts ------------------------------------------------------------
s="$work/bare-x11"
start_xvfb "$s"
use_scratch_folders "$s"
start_shared_bus "$s"
# Three launches at once on different data folders leave one instance; the others ask it to show
# itself and end with status 0.
running_of() { local count=0 pid; for pid in "$@"; do kill -0 "$pid" 2>/dev/null && count=$((count + 1)); done; echo "$count"; }
for round in 1 2 3; do
  pids=()
  for n in 1 2 3; do
    BBL_DATA_DIR="$s/race-$round-$n" "$build/brookbell" >"$s/race-$round-$n.log" 2>&1 &
    pids+=($!)
  done
  at_most_one_runs() { (($(running_of "${pids[@]}") <= 1)); }
  wait_until 20 at_most_one_runs || fail "race round $round: more than one instance runs"
  sleep 1
  [[ $(running_of "${pids[@]}") == 1 ]] || fail "race round $round: no instance runs"
  for pid in "${pids[@]}"; do
    kill -0 "$pid" 2>/dev/null && kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    ((status == 0)) || fail "race round $round: a launch ended with status $status"
  done
done
echo "ok: launches racing on different data folders leave one instance"

export BBL_DATA_DIR="$s/data"
make_demo_data "$BBL_DATA_DIR" "$s/repos" 0 alpha
launch bare-x11
wait_until 20 panel_shown || fail "bare X11: the panel did not open as a window"
x11_window_type | grep -q UTILITY && fail "bare X11: not a normal window: $(x11_window_type)"
panel_on_x11_screen || fail "bare X11: the window reaches past the screen"

trayer --edge top --align right --widthtype pixel --width 160 --height 28 \
  --transparent false --tint 0xdddddd >"$s/trayer.log" 2>&1 &
session_pids+=($!)
wait_until 20 has_tray_icon || fail "bare X11: no icon once trayer started"
panel_is_popover() { x11_window_type | grep -q UTILITY; }
wait_until 10 panel_is_popover ||
  fail "bare X11: the panel did not go back to the tray's popover: $(x11_window_type)"
echo "ok: X11 without a tray: a normal window; trayer started later gets the icon and the popover"
kill "$program_pid"
expect_clean_exit bare-x11
end_session
