#!/usr/bin/env bash
# The Debian package on a system that has none of the build's dependencies: a minimal Debian 12
# root made by mmdebstrap, where apt installs the package with what it depends on; the installed
# program then shows its version and passes the desktop end to end (run in that root through
# chroot, against the X server, buses and repositories of the test, which reach it through its
# /tmp), and apt removes it again, leaving none of its files. Needs root, mmdebstrap and the
# network, and about ten minutes, so it is not part of `make test`.
#   clean_root_test.sh PACKAGE.deb [SUITE]
set -euo pipefail
package=$(realpath "$1")
suite=${2:-bookworm}
here=$(cd "$(dirname "$0")" && pwd)
[[ $(id -u) == 0 ]] || { echo "clean_root_test: needs root (chroot, mounts)" >&2; exit 1; }
command -v mmdebstrap >/dev/null || { echo "clean_root_test: needs mmdebstrap" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brookbell-clean-root.XXXXXX")
root=$work/root
mounted=()
clean_up() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}" || true; done
  # The root's /tmp is the machine's own while it is mounted: never delete through it.
  for ((i = 0; i < ${#mounted[@]}; i++)); do
    if mountpoint -q "${mounted[i]}"; then
      echo "clean_root_test: ${mounted[i]} is still mounted; $work is left in place" >&2
      return
    fi
  done
  rm -rf --one-file-system "$work"
}
trap clean_up EXIT
trap 'exit 130' INT TERM
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
in_root() { chroot "$root" env DEBIAN_FRONTEND=noninteractive "$@"; }

echo "== mmdebstrap $suite"
mmdebstrap --variant=apt --quiet "$suite" "$root" >"$work/mmdebstrap.log" 2>&1 ||
  { cat "$work/mmdebstrap.log" >&2; fail "mmdebstrap"; }
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
# The test's scratch folders (X socket, session bus, data, repositories) lie under /tmp.
mount --bind /tmp "$root/tmp" && mounted+=("$root/tmp")

echo "== apt-get install ./$(basename "$package") in the clean root"
cp "$package" "$root/root/"
in_root apt-get update -qq
in_root apt-get install -y -q "/root/$(basename "$package")" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get install"; }
grep -E 'newly installed' "$work/apt.log" || true
in_root brookbell --version || fail "brookbell --version"

mkdir -p "$work/bin"
printf '#!/bin/sh\nexec chroot "%s" /usr/bin/brookbell "$@"\n' "$root" >"$work/bin/brookbell"
chmod +x "$work/bin/brookbell"
bash "$here/../end_to_end/desktop_session_test.sh" "$work/bin" || fail "desktop end to end"

echo "== apt-get remove brookbell"
in_root dpkg -L brookbell >"$work/files"
in_root apt-get remove -y -q brookbell >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get remove"; }
while read -r file; do
  [[ -d $root$file ]] && continue
  [[ -e $root$file || -L $root$file ]] && fail "apt-get remove left $file"
done <"$work/files"
[[ ! -e $root/usr/share/doc/brookbell ]] || fail "apt-get remove left /usr/share/doc/brookbell"
echo "ok: installed on a clean $suite root, ran, and removed without a trace"
