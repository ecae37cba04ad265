#!/usr/bin/env bash
# Screenshots of the real desktop program: a private X session (Xvfb) with a tray host (trayer)
# and its own session bus, a demo data folder watching real git repositories, the panel opened
# from the tray icon and each page reachable from the tray menu.
#   scripts/screenshots.sh DEST [BUILD_DIR]
# writes DEST/desktop.png, tray-and-panel.png, panel.png, menu.png and settings.png, and
# list-expanded-{light,dark}.png and form-{light,dark}.png; then the other tray hosts:
# host-xfce.png and host-xfce-menu.png (xfce4-panel), host-sway.png and host-sway-menu.png (sway
# with swaybar), no-tray-x11.png and no-tray-wayland.png (no tray at all).
set -euo pipefail
dest=$(mkdir -p "$1" && cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${2:-$root/build}" && pwd)
source "$root/scripts/lib/desktop_session.sh"
source "$root/scripts/lib/demo_data.sh"
source "$root/scripts/lib/tray_hosts.sh"

start_scratch_run brookbell-screenshots

# Two captures in a row that are the same: the window has finished painting.
capture_settled() {
  local target=$1 file=$2
  import -window "$target" "$work/a.png" && sleep 0.2 && import -window "$target" "$work/b.png" &&
    cmp -s <(convert "$work/a.png" rgba:-) <(convert "$work/b.png" rgba:-) && cp "$work/b.png" "$file"
}

start_desktop_session "$work/session"
export BBL_DATA_DIR="$work/data" LANG=${SCREENSHOT_LANG:-zh_CN.UTF-8}
make_demo_data "$BBL_DATA_DIR" "$work/repos" 3 lantern-core river-docs harbor-web

"$build/brookbell" >"$work/program.log" 2>&1 &
program_pid=$!
wait_until 30 has_tray_icon || { echo "no tray icon" >&2; exit 1; }
wait_until 20 panel_shown || { echo "the panel did not open" >&2; exit 1; }
# Let the first checks of the demo repositories finish.
wait_until 30 grep -q '"tip":"' "$BBL_DATA_DIR/state.json" || true

panel=$(panel_window)
wait_until 10 capture_settled "$panel" "$dest/panel.png"
wait_until 10 capture_settled root "$dest/desktop.png"
# The tray and the panel below it, as the README shows them.
read -r _ _ panel_height panel_x _ < <(brookbell_windows | awk '$2 == 420')
convert "$dest/desktop.png" -crop "$((1280 - panel_x + 20))x$((panel_height + 60))+$((panel_x - 20))+0" \
  +repage "$dest/tray-and-panel.png"

click_tray_icon 3
wait_until 10 menu_shown
wait_until 10 capture_settled root "$work/menu-full.png"
read -r _ _ _ ix _ < <(tray_icon_window)
convert "$work/menu-full.png" -crop "$((1280 - ix + 260))x200+$((ix - 260))+0" +repage "$dest/menu.png"
# Second item: the settings page.
xdotool key --delay 60 Down Down Return
wait_until 10 panel_shown
wait_until 10 capture_settled "$(panel_window)" "$dest/settings.png"
# The list with a card expanded and the form with its branch list, light and dark.
"$root/scripts/page_screenshots.sh" "$build" "$dest"

# The other hosts, each in a session of its own with a fresh copy of the demo data.
kill "$program_pid"
wait "$program_pid" || true
program_pid=""
stop_desktop_session
unset DISPLAY
launch_on_host() {
  rm -rf "$work/host-data"
  cp -r "$work/data" "$work/host-data"
  BBL_DATA_DIR="$work/host-data" "$build/brookbell" >"$work/$1.log" 2>&1 &
  program_pid=$!
}
end_host() {
  kill "$program_pid"
  wait "$program_pid" || true
  program_pid=""
  stop_desktop_session
  unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM SWAYSOCK
}
chmod 755 "$work"

host="$work/xfce"
start_xvfb "$host"
use_scratch_folders "$host"
start_shared_bus "$host"
start_xfce_panel "$host"
launch_on_host xfce
wait_until 30 has_sni_item && wait_until 20 panel_shown
read -r bar_y < <(xwininfo -root -tree | sed -n 's/.*"xfce4-panel": ("xfce4-panel" "Xfce4-panel")  1280x[0-9]*+0+\([0-9]*\).*/\1/p')
# Closed, then opened from the icon at the bottom: the panel sits above the click.
xdotool mousemove 12 $((bar_y + 15)) sleep 0.1 click 1 sleep 0.5 click 1
wait_until 10 panel_shown
wait_until 10 capture_settled root "$dest/host-xfce.png"
xdotool click 3
sleep 1
import -window root "$dest/host-xfce-menu.png"
xdotool key Escape
end_host

host="$work/sway"
mkdir -p "$host"
use_scratch_folders "$host"
start_shared_bus "$host"
start_sway "$host" bar
launch_on_host sway
wait_until 30 has_sni_item && wait_until 20 bash -c 'swaymsg -t get_tree | grep -q org.brookbell.Lantern'
sleep 1
grim "$dest/host-sway.png"
sni_call ContextMenu 0 0
sleep 1
grim "$dest/host-sway-menu.png"
end_host

host="$work/bare-x11"
start_xvfb "$host"
use_scratch_folders "$host"
start_shared_bus "$host"
launch_on_host bare-x11
wait_until 20 panel_shown
wait_until 10 capture_settled "$(panel_window)" "$dest/no-tray-x11.png"
end_host

host="$work/bare-wayland"
mkdir -p "$host"
use_scratch_folders "$host"
start_shared_bus "$host"
start_sway "$host" nobar
launch_on_host bare-wayland
wait_until 20 bash -c 'swaymsg -t get_tree | grep -q org.brookbell.Lantern'
sleep 1
grim "$dest/no-tray-wayland.png"
end_host
echo "screenshots in $dest"
