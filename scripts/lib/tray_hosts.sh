# Tray hosts besides trayer, for tests and screenshots: xfce4-panel (StatusNotifierItem on X11)
# and sway with swaybar (StatusNotifierItem on Wayland), each in a scratch folder with its own
# session bus. Source desktop_session.sh first. Every process started is ended by
# stop_desktop_session (through session_pids).

# A session bus that any local user may join: sway refuses to run as root, so on a root machine
# it runs as an unprivileged user while the program under test stays root.
start_shared_bus() {
  local workdir=$1
  mkdir -p -m 755 "$workdir/bus"
  cat >"$workdir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$workdir/bus</listen>
  <auth>EXTERNAL</auth>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  dbus-daemon --config-file="$workdir/bus.conf" --nofork --nopidfile --print-address=1 \
    >"$workdir/bus.address" 2>"$workdir/dbus.log" &
  session_pids+=($!)
  wait_until 20 test -s "$workdir/bus.address" || { echo "dbus-daemon did not start" >&2; return 1; }
  export DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$workdir/bus.address")"
}

# Xvfb on a free display with the given size.
start_xvfb() {
  local workdir=$1 size=${2:-1280x800}
  mkdir -p "$workdir"
  # -noreset: the server would otherwise reset when its last client leaves, and refuse the
  # connections that arrive meanwhile.
  Xvfb -displayfd 1 -nolisten tcp -noreset -screen 0 "${size}x24" >"$workdir/display" 2>"$workdir/xvfb.log" &
  session_pids+=($!)
  wait_until 20 test -s "$workdir/display" || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$workdir/display")"
  wait_until 20 xdpyinfo >/dev/null 2>&1 || { echo "display $DISPLAY does not answer" >&2; return 1; }
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM
}

# Private runtime and configuration folders for the program (and the hosts).
use_scratch_folders() {
  local workdir=$1
  export XDG_RUNTIME_DIR="$workdir/runtime" XDG_CONFIG_HOME="$workdir/config"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  mkdir -p "$XDG_CONFIG_HOME"
}

# Names on the session bus.
bus_names() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.ListNames 2>/dev/null | sed -n 's/^ *string "\(.*\)"$/\1/p'
}

# The StatusNotifierItem host is up: its watcher answers and a host is registered with it.
sni_host_ready() {
  gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
    -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
    IsStatusNotifierHostRegistered 2>/dev/null | grep -q true
}

