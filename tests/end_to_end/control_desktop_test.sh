#!/usr/bin/env bash
# The subcommands against the desktop program in a private X session with a tray host: add --scan
# of a tree of 37 clones (nested ones, spaces, a link loop, bare repositories, one without
# remotes, ...) adds exactly the right monitors, list --json then shows them as the view model,
# open shows the panel, pause and remove reach the saved state, and the program still quits with
# status 0. Usage: control_desktop_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/desktop_session.sh"
source "$here/../../scripts/lib/clone_tree.sh"

start_scratch_run brookbell-control
fail() {
  echo "FAIL: $*" >&2
  echo "--- program output" >&2
  cat "$work/program.log" >&2 || true
  exit 1
}
brookbell() { LANGUAGE= LC_ALL= LANG=C.UTF-8 "$build/brookbell" "$@"; }
# What a view or a state file watches, one "PATH<TAB>REMOTE/BRANCH" line each, sorted.
watched() {
  python3 -c '
import json, sys
document = json.load(sys.stdin)
for m in document["monitors"]:
    print("%s\t%s/%s" % (m["path"], m["remote"], m.get("branch_name", m["branch"])))' | LC_ALL=C sort
}
paused_of() {
  python3 -c '
import json, sys
print([m["paused"] for m in json.load(open(sys.argv[1]))["monitors"] if m["path"] == sys.argv[2]])' "$@"
}

make_clone_tree "$work/clones" 30 special
tree=$work/clones/tree
start_desktop_session "$work/session"
export BBL_DATA_DIR="$work/data"

"$build/brookbell" >"$work/program.log" 2>&1 &
program_pid=$!
wait_until 30 has_tray_icon || fail "no icon in the tray"
wait_until 20 panel_shown || fail "the panel did not open at launch"
click_tray_icon 1
wait_until 10 panel_hidden || fail "a click on the icon did not close the panel"

brookbell add --scan "$tree" >"$work/add.out" 2>"$work/add.err" || fail "add --scan ended with $?: $(cat "$work/add.err")"
[[ $(grep -c '^Added ' "$work/add.out") == $(wc -l <"$work/clones/expected.tsv") ]] ||
  fail "unexpected additions: $(cat "$work/add.out")"
while read -r skipped; do
  grep -qF "Skipped $skipped: " "$work/add.out" || fail "$skipped not reported as skipped"
done <"$work/clones/skipped.txt"
diff <(watched <"$BBL_DATA_DIR/state.json") "$work/clones/expected.tsv" || fail "the saved monitors differ"
brookbell list --json >"$work/view.json" || fail "list --json ended with $?"
diff <(watched <"$work/view.json") "$work/clones/expected.tsv" || fail "list --json differs"
echo "ok: add --scan adds exactly the expected monitors to the running desktop program"

brookbell open || fail "open ended with $?"
wait_until 10 panel_shown || fail "open did not show the panel"
echo "ok: open shows the panel"

brookbell pause "$tree/outer" >/dev/null || fail "pause ended with $?"
[[ $(paused_of "$BBL_DATA_DIR/state.json" "$tree/outer") == "[True]" ]] || fail "pause not saved"
id=$(python3 -c '
import json, sys
print([m["id"] for m in json.load(open(sys.argv[1]))["monitors"] if m["path"] == sys.argv[2]][0])' \
  "$BBL_DATA_DIR/state.json" "$tree/plain-001")
brookbell remove "$id" >/dev/null || fail "remove ended with $?"
grep -qF "\"$tree/plain-001\"" "$BBL_DATA_DIR/state.json" && fail "remove not saved"
brookbell list --json | python3 -c '
import json, sys
view = json.load(sys.stdin)
paused = [m["paused"] for m in view["monitors"] if m["path"].endswith("/tree/outer")]
assert paused == [True], paused
assert not [m for m in view["monitors"] if m["id"] == sys.argv[1]]' "$id" || fail "the view does not show the changes"
echo "ok: pause and remove reach the saved state and the view"

kill -TERM "$program_pid"
status=0
wait "$program_pid" || status=$?
program_pid=""
((status == 0)) || fail "the program ended with status $status"
echo "ok: the program ends with status 0"
