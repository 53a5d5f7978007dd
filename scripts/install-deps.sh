#!/bin/sh
# Installs the Debian 12 packages Vantorel needs to build, test and run.
# Only what is missing is installed; sudo is used when not running as root.
set -eu

packages="build-essential cmake ninja-build pkg-config qt6-base-dev libgl-dev fonts-dejavu-core
xvfb xauth xdotool dbus dbus-x11 at-spi2-core python3 python3-pyatspi clang libclang-rt-14-dev
libsmbclient-dev samba smbclient qtkeychain-qt6-dev gnome-keyring e2fsprogs boinc-client boinc-dev
desktop-file-utils appstream libqt6sql6-sqlite dunst trayer python3-xlib prometheus"

missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    sudo=""
elif command -v sudo >/dev/null 2>&1; then
    sudo="sudo"
else
    echo "These packages are missing and neither root nor sudo is available:$missing" >&2
    exit 1
fi

echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
# shellcheck disable=SC2086
$sudo apt-get install -y -q --no-install-recommends $missing
