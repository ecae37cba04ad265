#!/bin/sh
# Compares a monitor's check (check_bench) with a shell script that runs the same git commands one
# after another, on a repository of COMMITS commits (default 300000) made by git fast-import and
# cloned from a local remote. Prints wall times, their ratio and peak resident sizes.
#
#   bench/check_bench.sh [build directory, default build-bench] [repetitions, default 3]
set -eu

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$source_dir/build-bench}
repetitions=${2:-3}
commits=${COMMITS:-300000}

cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build_dir" check_bench >/dev/null
bench="$build_dir/bench/check_bench"

work=$(mktemp -d "${TMPDIR:-/tmp}/check-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# ---- fixture: a bare remote with $commits commits on main, and the user's clone of it
git init -q --bare -b main "$work/remote.git"
awk -v n="$commits" 'BEGIN {
  for (i = 1; i <= n; i++) {
    message = "commit " i
    printf "commit refs/heads/main\nmark :%d\n", i
    printf "author Bench Author <author%d@example.com> %d +0000\n", i % 50, 1600000000 + i
    printf "committer Bench Author <author%d@example.com> %d +0000\n", i % 50, 1600000000 + i
    printf "data %d\n%s\n", length(message), message
    printf "M 644 inline file\ndata %d\n%s\n\n", length(message), message
  }
}' | git -C "$work/remote.git" fast-import --quiet
git clone -q "$work/remote.git" "$work/user"
repository="$work/user"

# ---- the same git commands, one after another, as the check runs them
export GIT_TERMINAL_PROMPT=0 GCM_INTERACTIVE=never SSH_ASKPASS=/usr/bin/false SSH_ASKPASS_REQUIRE=never
export GIT_OPTIONAL_LOCKS=0 GIT_NO_REPLACE_OBJECTS=1 LC_ALL=C
cat >"$work/script.sh" <<'SCRIPT'
#!/bin/sh
# script.sh <repository> <monitor id> first|unchanged <rev-list output file>
repository=$1 ref=refs/brookbell/$2 mode=$3 listing=$4
g() { git -c core.askpass=/usr/bin/false -c gc.auto=0 -c maintenance.auto=false -c core.quotePath=false -C "$repository" "$@"; }
start=$(date +%s%N)
g rev-parse --git-dir >/dev/null
g check-ref-format refs/heads/main
g remote >/dev/null
g config --get core.sshCommand >/dev/null || true
g config --get ssh.variant >/dev/null || true
GIT_SSH_COMMAND="ssh -oBatchMode=yes -oConnectTimeout=15" g fetch --quiet --no-tags --no-prune --no-prune-tags \
  --no-recurse-submodules --no-write-fetch-head --no-auto-maintenance --no-write-commit-graph --refmap= \
  -- origin "+refs/heads/main:$ref"
tip=$(g rev-parse --verify "$ref^{commit}")
g rev-parse --is-shallow-repository >/dev/null
if [ "$mode" = first ]; then g rev-list "$tip" -- >"$listing"; fi
end=$(date +%s%N)
echo "wall_ms=$(( (end - start) / 1000000 ))"
SCRIPT
chmod +x "$work/script.sh"

peak_kb() { sed -n 's/.*Maximum resident set size (kbytes): //p' "$1"; }
value() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" "$2"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: >"$work/first_core" ; : >"$work/first_script" ; : >"$work/same_core" ; : >"$work/same_script"
: >"$work/rss_core" ; : >"$work/rss_core_tree" ; : >"$work/rss_script_tree"
run=1
while [ "$run" -le "$repetitions" ]; do
  # First checks, each against a private ref that does not exist yet.
  /usr/bin/time -v -o "$work/time_core" "$bench" "$repository" "core$run" first >"$work/out_core"
  value wall_ms "$work/out_core" >>"$work/first_core"
  value peak_rss_kb "$work/out_core" >>"$work/rss_core"
  peak_kb "$work/time_core" >>"$work/rss_core_tree"
  /usr/bin/time -v -o "$work/time_script" "$work/script.sh" "$repository" "script$run" first "$work/rev-list" \
    >"$work/out_script"
  value wall_ms "$work/out_script" >>"$work/first_script"
  peak_kb "$work/time_script" >>"$work/rss_script_tree"

  # Unchanged checks: the baseline is the tip and history just listed.
  tip=$(git -C "$repository" rev-parse "refs/brookbell/core$run")
  "$bench" "$repository" "core$run" unchanged "$tip" "$work/rev-list" >"$work/out_same"
  value wall_ms "$work/out_same" >>"$work/same_core"
  "$work/script.sh" "$repository" "script$run" unchanged "$work/rev-list" >"$work/out_same_script"
  value wall_ms "$work/out_same_script" >>"$work/same_script"
  run=$((run + 1))
done

listing_bytes=$(wc -c <"$work/rev-list")
first_core=$(median <"$work/first_core"); first_script=$(median <"$work/first_script")
same_core=$(median <"$work/same_core"); same_script=$(median <"$work/same_script")
rss_core=$(sort -n "$work/rss_core" | tail -1)
echo "commits:                         $commits"
echo "rev-list output:                 $listing_bytes bytes"
echo "first check, median wall:        check ${first_core} ms, script ${first_script} ms," \
  "ratio $(awk -v a="$first_core" -v b="$first_script" 'BEGIN { printf "%.2f", a / b }')"
echo "unchanged check, median wall:    check ${same_core} ms, script ${same_script} ms," \
  "ratio $(awk -v a="$same_core" -v b="$same_script" 'BEGIN { printf "%.2f", a / b }')"
echo "first check, peak RSS of check:  ${rss_core} kB," \
  "$(awk -v a="$rss_core" -v b="$listing_bytes" 'BEGIN { printf "%.2f", a * 1024 / b }') x rev-list output"
echo "  with git children (time -v):   check $(sort -n "$work/rss_core_tree" | tail -1) kB," \
  "script $(sort -n "$work/rss_script_tree" | tail -1) kB"
echo "all runs (ms): first check [$(tr '\n' ' ' <"$work/first_core")] script [$(tr '\n' ' ' <"$work/first_script")]"
echo "               unchanged  [$(tr '\n' ' ' <"$work/same_core")] script [$(tr '\n' ' ' <"$work/same_script")]"