# "SERVICE PATH" of the first item registered with the watcher (hosts register either a bus name
# or "name/path").
sni_item() {
  local entry
  entry=$(gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
    -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
    RegisteredStatusNotifierItems 2>/dev/null | grep -o "'[^']*'" | head -n1 | tr -d "'")
  [[ -n $entry ]] || return 1
  if [[ $entry == */* ]]; then
    echo "${entry%%/*} /${entry#*/}"
  else
    echo "$entry /StatusNotifierItem"
  fi
}

has_sni_item() { [[ -n $(sni_item) ]]; }

# Calls a method of the item as a host does: sni_call Activate 10 10, sni_call ContextMenu 10 10.
sni_call() {
  local service path
  read -r service path < <(sni_item)
  gdbus call --session -d "$service" -o "$path" -m "org.kde.StatusNotifierItem.$1" -- "${@:2}" >/dev/null
}

# The item's exported menu as the host reads it: one line per item, "ID LABEL".
sni_menu_items() {
  local service path menu
  read -r service path < <(sni_item)
  menu=$(gdbus call --session -d "$service" -o "$path" -m org.freedesktop.DBus.Properties.Get \
    org.kde.StatusNotifierItem Menu | grep -o "'/[^']*'" | tr -d "'")
  gdbus call --session -d "$service" -o "$menu" -m com.canonical.dbusmenu.GetLayout -- 0 -1 '[]' |
    grep -o "([0-9]*, {[^}]*'label': <'[^']*'>" |
    sed "s/(\([0-9]*\), {.*'label': <'\([^']*\)'>/\1 \2/"
}

# Clicks the exported menu's item whose label is $1, as a host does when the user picks it.
sni_menu_click() {
  local service path menu id
  read -r service path < <(sni_item)
  menu=$(gdbus call --session -d "$service" -o "$path" -m org.freedesktop.DBus.Properties.Get \
    org.kde.StatusNotifierItem Menu | grep -o "'/[^']*'" | tr -d "'")
  id=$(sni_menu_items | awk -v label="$1" '{ id = $1; $1 = ""; sub(/^ /, ""); if ($0 == label) { print id; exit } }')
  [[ -n $id ]] || return 1
  # Quit may end the program before its answer leaves; the caller checks what the click did.
  gdbus call --session -d "$service" -o "$menu" -m com.canonical.dbusmenu.Event -- "$id" clicked \
    '<int32 0>' 0 >/dev/null 2>&1 || true
}

# xfce4-panel with one bottom panel holding the systray plugin, its settings in xfconfd (started
# by the bus, so XDG_CONFIG_HOME is set before the bus starts). Dark mode: the tray's black bar.
start_xfce_panel() {
  local workdir=$1
  local channel="$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
  mkdir -p "$channel"
  cat >"$channel/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="dark-mode" type="bool" value="true"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=10;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
XML
  SESSION_MANAGER= xfce4-panel --disable-wm-check >"$workdir/xfce4-panel.log" 2>&1 &
  session_pids+=($!)
  wait_until 30 sni_host_ready || { echo "xfce4-panel's tray did not start" >&2; return 1; }
}

# The user sway runs as: on a root machine an unprivileged one, else the current user.
sway_user=()
# sway headless with a 1280x800 output and, unless $2 is "nobar", swaybar at the bottom.
start_sway() {
  local workdir=$1 bar=${2:-bar}
  mkdir -p -m 755 "$workdir/sway"
  local runtime="$workdir/sway/runtime"
  mkdir -p -m 700 "$runtime"
  if [[ $(id -u) == 0 ]]; then
    chown nobody "$runtime"
    sway_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  fi
  write_sway_config "$workdir" "$bar"
  env -i PATH="$PATH" HOME="$workdir/sway" XDG_RUNTIME_DIR="$runtime" \
    DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" WLR_BACKENDS=headless \
    WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    "${sway_user[@]}" sway -c "$workdir/sway/config" >"$workdir/sway.log" 2>&1 &
  session_pids+=($!)
  wait_until 20 test -S "$runtime/wayland-1" || { echo "sway did not start" >&2; return 1; }
  # The program keeps its own runtime folder and reaches the compositor by the socket's path.
  export WAYLAND_DISPLAY="$runtime/wayland-1" QT_QPA_PLATFORM=wayland
  export SWAYSOCK=$(ls "$runtime"/sway-ipc.*.sock)
  unset DISPLAY
  if [[ $bar == bar ]]; then
    wait_until 20 sni_host_ready || { echo "swaybar's tray did not start" >&2; return 1; }
  fi
}

write_sway_config() {
  local workdir=$1 bar=$2
  {
    echo "output HEADLESS-1 resolution 1280x800"
    [[ $bar == bar ]] && printf 'bar {\n  position bottom\n  tray_output *\n}\n'
  } >"$workdir/sway/config"
  chmod 644 "$workdir/sway/config"
}

# Lines "NAME X Y WIDTH HEIGHT" of the program's visible windows under sway: where the window's
# own area lies on the output, without the border sway may draw around it.
sway_windows() {
  swaymsg -t get_tree 2>/dev/null | python3 -c '
import json, sys
def walk(node):
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        if child.get("app_id") == "org.brookbell.Lantern" and child.get("visible"):
            r, w = child["rect"], child["window_rect"]
            print(child.get("name"), r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"])
        walk(child)
walk(json.load(sys.stdin))'
}
