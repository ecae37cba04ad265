# A private graphical session for running the desktop program in tests and for screenshots:
# Xvfb on a free display, its own session bus, and trayer as the tray host. Source this file, call
# start_desktop_session WORKDIR, and stop_desktop_session when done (an EXIT trap does it too).
# Every wait polls a condition with a time limit; nothing sleeps for a fixed time.

session_pids=()

# Runs "$@" until it succeeds, every 50 ms, for at most $1 seconds. Returns 1 on time-out.
wait_until() {
  local limit=$1
  shift
  local deadline=$((SECONDS + limit))
  until "$@"; do
    if ((SECONDS >= deadline)); then return 1; fi
    sleep 0.05
  done
}

start_desktop_session() {
  local workdir=$1
  mkdir -p "$workdir"
  # Xvfb picks a free display number itself and writes it to the descriptor we give it.
  local display_file="$workdir/display"
  Xvfb -displayfd 1 -nolisten tcp -screen 0 1280x800x24 >"$display_file" 2>"$workdir/xvfb.log" &
  session_pids+=($!)
  wait_until 20 test -s "$display_file" || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$display_file")"
  wait_until 20 xdpyinfo >/dev/null 2>&1 || { echo "display $DISPLAY does not answer" >&2; return 1; }

  local bus_file="$workdir/bus"
  dbus-daemon --session --nofork --nopidfile --print-address=1 --address="unix:dir=$workdir" \
    >"$bus_file" 2>"$workdir/dbus.log" &
  session_pids+=($!)
  wait_until 20 test -s "$bus_file" || { echo "dbus-daemon did not start" >&2; return 1; }
  export DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$bus_file")"

  trayer --edge top --align right --widthtype pixel --width 160 --height 28 \
    --transparent false --tint 0xdddddd >"$workdir/trayer.log" 2>&1 &
  session_pids+=($!)
  wait_until 20 tray_host_ready || { echo "trayer did not start" >&2; return 1; }
  export XDG_RUNTIME_DIR="$workdir/runtime"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  export XDG_CONFIG_HOME="$workdir/config"
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM
  # A scratch run's own trap already ends the session; replacing it would leave its folder.
  [[ -n $(trap -p EXIT) ]] || trap stop_desktop_session EXIT
}

stop_desktop_session() {
  local pid
  for ((i = ${#session_pids[@]} - 1; i >= 0; i--)); do
    pid=${session_pids[i]}
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
  session_pids=()
}

# The system tray selection of screen 0 has an owner.
tray_host_ready() {
  xwininfo -root -tree 2>/dev/null | grep -q '"panel"'
}

has_tray_icon() { [[ -n $(tray_icon_window) ]]; }

# A menu of the program is on screen: a mapped Brookbell window that is neither the panel nor
# the tray icon.
menu_shown() {
  local id width height x y
  while read -r id width height x y; do
    ((width != 420 && height > 40)) && window_viewable "$id" && return 0
  done < <(brookbell_windows)
  return 1
}

# Lines "id width height x y" of top-level and embedded windows named Brookbell.
brookbell_windows() {
  xwininfo -root -tree 2>/dev/null |
    sed -n 's/^ *\(0x[0-9a-f]*\) "Brookbell": ("brookbell" "Brookbell") *\([0-9]*\)x\([0-9]*\)+-\{0,1\}[0-9]*+-\{0,1\}[0-9]* *+\(-\{0,1\}[0-9]*\)+\(-\{0,1\}[0-9]*\)$/\1 \2 \3 \4 \5/p'
}

# The tray icon: the small Brookbell window that trayer embedded (inside the tray's strip).
tray_icon_window() {
  brookbell_windows | awk '$2 < 64 && $3 < 64 && $2 > 4 && $5 < 40 { print; exit }'
}

# The panel: the Brookbell window 420 wide.
panel_window() {
  brookbell_windows | awk '$2 == 420 { print $1; exit }'
}

window_viewable() {
  xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

panel_shown() {
  local id
  id=$(panel_window)
  [[ -n $id ]] && window_viewable "$id"
}

panel_hidden() {
  local id
  id=$(panel_window)
  [[ -z $id ]] || ! window_viewable "$id"
}

# Clicks the tray icon with mouse button $1 (1 left, 3 right).
click_tray_icon() {
  local id width height x y
  read -r id width height x y < <(tray_icon_window)
  [[ -n $id ]] || return 1
  xdotool mousemove $((x + width / 2)) $((y + height / 2)) sleep 0.1 click "$1"
}

# A scratch folder `work` for one run of a script, and a trap that on exit ends the program
# (program_pid, when set), the session and the folder, keeping the script's exit status.
start_scratch_run() {
  work=$(mktemp -d "/tmp/$1.XXXXXX")
  program_pid=""
  trap end_scratch_run EXIT
}

end_scratch_run() {
  local status=$?
  # A program that already ended makes kill fail; the clean-up must still run to the end.
  set +e
  [[ -n $program_pid ]] && kill "$program_pid" 2>/dev/null
  stop_desktop_session
  rm -rf "$work"
  exit "$status"
}
