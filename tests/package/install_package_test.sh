#!/usr/bin/env bash
# The Debian package installed and run. As root, with apt and no Brookbell installed before, it is
# a real installation: apt installs the package, the installed program runs (its version, its
# manual page, its user unit, the desktop end to end), and apt removes it again, leaving none of
# its files behind. Anywhere else the package is unpacked into a scratch root (dpkg -x) and the
# program is run from there. An installation this test did not make is never touched.
#   install_package_test.sh PACKAGE.deb VERSION
set -euo pipefail
package=$(realpath "$1")
version=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/brookbell-package-install.XXXXXX")
installed_here=false

apt_quiet=(-y -q -o Dpkg::Use-Pty=0 -o DPkg::Lock::Timeout=300)
clean_up() {
  if $installed_here; then
    DEBIAN_FRONTEND=noninteractive apt-get purge "${apt_quiet[@]}" brookbell >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap clean_up EXIT
trap 'exit 130' INT TERM
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

is_installed() {
  [[ $(dpkg-query -W -f='${db:Status-Status}' brookbell 2>/dev/null) == installed ]]
}

real_install=false
if [[ $(id -u) == 0 ]] && command -v apt-get >/dev/null && ! is_installed; then
  real_install=true
fi

if $real_install; then
  echo "== apt-get install $package"
  installed_here=true
  DEBIAN_FRONTEND=noninteractive apt-get install "${apt_quiet[@]}" --no-install-recommends \
    "$package" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get install"; }
  is_installed || fail "apt-get install left brookbell not installed"
  program=/usr/bin/brookbell
  [[ $(command -v brookbell) == "$program" ]] || fail "brookbell is not found on PATH"
  [[ $(man -w brookbell) == /usr/share/man/man1/brookbell.1.gz ]] || fail "man brookbell finds no page"
  # The unit names its program by a bare name and its documentation as man:brookbell(1): both
  # must resolve on the installed system.
  mkdir -m 700 "$work/runtime"
  XDG_RUNTIME_DIR=$work/runtime systemd-analyze --user verify /usr/lib/systemd/user/brookbell.service ||
    fail "systemd-analyze verify of the user unit"
else
  echo "== dpkg -x $package (not root, no apt, or a Brookbell installed already)"
  dpkg-deb -x "$package" "$work/root"
  program=$work/root/usr/bin/brookbell
fi

[[ $("$program" --version) == "brookbell $version" ]] || fail "--version says: $("$program" --version)"
echo "ok: $program --version"

# The desktop end to end, against the installed program and nothing of the build.
bash "$here/../end_to_end/desktop_session_test.sh" "$(dirname "$program")" || fail "desktop end to end"

if $real_install; then
  echo "== apt-get remove brookbell"
  files=$(dpkg-deb -c "$package" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }')
  DEBIAN_FRONTEND=noninteractive apt-get remove "${apt_quiet[@]}" brookbell >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get remove"; }
  status=$(dpkg-query -W -f='${db:Status-Status}' brookbell 2>/dev/null || true)
  [[ -z $status || $status == not-installed ]] || fail "after apt-get remove, dpkg says $status"
  left=()
  while read -r file; do
    [[ -e $file || -L $file ]] && left+=("$file")
  done <<<"$files"
  [[ -e /usr/share/doc/brookbell ]] && left+=(/usr/share/doc/brookbell)
  ((${#left[@]} == 0)) || fail "apt-get remove left ${left[*]}"
  installed_here=false
  echo "ok: apt-get remove left nothing of the package"
fi
