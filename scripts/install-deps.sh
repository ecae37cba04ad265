#!/usr/bin/env bash
# Installs the Debian packages that building and testing Brookbell needs, skipping those already
# present. Runs as root, or through sudo when that is available.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git python3
  libsimdjson-dev libgtest-dev libgmock-dev libbenchmark-dev
  openssh-server openssh-client procps
  libsndfile1-dev libmpg123-dev lame sox libglib2.0-bin dbus-bin
  qt6-base-dev qt6-multimedia-dev qt6-qpa-plugins qt6-translations-l10n libicu-dev
  xvfb xauth xdotool x11-utils trayer dbus-daemon dbus-x11 dunst pulseaudio pulseaudio-utils
  imagemagick fonts-noto-cjk fonts-dejavu-core
  xfce4-panel xfconf sway grim qt6-wayland
  dpkg-dev scdoc lintian desktop-file-utils appstream
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  as_root=(sudo)
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
