#!/usr/bin/env bash
# The checks distributions run on the Debian package, on the files as packaged: the desktop entry
# (desktop-file-validate), the AppStream metadata (appstreamcli validate --no-net) and the whole
# package (lintian, failing on errors and warnings; the warnings that stay are explained in the
# package's lintian overrides). Also that the package holds what an installation needs and
# depends on what the program runs.
#   validate_package_test.sh PACKAGE.deb
set -euo pipefail
package=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/brookbell-package-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

dpkg-deb -x "$package" "$work/root"
root=$work/root

required=(
  usr/bin/brookbell
  usr/share/applications/org.brookbell.Lantern.desktop
  usr/share/icons/hicolor/scalable/apps/org.brookbell.Lantern.svg
  usr/share/icons/hicolor/48x48/apps/org.brookbell.Lantern.png
  # tray hosts that tint icons by name look for the symbolic one
  usr/share/icons/hicolor/scalable/status/org.brookbell.Lantern-status-symbolic.svg
  usr/share/metainfo/org.brookbell.Lantern.metainfo.xml
  usr/share/man/man1/brookbell.1.gz
  usr/lib/systemd/user/brookbell.service
  usr/share/doc/brookbell/copyright
  usr/share/doc/brookbell/changelog.gz
)
for path in "${required[@]}"; do
  [[ -f $root/$path ]] || fail "the package lacks /$path"
done
[[ -z $(find "$root" -path "$root/usr/local*" -print -quit) ]] || fail "the package installs into /usr/local"

depends=$(dpkg-deb -f "$package" Depends)
echo "Depends: $depends"
for needed in git libqt6widgets6 libqt6dbus6 libqt6multimedia6 libsndfile1 libc6; do
  [[ $depends =~ (^|, )$needed( |,|$) ]] || fail "Depends lacks $needed"
done

echo "== desktop-file-validate"
desktop-file-validate "$root/usr/share/applications/org.brookbell.Lantern.desktop" ||
  fail "desktop-file-validate"
echo "== appstreamcli validate --no-net"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.brookbell.Lantern.metainfo.xml" ||
  fail "appstreamcli validate"
echo "== lintian"
# Lintian is slow to start and reads the package only: its own working files go to $work.
TMPDIR=$work lintian --fail-on error,warning --display-info --tag-display-limit 0 "$package" ||
  fail "lintian"

((failures == 0)) || exit 1
echo "ok: the package holds the program and its files, and passes the validators"
