#!/usr/bin/env bash
# Pictures of the list (one card expanded), the form (with its branch list) and the form given the
# folder of the demo clones (listing them) in the light and dark palettes, from a real view model:
# demo repositories are watched by the console front end, whose render and branch listing the
# pages are then drawn from.
#   scripts/page_screenshots.sh [BUILD_DIR] [OUTPUT_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/build/screenshots}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$root/scripts/lib/demo_data.sh"

make_demo_data "$work/data" "$work/repos" 0 lantern-core website
repo="$work/repos/repositories/lantern-core"
# A second watched branch, so the card and its history show branches side by side.
demo_git -C "$work/repos/authors/lantern-core" checkout -b release
echo "release notes" >"$work/repos/authors/lantern-core/RELEASE.txt"
demo_git -C "$work/repos/authors/lantern-core" add RELEASE.txt
demo_git -C "$work/repos/authors/lantern-core" commit -m "Prepare the release branch"
demo_git -C "$work/repos/authors/lantern-core" push origin release
# Beside the watched clones: one more to add (with "&" in its name) and one without remotes.
demo_git clone "$work/repos/remotes/website.git" "$work/repos/repositories/website & docs"
demo_git init "$work/repos/repositories/notes"
echo "draft" >"$work/repos/repositories/notes/draft.txt"
demo_git -C "$work/repos/repositories/notes" add draft.txt
demo_git -C "$work/repos/repositories/notes" commit -m "Draft"

# The console front end: list the branches, watch main and release, read the history, quit.
{
  echo "{\"type\":\"list_branches\",\"path\":\"$repo\",\"token\":\"shot\"}"
  sleep 2
  echo "{\"type\":\"save_monitor\",\"id\":\"m1\",\"path\":\"$repo\",\"branches\":[{\"remote\":\"origin\",\"branch\":\"main\"},{\"remote\":\"origin\",\"branch\":\"release\"}],\"ignored_authors\":[{\"name\":\"Jonas Berg\",\"email\":\"jonas@example.org\"}],\"branch_token\":\"shot\",\"token\":\"save\"}"
  sleep 5
  echo '{"type":"quit"}'
} | BBL_DATA_DIR="$work/data" timeout 30 "$build/brookbell" --console >"$work/console.jsonl"

python3 - "$work" <<'PY'
import json, sys
work = sys.argv[1]
view = branches = None
for line in open(f"{work}/console.jsonl"):
    event = json.loads(line)
    if event["event"] == "render":
        view = event["view"]
    elif event["event"] == "branches_result":
        branches = event["result"]
json.dump(view, open(f"{work}/view.json", "w"))
json.dump(branches, open(f"{work}/branches.json", "w"))
PY
mkdir -p "$out"
"$build/page_snapshots" "$work/view.json" "$work/branches.json" m1 "$out" "$work/repos/repositories"
ls "$out"/list-expanded-*.png "$out"/form-*.png
